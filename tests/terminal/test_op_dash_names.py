"""Archive names that begin with '-' in a real terminal with the real archivers: an archive
called -t.zip (DOS name -T.ZIP) is viewed, unzipped (all, and a selection through the
listing), turned into a program, added to and updated, and a name typed as -temp is
created; none of them reaches an archiver as a switch."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from op_flow import MARK, Flow, archive_contents, find_ci, make_zip  # noqa: E402
from tmux_harness import run_tests  # noqa: E402

FILES = {"work/a.txt": "alpha\n", "work/b.txt": "beta\n"}


def dash_flow():
    f = Flow(FILES)
    make_zip(f.path("work", "-t.zip"), {"x.txt": b"x\n"})
    return f


def pick_archive(f, operation, verb):
    f.choose(operation)
    f.drive_d_directory(0, "D:\\WORK\\*.zip")
    f.to_file_panel("Select a file")
    f.pane.wait_text("-T.ZIP", row=5)
    f.pick_first(verb)


def test_view_unzip_and_zip_to_exe_of_dash_t_zip():
    with dash_flow() as f:
        pick_archive(f, "v", "view")
        f.finish_archiver(expect="x.txt")
        f.quit()
    with dash_flow() as f:
        pick_archive(f, "u", "unzip")
        f.pane.wait_text(" Unzip ALL files             ", row=7)
        f.pane.send_keys("Enter")
        f.finish_archiver()
        f.back_at_menu("u")
        assert open(f.path("work", "x.txt")).read() == "x\n"
        f.quit()
    with dash_flow() as f:
        p = f.pane
        pick_archive(f, "u", "unzip")
        p.wait_text(" Unzip ALL files             ", row=7)
        p.send_keys("Down", "Enter")  # SELECT: the listing of -T
        p.wait_text("X.TXT", row=5)
        p.send_keys("Enter")
        p.wait_text("X.TXT        " + MARK, row=5)
        p.send_keys("F10")
        f.finish_archiver()
        f.back_at_menu("u")
        assert open(f.path("work", "x.txt")).read() == "x\n"
        assert f.leftovers() == []
        f.quit()
    with dash_flow() as f:
        pick_archive(f, "x", "convert")
        f.finish_archiver()
        f.back_at_menu("x")
        assert os.path.getsize(find_ci(f.path("work"), "-t.exe")) > 0
        f.quit()


def zip_options(f, marks, option_downs, verb_row_text):
    """Zip in WORK (-T.ZIP, A.TXT, B.TXT): mark the rows given, F10, the option."""
    p = f.pane
    f.choose("z")
    f.drive_d_directory(0, "D:\\WORK\\*.*")
    f.to_file_panel("Mark/Unmark")
    for downs in marks:
        p.send_keys(*(["Down"] * downs), "Enter")
    p.wait_text(MARK)
    p.send_keys("F10")
    p.wait_text(verb_row_text)
    p.send_keys(*(["Down"] * option_downs), "Enter")
    p.wait_text(" Normal compression       ", row=8)
    p.send_keys("Down", "Enter")


def test_create_add_and_update_with_dash_names():
    with dash_flow() as f:
        p = f.pane
        zip_options(f, [1], 0, " Create new zip file      ")
        p.wait_text("Zip file name:", row=6)
        p.tmux("send-keys", "-t", "kelva", "-l", "--", "-temp")  # tmux's own switches end too
        p.send_keys("Enter")
        p.wait_text("Press any key to ZIP...", row=9)
        p.send_keys("Enter")
        f.finish_archiver()
        f.back_at_menu("z")
        assert archive_contents(find_ci(f.path("work"), "-temp.zip")) == {"a.txt": b"alpha\n"}
        f.quit()
    for option, verb_text in ((1, " Add to existing zip file "), (2, " Update existing zip file ")):
        with dash_flow() as f:
            p = f.pane
            zip_options(f, [2], option, verb_text)
            p.wait_text("-T.ZIP", row=5)
            f.pick_first("zip")
            p.wait_text("Press any key to ZIP...", row=9)
            p.send_keys("Enter")
            f.finish_archiver()
            f.back_at_menu("z")
            assert archive_contents(f.path("work", "-t.zip")) == {
                "x.txt": b"x\n", "b.txt": b"beta\n"}, verb_text
            assert f.leftovers() == []
            f.quit()


run_tests(globals())
