# Writes the manual pages and shell completion scripts of the program from its own command tree
# (run by the build after the program is linked):
#   cmake -DVANTOR=path/to/vantor -DOUTPUT=dir -P docs.cmake
# OUTPUT/man/*.1 (one page per command), OUTPUT/completions/{vantor,_vantor,vantor.fish}.
file(REMOVE_RECURSE "${OUTPUT}")
file(MAKE_DIRECTORY "${OUTPUT}/completions")
# No server is asked and no configuration read: these commands are local.
set(ENV{VANTOR_UPDATE_CHECK} off)
execute_process(COMMAND "${VANTOR}" __man-pages "${OUTPUT}/man" OUTPUT_QUIET
                COMMAND_ERROR_IS_FATAL ANY)
foreach(shell_file IN ITEMS "bash;vantor" "zsh;_vantor" "fish;vantor.fish")
  list(GET shell_file 0 shell)
  list(GET shell_file 1 file)
  execute_process(COMMAND "${VANTOR}" completion ${shell}
                  OUTPUT_FILE "${OUTPUT}/completions/${file}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
