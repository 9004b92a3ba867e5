"""The pseudo-terminal harness itself, checked with /bin/sh (no vantor binary needed)."""
from vantor_runner import PtySession, VantorHome


def shell(tmp_path, script, rows=24, cols=80):
    home = VantorHome(tmp_path)
    environment = home.environment(terminal=True)
    return PtySession("/bin/sh", ["-c", script], environment, home.root, rows, cols)


def test_child_gets_a_controlling_terminal_of_the_given_size(tmp_path):
    session = shell(
        tmp_path,
        "test -t 0 && test -t 1 && echo both-tty; stty size; "
        "trap 'stty size' WINCH; echo ready; until read line; do :; done; echo got:$line",
        rows=20,
        cols=90,
    )
    session.expect(r"both-tty\r\n20 90\r\nready")
    session.resize(30, 100)
    session.expect(r"30 100")
    session.send("hello\n")
    result = session.wait(timeout=10)
    assert result.code == 0
    assert "got:hello\n" in result.text
