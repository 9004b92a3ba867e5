"""scripts/check-includes: the layer rules of src/ hold on the real tree, and each kind of
breach in a small tree is reported and fails the check."""
import pathlib
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
CHECK = ROOT / "scripts" / "check-includes"


def check(src=None):
    args = [str(CHECK)] + ([str(src)] if src else [])
    return subprocess.run(args, capture_output=True, text=True, timeout=60)


def test_the_tree_follows_its_layers():
    result = check()
    assert result.returncode == 0, result.stdout
    assert "no loop in cli" in result.stdout


def write_tree(root, files):
    for path, includes in files.items():
        target = root / path
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_text("".join(f'#include "{i}"\n' for i in includes))


CLEAN = {
    "base/text.h": [],
    "term/box.h": ["base/text.h"],
    "cli/kit/output.h": ["term/box.h"],
    "cli/pod/pod.cpp": ["cli/kit/output.h", "cli/pod/cp.h"],
    "cli/pod/cp.h": [],
    "cli/root.cpp": ["cli/pod/pod.h", "cli/kit/output.h"],
}


@pytest.mark.parametrize(
    "extra, expected",
    [
        ({"base/text.cpp": ["term/box.h"]}, "base/ may not see term/"),
        ({"term/box.cpp": ["client/client.h"]}, "term/ may not see client/"),
        ({"cli/train/train.cpp": ["cli/pod/cp.h"]}, "a command group may include only cli/kit"),
        ({"cli/kit/args.cpp": ["cli/pod/cp.h"]}, "cli/kit may include no command group"),
        ({"cli/pod/cp.cpp": ["cli/root.h"]}, "nothing inside cli includes its root"),
        ({"cli/pod/cp.h": ["cli/pod/pod.h"], "cli/pod/pod.h": []}, "include loop: cli/pod/"),
    ],
)
def test_each_breach_is_named_and_fails(tmp_path, extra, expected):
    write_tree(tmp_path, CLEAN)
    assert check(tmp_path).returncode == 0
    write_tree(tmp_path, extra)
    result = check(tmp_path)
    assert result.returncode == 1
    assert expected in result.stdout
