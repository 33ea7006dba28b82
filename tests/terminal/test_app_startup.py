"""kelva.exe started without itself or an archiver in the current directory: the exact
console message and exit code 0, before the screen is touched. Started complete but
without a terminal: its own message and exit code 1. A launch folder that cannot be used:
a notice before the menu."""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import Pane, bin_dir, kelva_dir, run_tests  # noqa: E402

OWN = ("\n\nKelva must be in current directory.\n\nChange to Kelva directory and try again...\n\n"
       "The kelva command starts it from any folder.\n\n")


def missing(name):
    return "\n\nKelva and %s must be in same directory.\n\n" % name


CASES = [
    ([], OWN),
    (["pkzip.exe", "pkunzip.exe", "zip2exe.exe"], OWN),
    (["kelva.exe"], missing("PKZIP")),
    (["kelva.exe", "pkzip.exe"], missing("PKUNZIP")),
    (["kelva.exe", "pkzip.exe", "zip2exe.exe"], missing("PKUNZIP")),
    (["kelva.exe", "pkzip.exe", "pkunzip.exe"], missing("ZIP2EXE")),
]


def test_messages_and_exit_code():
    program = os.path.join(bin_dir(), "kelva.exe")
    for present, message in CASES:
        d = tempfile.mkdtemp(prefix="kelva_start_")
        try:
            for name in present:
                open(os.path.join(d, name), "w").close()
            result = subprocess.run([program], cwd=d, capture_output=True, timeout=10,
                                    stdin=subprocess.DEVNULL)
            assert result.stdout.decode() == message, (present, result.stdout)
            assert result.returncode == 0, (present, result.returncode)
        finally:
            shutil.rmtree(d, ignore_errors=True)


def test_message_shown_in_the_terminal():
    d = kelva_dir()
    os.remove(os.path.join(d, "zip2exe.exe"))
    try:
        with Pane(["./kelva.exe"], cwd=d) as pane:
            assert pane.wait_exit() == 0
            pane.wait_text("Kelva and ZIP2EXE must be in same directory.")
            assert pane.terminal_restored() == []
    finally:
        shutil.rmtree(d, ignore_errors=True)


def test_started_from_another_directory():
    d = kelva_dir()
    try:
        other = os.path.join(d, "sub")
        os.mkdir(other)
        result = subprocess.run([os.path.join(d, "kelva.exe")], cwd=other, capture_output=True,
                                timeout=10, stdin=subprocess.DEVNULL)
        assert result.stdout.decode() == OWN and result.returncode == 0
    finally:
        shutil.rmtree(d, ignore_errors=True)


def test_a_launch_folder_that_cannot_be_used_is_told_before_the_menu():
    d = kelva_dir()
    try:
        with Pane(["./kelva.exe"], cwd=d, env={"KELVA_LAUNCH_DIR": "/no/such/kelva/folder"}) as p:
            p.wait_text(" The folder Kelva was started in", row=6, col=8)
            p.wait_text(" cannot be used: it is gone.", row=7, col=8)
            p.wait_text(" Drive C: is current instead.", row=8, col=8)
            p.wait_text("Press any key...", row=9, col=11)
            assert p.attr(6, 9) == 0x4F and "Zip" not in p.row(2)
            p.send_keys("Enter")
            p.wait_text("Put files into", row=4)
            assert "cannot be used" not in "".join(p.text())
            p.send_keys("Enter")  # Zip: the drive prompt offers the program's own drive
            p.wait_text("C:\\*", row=6, col=3)
    finally:
        shutil.rmtree(d, ignore_errors=True)


def test_without_a_terminal_the_refusal_exits_1():
    d = kelva_dir()
    try:
        # kelva.exe </dev/null: the checks pass, then the refusal, with a code that tells
        # a caller nothing ran.
        result = subprocess.run([os.path.join(d, "kelva.exe")], cwd=d, capture_output=True,
                                stdin=subprocess.DEVNULL, timeout=10)
        assert result.stdout.decode() == "\n\nKelva needs a terminal to run in.\n\n", \
            result.stdout
        assert result.returncode == 1, result.returncode
    finally:
        shutil.rmtree(d, ignore_errors=True)


if __name__ == "__main__":
    run_tests(globals())
