"""kelva.exe in a real terminal: the frame, its colours, the menu bar and its walk."""

import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import Pane, kelva_dir, run_tests  # noqa: E402

BACKDROP = "\u2593"
ITEMS = [(" Zip ", 3), (" View ", 12), (" Unzip ", 22), (" Zip-to-EXE ", 33), (" Quit ", 49)]
BOXES = [(2, "Put files into"), (11, "View details of"), (21, " Extract files"),
         (32, "   Convert a"), (48, "  Quit Kelva")]
MENU_ATTR, HIGHLIGHT_ATTR = 0x71, 0x17


def start():
    d = kelva_dir()
    pane = Pane(["./kelva.exe"], cwd=d).start()
    pane.wait_text("    Kelva    ", row=0, col=34)
    pane.wait_text(BOXES[0][1], row=4)
    return d, pane


def finish(d, pane):
    try:
        pane.click(2, 50)  # " Quit ", whichever item is current
        pane.wait_text("Quit Kelva?", row=6)
        pane.send_keys("y")
        assert pane.wait_exit() == 0
    finally:
        pane.close()
        shutil.rmtree(d, ignore_errors=True)


def current_item(pane):
    """The highlighted item, with a check that exactly one is."""
    cells = pane.cells()
    lit = [i for i, (_, col) in enumerate(ITEMS) if cells[2][col].attr() == HIGHLIGHT_ATTR]
    assert len(lit) == 1, "highlighted: %r\n%s" % (lit, pane.dump())
    return lit[0]


def shows_item(i):
    col, first = BOXES[i]

    def check(pane):
        rows = pane.text()
        return (current_item(pane) == i and rows[4][col + 2:col + 2 + len(first)] == first and
                rows[3].count("\u2554") == 1)
    return check


def test_frame_title_version_and_menu_bar():
    d, pane = start()
    try:
        cells = pane.cells()
        text = pane.text()
        assert text[0][34:47] == "    Kelva    "
        assert all(cells[0][c].attr() == 0x4F for c in range(34, 47)), cells[0][34]
        version = text[23][21:58]
        assert "Kelva" in version and "1.0" in version, version
        assert text[23][20] == BACKDROP and text[23][58] == BACKDROP
        assert all(cells[23][c].attr() == 0x13 for c in range(21, 58))
        # The menu bar: row 2, columns 1-78, " Zip " highlighted.
        assert text[2][1:79] == "   Zip      View      Unzip      Zip-to-EXE      Quit" + " " * 25
        for c in range(1, 79):
            expected = HIGHLIGHT_ATTR if 3 <= c <= 7 else MENU_ATTR
            assert cells[2][c].attr() == expected, (c, cells[2][c])
        # Its description box under " Zip ", in menu_attr.
        assert text[3][2:21] == "\u2554" + "\u2550" * 17 + "\u2557"
        assert text[4][2:21] == "\u2551 Put files into  \u2551"
        assert text[5][2:21] == "\u2551  a .zip file    \u2551"
        assert text[6][2:21] == "\u255a" + "\u2550" * 17 + "\u255d"
        assert all(cells[r][c].attr() == MENU_ATTR for r in range(3, 7) for c in range(2, 21))
        # Every other cell is the backdrop character in backdrop_attr.
        for r in range(25):
            for c in range(80):
                covered = ((r == 0 and 34 <= c <= 46) or (r == 2 and 1 <= c <= 78) or
                           (3 <= r <= 6 and 2 <= c <= 20) or (r == 23 and 21 <= c <= 57))
                if not covered:
                    assert text[r][c] == BACKDROP and cells[r][c].attr() == 0x13, (r, c)
    finally:
        finish(d, pane)


def test_walk_the_menu_with_the_keys():
    d, pane = start()
    try:
        for step in range(1, 6):  # Right five times comes back to Zip
            pane.send_keys("Right")
            pane.wait_for(shows_item(step % 5), what="item %d" % (step % 5))
        pane.send_keys("Left")  # from Zip to Quit
        pane.wait_for(shows_item(4), what="Quit")
        for key in ("Escape", "Up", "Down", "Tab", "q"):  # ignored
            pane.send_keys(key)
        pane.send_keys("Left")
        pane.wait_for(shows_item(3), what="Zip-to-EXE after the ignored keys")
        pane.send_keys("Right")
        pane.wait_for(shows_item(4), what="Quit again")
    finally:
        finish(d, pane)


def test_click_beside_an_item_changes_nothing():
    d, pane = start()
    try:
        pane.click(2, 29)  # just right of " Unzip "
        pane.click(3, 22)  # under it
        pane.send_keys("Right")
        pane.wait_for(shows_item(1), what="View after the clicks beside the items")
    finally:
        finish(d, pane)


if __name__ == "__main__":
    run_tests(globals())
