"""The archivers' password question on a real terminal, under an interactive bash with job
control: nothing typed is ever shown, also after Ctrl-Z and `fg` (the shell turns the echo
back on while the program is stopped); a new password is asked twice and a mismatch
refused; the terminal has its echo back afterwards. The question is run by a small
program around it (password_probe), which prints what it got in hexadecimal."""

import os
import sys
import tempfile
import shutil

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import Pane, run_tests  # noqa: E402

PROBE = os.environ.get("KELVA_PASSWORD_PROBE") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "build", "tests", "terminal",
    "password_probe")


def hex_of(text):
    return "answer: %s (%d bytes)" % (" ".join("%02x" % b for b in text.encode()), len(text))


class Shell:
    """An interactive bash (no start-up files) in a pane, the probe beside it."""

    def __enter__(self):
        self.dir = tempfile.mkdtemp(prefix="kelva_pw_")
        shutil.copy2(PROBE, os.path.join(self.dir, "probe"))
        self.pane = Pane(["bash", "--norc", "--noprofile", "-i"], cwd=self.dir,
                         env={"PS1": "$ ", "HISTFILE": "/dev/null"}).start()
        self.pane.wait_text("$ ")
        return self

    def __exit__(self, *exc):
        try:
            self.pane.close()
        finally:
            shutil.rmtree(self.dir, ignore_errors=True)
        return False

    def run(self, command):
        self.pane.type_text(command)
        self.pane.send_keys("Enter")

    def screen(self):
        return "\n".join(self.pane.text())

    def wait_count(self, text, n):
        self.pane.wait_for(lambda p: "\n".join(p.text()).count(text) >= n,
                           what="%d times %r" % (n, text))

    def echo_works(self):
        """The shell's own echo is on: a typed command shows, then its output."""
        self.run("echo echo-is-back")
        self.wait_count("echo-is-back", 2)


def test_nothing_typed_shows_also_after_a_stop_and_fg():
    with Shell() as s:
        s.run("./probe ask")
        s.pane.wait_text("Password: ")
        s.pane.type_text("typedbefore")
        s.pane.send_keys("C-z")
        s.pane.wait_text("Stopped")
        s.echo_works()  # stopped with the terminal as it was: the shell echoes
        s.run("fg")
        s.wait_count("Password: ", 2)  # asked again, the echo off again
        s.pane.type_text("secretword")
        s.pane.send_keys("Enter")
        s.pane.wait_text("answer:")
        screen = s.screen()
        assert "secretword" not in screen and "typedbefore" not in screen, screen
        # What was typed before the stop is dropped: the answer is the line after it.
        assert hex_of("secretword") in screen, screen
        s.echo_works()


def test_a_second_stop_and_a_refused_overlong_line():
    with Shell() as s:
        s.run("./probe ask")
        s.pane.wait_text("Password: ")
        for round in (2, 3):
            s.pane.send_keys("C-z")
            s.wait_count("Stopped", round - 1)
            s.run("fg")
            s.wait_count("Password: ", round)
        s.pane.type_text("p" * 1025)
        s.pane.send_keys("Enter")
        s.pane.wait_text("Refused: the password is longer than 1024 bytes.")
        s.wait_count("Password: ", 4)
        s.pane.type_text("short")
        s.pane.send_keys("Enter")
        s.pane.wait_text(hex_of("short"))
        assert "ppppp" not in s.screen()
        s.echo_works()


def test_a_new_password_is_asked_twice():
    cases = [("same1", "same1", hex_of("same1")),
             ("first", "other", "mismatch")]
    for first, second, expected in cases:
        with Shell() as s:
            s.run("./probe new")
            s.pane.wait_text("New password: ")
            s.pane.type_text(first)
            s.pane.send_keys("Enter")
            s.pane.wait_text("Again: ")
            s.pane.type_text(second)
            s.pane.send_keys("Enter")
            s.pane.wait_text(expected)
            screen = s.screen()
            assert first not in screen and second not in screen, screen
            s.echo_works()
    with Shell() as s:  # Ctrl-D at the second question
        s.run("./probe new")
        s.pane.wait_text("New password: ")
        s.pane.type_text("abc")
        s.pane.send_keys("Enter")
        s.pane.wait_text("Again: ")
        s.pane.send_keys("C-d")
        s.pane.wait_text("ended")
        s.echo_works()


if __name__ == "__main__":
    run_tests(globals())
