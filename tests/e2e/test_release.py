"""scripts/release and what it ships: the Debian package, the tarball, the checksums and the
release listing, and `vantor update` from that release served by the emulator (--releases).

The release is made once for the module from the build tree of the binary under test
(`scripts/release --build`, no optimised build), with its URLs under the emulator that serves it.
"""
import gzip
import hashlib
import json
import os
import platform
import subprocess
import tarfile
import urllib.error
import urllib.request

import pytest

from emulator_process import EmulatorProcess
from vantor_runner import Vantor, vantor_binary

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RELEASE_SCRIPT = os.path.join(REPO, "scripts", "release")
HOST_ARCH = {"x86_64": "amd64", "aarch64": "arm64"}[platform.machine().lower()]
TOOL_ENV = {"PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8", "VANTOR_UPDATE_CHECK": "off"}

_no_proxy = urllib.request.build_opener(urllib.request.ProxyHandler({}))


class Release:
    def __init__(self, dist, emulator, version):
        self.dist = dist
        self.emulator = emulator
        self.version = version  # as the program reports it: v0.57.0
        self.deb_version = version.lstrip("v").replace("-", "+", 1).replace("-", ".")
        self.stem = f"vantor_{self.deb_version}_linux_{HOST_ARCH}"
        self.deb = os.path.join(dist, f"vantor_{self.deb_version}_{HOST_ARCH}.deb")

    def path(self, name):
        return os.path.join(self.dist, name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()


def tool(*command, cwd=None):
    done = subprocess.run(command, cwd=cwd, env=TOOL_ENV, capture_output=True, text=True)
    assert done.returncode == 0, f"{' '.join(command)}:\n{done.stdout}{done.stderr}"
    return done


@pytest.fixture(scope="module")
def release(tmp_path_factory):
    binary = vantor_binary()
    if not os.access(binary, os.X_OK):
        pytest.fail(f"no vantor binary at {binary}", pytrace=False)
    dist = str(tmp_path_factory.mktemp("dist"))
    emulator = EmulatorProcess(str(tmp_path_factory.mktemp("emulator")),
                               extra_args=["--releases", dist])
    try:
        made = subprocess.run(
            [RELEASE_SCRIPT, "--fast", "--build", os.path.dirname(os.path.abspath(binary)), "--out", dist,
             emulator.url + "/download"],
            capture_output=True, text=True, timeout=600)
        if made.returncode != 0:
            pytest.fail(f"scripts/release failed:\n{made.stdout}{made.stderr}", pytrace=False)
        version = tool(binary, "version").stdout.split("\n")[0].removeprefix("client: ")
        yield Release(dist, emulator, version)
    finally:
        emulator.stop()


@pytest.fixture(scope="module")
def unpacked(release, tmp_path_factory):
    """The Debian package unpacked into a scratch root."""
    root = str(tmp_path_factory.mktemp("root"))
    tool("dpkg-deb", "-x", release.deb, root)
    return root


def test_the_listing_names_the_bare_program_under_the_base_url(release):
    bare = release.read(release.stem)
    listing = json.loads(release.read("release.json"))
    base = release.emulator.url + "/download/"
    assert listing == {
        "version": release.version,
        "artifacts": [{
            "name": release.stem,
            "os": "linux",
            "arch": HOST_ARCH,
            "size": len(bare),
            "sha256": hashlib.sha256(bare).hexdigest(),
            "url": base + release.stem,
        }],
        "checksumsUrl": base + "SHA256SUMS",
    }
    with _no_proxy.open(base, timeout=10) as reply:
        assert json.loads(reply.read()) == listing
    with _no_proxy.open(base + release.stem, timeout=10) as reply:
        assert reply.read() == bare
    # Only plain names of the directory are served.
    for name in (".hidden", "..%2Frelease.json", "missing"):
        with pytest.raises(urllib.error.HTTPError) as refused:
            _no_proxy.open(base + name, timeout=10)
        assert refused.value.code == 404

    sums = tool("sha256sum", "-c", "SHA256SUMS", cwd=release.dist).stdout
    assert sorted(sums.splitlines()) == sorted(
        f"{name}: OK" for name in (os.path.basename(release.deb), release.stem + ".tar.gz",
                                   release.stem))


def test_the_package_declares_what_the_program_needs(release):
    fields = tool("dpkg-deb", "-f", release.deb, "Package", "Version", "Architecture",
                  "Depends", "Recommends").stdout
    assert f"Package: vantor\nVersion: {release.deb_version}\nArchitecture: {HOST_ARCH}\n" in fields
    depends = fields.split("Depends: ")[1].split("\n")[0]
    # The C library from the link, libcurl because it is loaded at run time.
    assert "libc6 (>= " in depends and "libcurl4 (>= 7." in depends, fields
    assert "libjq1" in fields.split("Recommends: ")[1], fields


def test_the_installed_program_runs_stripped(release, unpacked):
    program = os.path.join(unpacked, "usr", "bin", "vantor")
    assert tool(program, "version").stdout == f"client: {release.version}\n"
    sections = tool("readelf", "-S", "-W", program).stdout
    assert ".symtab" not in sections and ".debug_info" not in sections
    assert release.read(release.stem) == open(program, "rb").read()


def test_every_manual_page_renders_without_warnings(unpacked, tmp_path):
    man1 = os.path.join(unpacked, "usr", "share", "man", "man1")
    pages = sorted(os.listdir(man1))
    for expected in ("vantor.1.gz", "vantor-placement.1.gz", "vantor-placement-create.1.gz",
                     "vantor-completion-bash.1.gz", "vantor-pod-cp.1.gz"):
        assert expected in pages
    assert not [p for p in pages if "__" in p or p.startswith("vantor-help")], pages
    plain = []
    for page in pages:
        plain.append(str(tmp_path / page.removesuffix(".gz")))
        with gzip.open(os.path.join(man1, page)) as packed, open(plain[-1], "wb") as f:
            f.write(packed.read())
    # One run for all pages: each warning names its file and line.
    done = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z", *plain], env=TOOL_ENV,
                          capture_output=True, text=True)
    assert (done.returncode, done.stderr) == (0, "")


def test_a_page_reads_like_the_help(unpacked):
    page = os.path.join(unpacked, "usr", "share", "man", "man1", "vantor-placement-create.1.gz")
    text = subprocess.run(["man", "-l", page], env=dict(TOOL_ENV, MANWIDTH="100", MAN_KEEP_FORMATTING=""),
                          capture_output=True, text=True).stdout
    assert text.startswith("VANTOR-PLACEMENT-CREATE(1)")
    for part in ("NAME\n       vantor-placement-create - ", "SYNOPSIS\n       vantor placement create",
                 "OPTIONS\n", "--flavor string", "GLOBAL OPTIONS\n", '-o, --output string',
                 '(default "table")', "SEE ALSO\n       vantor-placement(1)"):
        assert part in text, part
    # man finds the page by its name under the installed prefix.
    found = tool("man", "-M", os.path.join(unpacked, "usr", "share", "man"), "-w",
                 "vantor-placement-create").stdout
    assert found == page + "\n"
    root = subprocess.run(["man", "-l", page.replace("-placement-create", "")], env=TOOL_ENV,
                          capture_output=True, text=True).stdout
    for part in ("ENVIRONMENT", "XDG_CONFIG_HOME", "EXIT STATUS", "vantor-placement(1)"):
        assert part in root, part


def test_the_bash_completion_loads_and_completes(unpacked):
    script = os.path.join(unpacked, "usr", "share", "bash-completion", "completions", "vantor")
    bin_dir = os.path.join(unpacked, "usr", "bin")
    probe = (f'source {script} && complete -p vantor && '
             'COMP_WORDS=(vantor plac) COMP_CWORD=1 COMP_LINE="vantor plac" COMP_POINT=11 && '
             '_vantor_complete && printf "%s\\n" "${COMPREPLY[@]}"')
    done = subprocess.run(["bash", "--norc", "--noprofile", "-c", probe],
                          env=dict(TOOL_ENV, PATH=f"{bin_dir}:/usr/bin:/bin", HOME="/nonexistent"),
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert lines[0].startswith("complete ") and lines[0].endswith(" vantor"), lines
    assert lines[1:] == ["placement"], lines
    shells = os.path.join(unpacked, "usr", "share")
    for other in ("zsh/vendor-completions/_vantor", "fish/vendor_completions.d/vantor.fish"):
        assert os.path.getsize(os.path.join(shells, other)) > 0, other


def test_the_tarball_holds_the_installed_tree(release):
    with tarfile.open(release.path(release.stem + ".tar.gz")) as tar:
        members = {m.name: m for m in tar.getmembers()}
    top = release.stem
    for name in ("bin/vantor", "share/man/man1/vantor-placement-create.1",
                 "share/bash-completion/completions/vantor", "share/zsh/site-functions/_vantor",
                 "share/fish/vendor_completions.d/vantor.fish"):
        assert f"{top}/{name}" in members, name
    assert members[f"{top}/bin/vantor"].mode & 0o755 == 0o755
    assert all(m.uid == 0 and m.uname == "root" for m in members.values())


@pytest.fixture
def old_copy(tmp_path, release):
    """A copy of the program that differs from the release's bytes, in a folder of its own."""
    folder = tmp_path / "bin"
    folder.mkdir()
    path = str(folder / "vantor")
    data = release.read(release.stem) + b"\0old copy"
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, 0o755)
    return path, data


def test_update_installs_the_served_release(release, old_copy, vantor_home, vantor_runs):
    path, old = old_copy
    run = Vantor(vantor_home, path, vantor_runs)
    result = run("update", "--yes", "--force", "--server", release.emulator.url)
    assert result.code == 0, result
    assert f"updated: {release.version} -> " in result.stdout
    assert open(path, "rb").read() == release.read(release.stem)
    assert open(path + ".old", "rb").read() == old
    assert run("version").stdout == f"client: {release.version}\n"


def test_a_corrupt_artifact_leaves_the_program_in_place(release, old_copy, vantor_home,
                                                        vantor_runs):
    path, old = old_copy
    corrupt = bytearray(release.read(release.stem))
    corrupt[len(corrupt) // 2] ^= 0xFF
    control = f"{release.emulator.url}/_emulator/artifacts"
    # An uploaded file is served before the release directory's.
    _no_proxy.open(urllib.request.Request(f"{control}/{release.stem}", data=bytes(corrupt),
                                          method="PUT"), timeout=30)
    try:
        result = Vantor(vantor_home, path, vantor_runs)(
            "update", "--yes", "--force", "--server", release.emulator.url)
    finally:
        _no_proxy.open(urllib.request.Request(control, method="DELETE"), timeout=30)
    assert result.code == 1, result
    assert f"Error: checksum mismatch for {release.stem}" in result.stderr
    assert open(path, "rb").read() == old
    assert os.listdir(os.path.dirname(path)) == ["vantor"]


def test_the_version_is_the_project_s_or_a_release_tag_s(tmp_path):
    script = os.path.join(REPO, "cmake", "version.cmake")
    header = tmp_path / "version.h"
    git_env = dict(TOOL_ENV, GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@t", GIT_COMMITTER_NAME="t",
                   GIT_COMMITTER_EMAIL="t@t", HOME=str(tmp_path))

    def git(*args):
        subprocess.run(["git", *args], cwd=tmp_path, env=git_env, check=True, capture_output=True)

    def version():
        tool("cmake", "-DPROJECT_VERSION=0.57.0", f"-DSOURCE_DIR={tmp_path}",
             f"-DOUTPUT={header}", "-P", script)
        return header.read_text().split('VANTOR_VERSION "')[1].split('"')[0]

    git("init", "-q")
    git("commit", "-q", "--allow-empty", "-m", "first")
    assert version() == "v0.57.0"  # no tag
    git("tag", "v0.58.0")
    assert version() == "v0.58.0"
    git("commit", "-q", "--allow-empty", "-m", "second")
    assert version().startswith("v0.58.0-1-g")
    git("tag", 'v0.59"quoted')
    assert version() == "v0.57.0"  # a tag that is no version is not trusted
