"""View and Unzip in a real terminal with the real archivers: the listing of a picked
archive, Unzip all, two selected members, Restore directories, and the directory menu of
an archive whose members lie in directories."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from op_flow import MARK, Flow, make_zip  # noqa: E402
from tmux_harness import run_tests  # noqa: E402

DIRS = {"docs/": b"", "docs/readme.txt": b"read me\n", "docs/sub/notes.txt": b"notes\n",
        "top.txt": b"top\n"}


def unzip_flow(f, archive_dir_index=0, path_text="D:\\U\\*.zip"):
    """Unzip: drive D:, the archive's directory, the first archive picked and confirmed;
    returns when the first unzip menu is up."""
    f.choose("u")
    f.drive_d_directory(archive_dir_index, path_text)
    f.to_file_panel("Select a file")
    f.pick_first("unzip")
    f.pane.wait_text(" Unzip ALL files             ", row=7)


def read(path):
    with open(path, "rb") as fh:
        return fh.read()


def test_view_shows_the_listing_before_press_any_key():
    with Flow({"arch/": None}) as f:
        make_zip(f.path("arch", "notes.zip"), {"first.txt": b"1" * 300, "second.txt": b"2"})
        f.choose("v")
        f.drive_d_directory(0, "D:\\ARCH\\*.zip")
        f.to_file_panel("Select a file")
        f.pane.wait_text("NOTES.ZIP", row=5)
        f.pick_first("view")
        rows = f.finish_archiver()
        # Rows joined as the terminal wraps them (a long line goes on at the next row).
        above = "".join(rows).split("Press any key...")[0].lower()
        assert "first.txt" in above and "second.txt" in above, "\n".join(rows)
        f.back_at_menu("v")
        assert f.leftovers() == []
        f.quit()


def test_unzip_all():
    with Flow({"u/": None}) as f:
        make_zip(f.path("u", "all.zip"), {"p.txt": b"p\n", "q.txt": b"q\n", "r.txt": b"r\n"})
        unzip_flow(f)
        f.pane.send_keys("Enter")
        f.finish_archiver()
        f.back_at_menu("u")
        assert [read(f.path("u", n)) for n in ("p.txt", "q.txt", "r.txt")] == [b"p\n", b"q\n", b"r\n"]
        assert f.leftovers() == []
        f.quit()


def test_unzip_two_selected_members():
    with Flow({"u/": None}) as f:
        make_zip(f.path("u", "sel.zip"), {"m1.txt": b"1", "m2.txt": b"2", "m3.txt": b"3", "m4.txt": b"4"})
        unzip_flow(f)
        p = f.pane
        p.send_keys("Down", "Enter")  # SELECT files to unzip
        p.wait_text("UNZIP selections")
        p.wait_text("M1.TXT", row=5, col=63)
        p.send_keys("Down", "Enter", "Down", "Down", "Enter")
        p.wait_text("M4.TXT       " + MARK, row=8)
        p.send_keys("F10")
        f.finish_archiver()
        f.back_at_menu("u")
        assert sorted(os.listdir(f.path("u"))) == ["m2.txt", "m4.txt", "sel.zip"], os.listdir(f.path("u"))
        assert read(f.path("u", "m2.txt")) == b"2" and read(f.path("u", "m4.txt")) == b"4"
        f.quit()


def test_restore_directories():
    with Flow({"u/": None}) as f:
        make_zip(f.path("u", "dirs.zip"), DIRS)
        unzip_flow(f)
        f.pane.send_keys("Down", "Down", "Enter")  # Restore zipped DIRECTORY(s)
        f.finish_archiver()
        f.back_at_menu("u")
        assert read(f.path("u", "docs", "readme.txt")) == b"read me\n"
        assert read(f.path("u", "docs", "sub", "notes.txt")) == b"notes\n"
        assert read(f.path("u", "top.txt")) == b"top\n"
        f.quit()


def test_archive_with_directories_shows_the_directory_menu():
    with Flow({"u/": None}) as f:
        make_zip(f.path("u", "dirs.zip"), DIRS)
        unzip_flow(f)
        p = f.pane
        p.send_keys("Down", "Enter")  # SELECT: the listing shows members under directories
        p.wait_text(" This file contains directories   ", row=12)
        p.wait_text(" & cannot be selectively Unzipped ", row=13)
        assert p.text()[7][24:56] == " Unzip ALL to working directory "
        p.send_keys("Down", "Enter")  # Restore zipped DIRECTORY(s)
        f.finish_archiver()
        f.back_at_menu("u")
        assert read(f.path("u", "docs", "sub", "notes.txt")) == b"notes\n"
        assert f.leftovers() == []
        f.quit()


def test_damaged_archive_is_told_and_the_screen_stays_whole():
    with Flow({"u/bad.zip": "this is no ZIP archive"}) as f:
        unzip_flow(f)
        p = f.pane
        p.send_keys("Down", "Enter")  # SELECT: the listing fails
        p.wait_text("The archive's listing is not readable", row=6)
        p.wait_text("not a ZIP archive", row=7)
        p.send_keys("Enter")
        f.back_at_menu("u")
        # The tool's complaint went into the listing, not onto the screen.
        assert all("ZIP archive" not in r for r in p.text()), p.dump()
        assert f.leftovers() == []
        f.quit()


if __name__ == "__main__":
    run_tests(globals())
