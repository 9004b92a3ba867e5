/*
 * Holds a completion script template for each supported shell and fills in the program's name and
 * entry point. The public functions choose a template and pass it to fill(), which makes the
 * finished text. The scripts hold no command names themselves: at each completion they run the
 * program again with the typed words, take the last output line as the directive, and offer the
 * lines before it. A change to the output of formatCompletions therefore has to be matched in each
 * template.
 */
#include "cmdline/completion_scripts.h"

#include <cctype>

namespace vantor::cmdline {
namespace {

// The templates use @PROG@ for the program name, @IDENT@ for it as a function-name part and
// @COMPLETE@ for the entry point (__complete or __completeNoDesc).

constexpr std::string_view kBash =
    R"script(# bash completion for @PROG@                                  -*- shell-script -*-
#
# Load it into the current shell:  source <(@PROG@ completion bash)
# The candidates come from the program: "@PROG@ __completeNoDesc WORD..." prints one candidate
# per line and then ":<directive>" (bits: 1 error, 2 no space, 4 no file completion).

_@IDENT@_complete() {
    local cword=$COMP_CWORD line=${COMP_LINE:0:COMP_POINT} pos=0 i piece gap
    local -a words=()
    COMPREPLY=()
    # Bash splits words at '=' and ':' (COMP_WORDBREAKS). Glue the pieces that touch in the
    # typed line back together, so the program sees "--output=js" as one word.
    for ((i = 0; i <= cword; i++)); do
        piece=${COMP_WORDS[i]}
        gap=${line:pos}
        gap=${gap%%[![:space:]]*}
        pos=$((pos + ${#gap}))
        if ((i > 0 && ${#gap} == 0)); then
            words[${#words[@]}-1]+=$piece
        else
            words+=("$piece")
        fi
        pos=$((pos + ${#piece}))
    done

    local cur=${COMP_WORDS[cword]} word=${words[${#words[@]}-1]} prog=${words[0]}
    [[ $prog == "~/"* ]] && prog=$HOME/${prog:2}
    local out
    out=$("$prog" __completeNoDesc "${words[@]:1}" 2>/dev/null) || return 0

    local directive=${out##*$'\n'} body=
    [[ $out == *$'\n'* ]] && body=${out%$'\n'*}
    [[ $directive =~ ^:[0-9]+$ ]] || return 0
    directive=${directive#:}
    ((directive & 1)) && return 0

    # Bash replaces only the last piece of a glued word: drop what lies before it.
    local before=${word%"$cur"} candidate
    local -a candidates=()
    while IFS= read -r candidate; do
        [[ -n $candidate ]] && candidates+=("${candidate#"$before"}")
    done <<<"$body"

    if ((${#candidates[@]} == 0)); then
        ((directive & 4)) && return 0
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return 0
    fi
    ((directive & 2)) && compopt -o nospace 2>/dev/null
    if ((${#candidates[@]} == 1)); then
        printf -v 'candidates[0]' '%q' "${candidates[0]}"
    fi
    COMPREPLY=("${candidates[@]}")
}

complete -F _@IDENT@_complete @PROG@
)script";

// The (@Q) expansion strips the shell quoting from the typed words and keeps an empty last word,
// which the program needs to see. _describe splits its entries at a colon, so colons in a value
// are escaped: "a:b" is passed as "a\:b". The closing test serves both ways of loading: autoloaded
// from $fpath, the file is itself the function's body and calls the function it has just defined;
// sourced, it registers that function with compdef.
constexpr std::string_view kZsh = R"script(#compdef @PROG@
# zsh completion for @PROG@
#
# Load it into the current shell (after compinit):  source <(@PROG@ completion zsh)
# or save it as "_@PROG@" in a directory of $fpath.
# The candidates come from the program: "@PROG@ @COMPLETE@ WORD..." prints
# "candidate<TAB>description" lines and then ":<directive>" (bits: 1 error, 2 no space, 4 no
# file completion).

_@IDENT@() {
  local prog=${(Q)words[1]} out directive line value description
  local -a lines candidates nospace
  [[ $prog == '~/'* ]] && prog=$HOME/${prog#'~/'}
  out=$("$prog" @COMPLETE@ "${(@Q)words[2,CURRENT]}" 2>/dev/null) || return 1
  lines=("${(@f)out}")
  directive=${lines[-1]}
  [[ $directive == :<-> ]] || return 1
  directive=${directive#:}
  lines[-1]=()
  (( directive & 1 )) && return 1

  for line in "${lines[@]}"; do
    [[ -z $line ]] && continue
    value=${line%%$'\t'*}
    description=
    [[ $line == *$'\t'* ]] && description=${line#*$'\t'}
    value=${value//:/\\:}
    if [[ -n $description ]]; then
      candidates+=("$value:$description")
    else
      candidates+=("$value")
    fi
  done

  if (( ${#candidates} == 0 )); then
    (( directive & 4 )) && return 1
    _files
    return
  fi
  (( directive & 2 )) && nospace=(-S '')
  _describe -t values 'completions' candidates "${nospace[@]}"
}

if [[ $funcstack[1] == _@IDENT@ ]]; then
  _@IDENT@ "$@"
else
  compdef _@IDENT@ @PROG@
fi
)script";

// "$current" is quoted so that an empty word is still passed as an argument. `set` keeps the exit
// status of the command substitution, which lets `or return` notice a failed run. The first
// `complete` line erases earlier completions for the program, so loading the script twice does not
// double them. The -f in the second turns off fish's own file names, which is why the function
// calls __fish_complete_path when there is no candidate and bit 4 is clear.
constexpr std::string_view kFish = R"script(# fish completion for @PROG@
#
# Load it into the current shell:  @PROG@ completion fish | source
# or save it as ~/.config/fish/completions/@PROG@.fish.
# The candidates come from the program: "@PROG@ @COMPLETE@ WORD..." prints
# "candidate<TAB>description" lines and then ":<directive>" (bits: 1 error, 2 no space, 4 no
# file completion).

function __@IDENT@_complete
    set -l words (commandline -opc)
    set -l current (commandline -ct)
    set -l prog $words[1]
    set -e words[1]
    set -l out ($prog @COMPLETE@ $words "$current" 2>/dev/null)
    or return
    set -l directive (string replace -r '^:' '' -- $out[-1])
    string match -qr '^[0-9]+$' -- $directive
    or return
    set -e out[-1]
    if test (math "bitand($directive, 1)") -ne 0
        return
    end
    if test (count $out) -eq 0
        if test (math "bitand($directive, 4)") -eq 0
            __fish_complete_path "$current"
        end
        return
    end
    printf '%s\n' $out
end

complete -c @PROG@ -e
complete -c @PROG@ -f -a '(__@IDENT@_complete)'
)script";

// The elements that start before the cursor become the words, with the last replaced by
// $wordToComplete, or an empty word added when the cursor follows a blank. A CompletionResult
// refuses an empty tooltip, so a missing description is replaced by the value. Values with blanks
// or special characters are inserted in single quotes, with inner quotes doubled: it's becomes
// 'it''s', while the list shows the plain value.
constexpr std::string_view kPowershell = R"script(# powershell completion for @PROG@
#
# Load it into the current shell:  @PROG@ completion powershell | Out-String | Invoke-Expression
# (add that line to $PROFILE to load it in every session).
# The candidates come from the program: "@PROG@ @COMPLETE@ WORD..." prints
# "candidate<TAB>description" lines and then ":<directive>" (bits: 1 error, 2 no space, 4 no
# file completion).

Register-ArgumentCompleter -Native -CommandName '@PROG@' -ScriptBlock {
    param($wordToComplete, $commandAst, $cursorPosition)

    $elements = @($commandAst.CommandElements |
        Where-Object { $_.Extent.StartOffset -lt $cursorPosition } |
        ForEach-Object {
            if ($_ -is [System.Management.Automation.Language.StringConstantExpressionAst]) {
                $_.Value
            } else {
                $_.Extent.Text
            }
        })
    $program = $elements[0]
    $words = @()
    if ($elements.Count -gt 1) { $words = @($elements[1..($elements.Count - 1)]) }
    if ($wordToComplete -eq '') {
        $words += ''
    } else {
        $words[-1] = $wordToComplete
    }
    # Before PowerShell 7.3 an empty argument is dropped on its way to a native program.
    if ($PSVersionTable.PSVersion -lt [version]'7.3' -or $PSNativeCommandArgumentPassing -eq 'Legacy') {
        $words = @($words | ForEach-Object { if ($_ -eq '') { '""' } else { $_ } })
    }

    $output = @(& $program @COMPLETE@ @words 2>$null)
    if ($LASTEXITCODE -ne 0 -or $output.Count -eq 0) { return }
    $last = [string]$output[-1]
    if ($last -notmatch '^:(\d+)$') { return }
    $directive = [int]$Matches[1]
    if ($directive -band 1) { return }
    $lines = @()
    if ($output.Count -gt 1) { $lines = $output[0..($output.Count - 2)] }
    # With no candidate PowerShell falls back to file names.
    foreach ($line in $lines) {
        if ($line -eq '') { continue }
        $value, $description = $line -split "`t", 2
        if (-not $description) { $description = $value }
        $text = $value
        if ($text -match '[\s''"`$(){}|&;,<>@#]') { $text = "'" + ($text -replace "'", "''") + "'" }
        [System.Management.Automation.CompletionResult]::new($text, $value, 'ParameterValue', $description)
    }
}
)script";

// Makes the name usable inside a shell function name: "my-tool" becomes "my_tool". A leading digit
// does no harm, since the templates put an underscore before it. The cast is needed because
// isalnum is undefined for negative char values.
std::string identifier(std::string_view program) {
  std::string out(program);
  for (char &c : out) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
  }
  return out;
}

// Copies the template in a single pass from left to right. Inserted values are not scanned again,
// so a program name that happened to contain a slot's text would come out unchanged. With
// "my-tool", "_@IDENT@_complete" becomes "_my_tool_complete".
std::string fill(std::string_view script, std::string_view program, bool withDescriptions) {
  // No slot's text is the beginning of another's, so their order here does not affect the result.
  const std::pair<std::string_view, std::string> slots[] = {
      {"@PROG@", std::string(program)},
      {"@IDENT@", identifier(program)},
      {"@COMPLETE@", withDescriptions ? "__complete" : "__completeNoDesc"},
  };
  std::string out;
  std::size_t i = 0;
  while (i < script.size()) {
    bool replaced = false;
    for (const auto &[slot, value] : slots) {
      // Near the end substr returns a shorter piece, which cannot equal a slot, so no separate
      // bounds check is needed.
      if (script.substr(i, slot.size()) == slot) {
        out += value;
        i += slot.size();
        replaced = true;
        break;
      }
    }
    // An "@" that opens no slot, as in "${words[@]}", is copied like other characters.
    if (!replaced) out += script[i++];
  }
  return out;
}

} // namespace

// The bash template names __completeNoDesc directly and has no @COMPLETE@ slot, so the false has
// no effect. Bash inserts the text of a candidate as it stands, and a description would end up on
// the command line.
std::string bashCompletionScript(std::string_view program) {
  return fill(kBash, program, false);
}

// With descriptions, the script turns the part after the tab into the text after the colon that
// _describe displays.
std::string zshCompletionScript(std::string_view program, bool withDescriptions) {
  return fill(kZsh, program, withDescriptions);
}

// The script prints the candidate lines unchanged, because fish itself splits them at the tab into
// value and description.
std::string fishCompletionScript(std::string_view program, bool withDescriptions) {
  return fill(kFish, program, withDescriptions);
}

// The flag only selects the entry point; the script handles lines with and without a tab alike.
std::string powershellCompletionScript(std::string_view program, bool withDescriptions) {
  return fill(kPowershell, program, withDescriptions);
}

} // namespace vantor::cmdline
