"""A whole Zip with the mouse alone (Add to an archive: the name field is the one screen
that takes only keys), and a whole Zip in monochrome with NO_COLOR=1."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from op_flow import MARK, Flow, archive_contents, find_ci, make_zip  # noqa: E402
from tmux_harness import run_tests  # noqa: E402


def test_zip_with_the_mouse_alone():
    # The programs lie in HOME, so D: is the current drive and the drive prompt needs no
    # letter: a click on <ENTER> takes it. D:\ holds KELVA and WORK, in that order.
    files = {"work/a.txt": "a\n", "work/b.txt": "b\n", "work/c.txt": "c\n"}
    with Flow(files, home_holds_kelva=True) as f:
        make_zip(f.path("work", "old.zip"), {"old.txt": b"old\n"})
        p = f.pane
        p.click(2, 5)                         # " Zip "
        p.wait_text("Enter a drive letter", row=10)
        p.wait_text("D:\\*", row=6, col=3)
        p.click(11, 14)                       # <ENTER>
        p.wait_text("D:\\*.*", row=6, col=3)
        p.wait_text("WORK", row=11)
        p.click(11, 5)                        # the second name: bar there, and into it
        p.wait_text("D:\\WORK\\*.*", row=6, col=3)
        p.wait_past_double_click()            # a user's next click, not a double-click
        p.click(12, 70)                       # the file list window: Tab
        p.wait_text("Mark/Unmark")
        p.wait_text("A.TXT", row=5, col=63)
        p.wait_past_double_click()
        p.click(5, 65)                        # A.TXT, under the bar: marked
        p.wait_text("A.TXT        " + MARK, row=5)
        p.click(7, 65)                        # C.TXT: bar moves there, marked
        p.wait_text("C.TXT        " + MARK, row=7)
        p.click(18, 28)                       # <F10> in the key help
        p.wait_text(" Add to existing zip file ", row=8)
        p.click(11, 10)                       # the blank line: nothing
        p.click(8, 10)                        # Add
        p.wait_text(" Max compression          ", row=7)
        p.click(10, 10)                       # Super Fast
        p.wait_text("OLD.ZIP", row=5, col=63)
        p.click(5, 65)                        # pick OLD.ZIP
        p.wait_text("F10 to zip selected file", row=11)
        p.click(11, 22)                       # on "F10"
        p.wait_text("Press any key to ZIP...", row=9)
        p.click(15, 40)
        p.wait_text("Press any key...", timeout=60)
        p.click(5, 5)
        f.back_at_menu("z")
        assert archive_contents(f.path("work", "old.zip")) == {
            "old.txt": b"old\n", "a.txt": b"a\n", "c.txt": b"c\n"}
        assert f.leftovers() == []
        f.quit()


def test_zip_in_monochrome():
    with Flow({"work/a.txt": "a\n", "work/b.txt": "b\n"}, env={"NO_COLOR": "1"}) as f:
        p = f.pane
        f.choose("z")
        f.drive_d_directory(0, "D:\\WORK\\*.*")
        f.to_file_panel("Mark/Unmark")
        p.send_keys("Down", "Enter")
        p.wait_text("B.TXT        " + MARK, row=6)
        bar = p.cell(6, 65)
        assert bar.reverse and bar.fg is None and bar.bg is None, bar  # swap_attr(0x07)
        p.send_keys("F10")
        p.wait_text(" Create new zip file      ", row=7)
        cells = p.cells()
        current, other = cells[7][6], cells[8][6]
        assert current.reverse and not other.reverse, (current, other)
        for row in cells[5:14]:
            for cell in row:
                assert cell.fg is None and cell.bg is None, cell  # no colour anywhere
        p.send_keys("Enter", "Enter")
        p.wait_text("Zip file name:", row=6)
        p.type_text("MONO")
        p.send_keys("Enter")
        p.wait_text("Press any key to ZIP...", row=9)
        p.send_keys("Enter")
        f.finish_archiver()
        f.back_at_menu("z")
        assert archive_contents(find_ci(f.path("work"), "mono.zip")) == {"b.txt": b"b\n"}
        f.quit()


if __name__ == "__main__":
    run_tests(globals())
