"""kelva.exe and the terminal it gets: a larger one shows the screen at the top left, a
smaller one a short message until it grows again; NO_COLOR and a terminal without colours
give the monochrome screen; a locale without UTF-8 gets ASCII stand-ins."""

import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import Pane, kelva_dir, run_tests  # noqa: E402


def quit_program(pane, lefts=1):
    """Walks left to " Quit " (lefts presses from the current item) and answers Y."""
    pane.send_keys(*(["Left"] * lefts), "Enter")
    pane.wait_text("Quit Kelva?", row=6)
    pane.send_keys("y")
    assert pane.wait_exit() == 0
    assert pane.terminal_restored() == []


def test_resize_smaller_then_larger():
    d = kelva_dir()
    try:
        with Pane(["./kelva.exe"], cwd=d) as pane:
            pane.wait_text("Put files into", row=4)
            pane.resize(60, 20)
            pane.wait_text("80 x 25", row=0)
            assert "Kelva" in pane.row(0) and "\u2593" not in "".join(pane.text())
            pane.send_keys("Right")  # not acted on while the screen cannot be seen
            pane.resize(100, 30)
            pane.wait_text("    Kelva    ", row=0, col=34)
            pane.wait_text("Put files into", row=4)
            text = pane.text()
            assert text[24][:80] == "\u2593" * 80
            assert text[0][80:] == " " * 20 and text[25] == " " * 100
            assert pane.attr(2, 3) == 0x17  # still " Zip "
            pane.send_keys("Right")
            pane.wait_text("View details of", row=4)
            pane.resize(80, 25)
            pane.wait_text("View details of", row=4)
            quit_program(pane, lefts=2)
    finally:
        shutil.rmtree(d, ignore_errors=True)


def mono_frame(pane):
    cells = pane.cells()
    title = cells[0][34]
    backdrop = cells[1][0]
    bar = cells[2][10]
    zip_item = cells[2][3]
    assert title.reverse and title.bold, title
    assert backdrop.reverse and not backdrop.bold, backdrop
    assert not bar.reverse, bar
    assert zip_item.reverse, zip_item  # swap_attr of 0x07 is 0x70
    for cell in (title, backdrop, bar, zip_item):
        assert cell.fg is None and cell.bg is None, cell


def test_no_color_gives_the_monochrome_screen():
    d = kelva_dir()
    try:
        with Pane(["./kelva.exe"], cwd=d, env={"NO_COLOR": "1"}) as pane:
            pane.wait_text("Put files into", row=4)
            mono_frame(pane)
            quit_program(pane)
        with Pane(["./kelva.exe"], cwd=d, env={"NO_COLOR": ""}) as pane:  # empty: colours
            pane.wait_text("Put files into", row=4)
            assert pane.attr(0, 34) == 0x4F
            quit_program(pane)
    finally:
        shutil.rmtree(d, ignore_errors=True)


def test_terminal_without_colours_or_mouse():
    d = kelva_dir()
    try:
        with Pane(["./kelva.exe"], cwd=d, env={"TERM": "vt100"}) as pane:
            pane.wait_text("Put files into", row=4)
            mono_frame(pane)
            assert not pane.mouse_on()
            pane.send_keys("Right")
            pane.wait_text("View details of", row=4)
            pane.send_keys("Left", "Left", "Enter")
            pane.wait_text("Quit Kelva?", row=6)
            pane.send_keys("y")
            assert pane.wait_exit() == 0
    finally:
        shutil.rmtree(d, ignore_errors=True)


def test_ascii_stand_ins_without_utf8():
    d = kelva_dir()
    try:
        with Pane(["./kelva.exe"], cwd=d, env={"LANG": "C", "LC_ALL": "C"}) as pane:
            pane.wait_text("Put files into", row=4)
            text = pane.text()
            assert text[1] == "#" * 80, text[1]
            assert text[3][2:21] == "+" + "=" * 17 + "+", text[3]
            assert text[4][2] == "|"
            quit_program(pane)
    finally:
        shutil.rmtree(d, ignore_errors=True)


def test_ctrl_z_and_fg_in_a_shell_with_job_control():
    d = kelva_dir()
    try:
        with Pane(["bash", "--norc", "--noprofile", "-i"], cwd=d, env={"PS1": "$ "}) as pane:
            pane.wait_text("$ ", row=0)
            pane.type_text("./kelva.exe")
            pane.send_keys("Enter")
            pane.wait_text("Put files into", row=4)
            pane.send_keys("Right")
            pane.wait_text("View details of", row=4)
            pane.send_keys("C-z")
            pane.wait_text("Stopped")
            assert pane.query("#{alternate_on}") == "0" and not pane.mouse_on()
            pane.type_text("fg")
            pane.send_keys("Enter")
            pane.wait_text("View details of", row=4)  # the whole screen is back
            assert pane.text()[24] == "\u2593" * 80 and pane.attr(2, 12) == 0x17
            assert pane.mouse_on()
            pane.click(2, 50)
            pane.wait_text("Quit Kelva?", row=6)
            pane.send_keys("y")
            pane.wait_for(lambda p: p.query("#{alternate_on}") == "0", what="normal screen")
            assert not pane.mouse_on()
    finally:
        shutil.rmtree(d, ignore_errors=True)


if __name__ == "__main__":
    run_tests(globals())
