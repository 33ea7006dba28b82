"""kelva.exe in a real terminal: the quit box by mouse and keys, the end of the program
with exit code 0 and the terminal given back, and the same after SIGTERM."""

import os
import shutil
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import Pane, kelva_dir, run_tests  # noqa: E402


def start():
    d = kelva_dir()
    pane = Pane(["./kelva.exe"], cwd=d).start()
    pane.wait_text("Put files into", row=4)
    return d, pane


def test_click_quit_then_n_cancels_then_y_ends():
    d, pane = start()
    try:
        pane.click(2, 50)  # on " Quit "
        pane.wait_text(" Quit Kelva?    Y / N", row=6, col=31)
        cells = pane.cells()
        assert cells[6][31].attr() == 0x5F, cells[6][31]
        assert cells[6][47].attr() == 0x5A and cells[6][51].attr() == 0x5A
        assert cells[5][28].attr() == 0x7F
        assert pane.row(5)[28] == "\u2554" and pane.row(7)[55] == "\u255d"
        pane.send_keys("n")
        pane.wait_gone("Quit Kelva?", row=6)
        pane.wait_text("  Quit Kelva", row=4, col=50)  # the Quit description again
        assert pane.attr(2, 49) == 0x17
        pane.click(2, 50)
        pane.wait_text("Quit Kelva?", row=6)
        pane.click(6, 49)  # the "/" answers nothing
        pane.send_keys("Escape")  # a key other than Y cancels
        pane.wait_gone("Quit Kelva?", row=6)
        pane.send_keys("Enter")
        pane.wait_text("Quit Kelva?", row=6)
        pane.send_keys("Y")
        assert pane.wait_exit() == 0
        assert pane.terminal_restored() == []
    finally:
        pane.close()
        shutil.rmtree(d, ignore_errors=True)


def test_click_on_y_ends():
    d, pane = start()
    try:
        pane.send_keys("Left", "Enter")
        pane.wait_text("Quit Kelva?", row=6)
        pane.click(6, 48)
        assert pane.wait_exit() == 0
        assert pane.terminal_restored() == []
    finally:
        pane.close()
        shutil.rmtree(d, ignore_errors=True)


def test_sigterm_gives_the_terminal_back():
    d, pane = start()
    try:
        pane.signal(signal.SIGTERM)
        assert pane.wait_exit() == 128 + signal.SIGTERM
        assert pane.terminal_restored() == []
    finally:
        pane.close()
        shutil.rmtree(d, ignore_errors=True)


def test_ctrl_c_gives_the_terminal_back():
    d, pane = start()
    try:
        pane.send_keys("C-c")
        assert pane.wait_exit() == 128 + signal.SIGINT
        assert pane.terminal_restored() == []
    finally:
        pane.close()
        shutil.rmtree(d, ignore_errors=True)


if __name__ == "__main__":
    run_tests(globals())
