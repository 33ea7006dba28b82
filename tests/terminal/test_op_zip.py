"""Zip in a real terminal with the real pkzip.exe: the typical Zip of three marked files,
Add to and Update an archive picked from the list, Include sub-directories."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from op_flow import MARK, Flow, archive_contents, find_ci, make_zip  # noqa: E402
from tmux_harness import run_tests  # noqa: E402

TEXT = {n: ("%s line\n" % n) * 40 for n in "abcd"}


def test_typical_zip_of_three_marked_files():
    files = {"work/%s.txt" % n: TEXT[n] for n in "abcd"}
    with Flow(files) as f:
        p = f.pane
        f.choose("z")
        f.drive_d_directory(0, "D:\\WORK\\*.*")
        f.to_file_panel("Mark/Unmark")
        p.send_keys("Enter", "Down", "Enter", "Down", "Enter")
        p.wait_text("C.TXT        " + MARK, row=7)
        assert p.text()[8][63:77] == "D.TXT         "  # the fourth stays unmarked
        p.send_keys("F10")
        p.wait_text(" Create new zip file      ", row=7)
        p.send_keys("Enter")
        p.wait_text(" Normal compression       ", row=8)
        p.send_keys("Down", "Enter")
        p.wait_text("Zip file name:", row=6)
        p.type_text("MYFILES")
        p.wait_text("MYFILES .zip", row=6, col=24)
        p.send_keys("Enter")
        p.wait_text("Press any key to ZIP...", row=9)
        p.send_keys("Enter")
        f.finish_archiver(expect="MYFILES")
        f.back_at_menu("z")
        archive = find_ci(f.path("work"), "myfiles.zip")
        assert archive_contents(archive) == {
            "a.txt": TEXT["a"].encode(), "b.txt": TEXT["b"].encode(), "c.txt": TEXT["c"].encode()}
        assert f.leftovers() == []
        f.quit()


def test_esc_then_zero_stands_for_f10():
    # Desktop terminals keep F10 for their menu: Esc 0 (what Alt-0 sends) finishes the
    # marking as F10 does.
    with Flow({"work/a.txt": TEXT["a"], "work/b.txt": TEXT["b"]}) as f:
        p = f.pane
        f.choose("z")
        f.drive_d_directory(0, "D:\\WORK\\*.*")
        f.to_file_panel("Mark/Unmark")
        p.send_keys("Down", "Enter")
        p.wait_text("B.TXT        " + MARK, row=6)
        p.send_bytes("\x1b0")
        p.wait_text(" Create new zip file      ", row=7)
        f.create_and_zip("ESCZERO")
        assert archive_contents(find_ci(f.path("work"), "esczero.zip")) == {
            "b.txt": TEXT["b"].encode()}
        f.quit()


def test_names_with_code_page_437_letters_go_to_pkzip_and_back():
    # Gemüse-Plan.txt shows as GEMÜSE~1.TXT, Pläne.txt as PLÄNE.TXT; zipped by those
    # names, the archive holds the real names, and a selective Unzip offers and restores
    # them under the same names.
    gemuese, plaene = "Gem\u00fcse-Plan.txt", "Pl\u00e4ne.txt"
    with Flow({"work/" + gemuese: "beans\n", "work/" + plaene: "beds\n", "work/z.txt": "z"}) as f:
        p = f.pane
        f.choose("z")
        f.drive_d_directory(0, "D:\\WORK\\*.*")
        f.to_file_panel("Mark/Unmark")
        p.wait_text("GEM\u00dcSE~1.TXT", row=5, col=63)
        p.wait_text("PL\u00c4NE.TXT", row=6, col=63)
        p.send_keys("Enter", "Down", "Enter")
        p.wait_text("PL\u00c4NE.TXT    " + MARK, row=6)
        p.send_keys("F10")
        p.wait_text(" Create new zip file      ", row=7)
        f.create_and_zip("GARDEN")
        archive = find_ci(f.path("work"), "garden.zip")
        assert archive_contents(archive) == {gemuese: b"beans\n", plaene: b"beds\n"}
        for name in (gemuese, plaene):
            os.remove(f.path("work", name))

        p.send_keys("Right", "Right", "Enter")  # Unzip, from Zip on the menu bar
        p.wait_text("Enter a drive letter", row=10)
        f.drive_d_directory(0, "D:\\WORK\\*.zip")
        f.to_file_panel("Select a file")
        f.pick_first("unzip")
        p.wait_text(" Unzip ALL files             ", row=7)
        p.send_keys("Down", "Enter")  # SELECT files to unzip
        p.wait_text("UNZIP selections")
        p.wait_text("GEM\u00dcSE~1.TXT", row=5, col=63)
        p.send_keys("Enter")
        p.wait_text("GEM\u00dcSE~1.TXT " + MARK, row=5)
        p.send_keys("F10")
        f.finish_archiver()
        f.back_at_menu("u")
        left = sorted(n for n in os.listdir(f.path("work")) if n.lower() != "garden.zip")
        assert left == sorted([gemuese, "z.txt"]), left
        f.quit()


def test_add_to_an_archive_picked_from_the_list():
    with Flow({"work/a.txt": TEXT["a"], "work/d.txt": TEXT["d"]}) as f:
        make_zip(f.path("work", "old.zip"), {"a.txt": TEXT["a"]})
        p = f.pane
        f.choose("z")
        f.drive_d_directory(0, "D:\\WORK\\*.*")
        f.to_file_panel("Mark/Unmark")
        p.send_keys("Down", "Enter")  # D.TXT
        p.wait_text("D.TXT        " + MARK, row=6)
        p.send_keys("F10")
        p.wait_text(" Add to existing zip file ", row=8)
        p.send_keys("Down", "Enter")
        p.wait_text(" Max compression          ", row=7)
        p.send_keys("Enter")
        p.wait_text("OLD.ZIP", row=5)
        f.pick_first("zip")
        p.wait_text("Press any key to ZIP...", row=9)
        p.send_keys("Enter")
        f.finish_archiver()
        f.back_at_menu("z")
        assert archive_contents(f.path("work", "old.zip")) == {
            "a.txt": TEXT["a"].encode(), "d.txt": TEXT["d"].encode()}
        assert f.leftovers() == []
        f.quit()


def test_update_replaces_older_members_and_adds_new_ones():
    with Flow({"work/b.txt": "new b\n", "work/c.txt": "new c\n"}) as f:
        make_zip(f.path("work", "old.zip"), {"b.txt": b"old b\n"}, date_time=(2001, 1, 1, 0, 0, 0))
        p = f.pane
        f.choose("z")
        f.drive_d_directory(0, "D:\\WORK\\*.*")
        f.to_file_panel("Mark/Unmark")
        p.send_keys("Enter", "Down", "Enter")  # B.TXT and C.TXT
        p.wait_text("C.TXT        " + MARK, row=6)
        p.send_keys("F10")
        p.wait_text(" Update existing zip file ", row=9)
        p.send_keys("Down", "Down", "Enter")
        p.wait_text(" Fast compression         ", row=9)
        p.send_keys("Down", "Down", "Enter")
        p.wait_text("OLD.ZIP", row=5)
        f.pick_first("zip")
        p.wait_text("Press any key to ZIP...", row=9)
        p.send_keys("Enter")
        f.finish_archiver()
        f.back_at_menu("z")
        assert archive_contents(f.path("work", "old.zip")) == {"b.txt": b"new b\n", "c.txt": b"new c\n"}
        f.quit()


def test_include_sub_directories_keeps_paths_and_leaves_out_its_own_files():
    files = {"work/top.txt": "top\n", "work/sub/deep.txt": "deep\n",
             "work/sub/sub2/deeper.txt": "deeper\n", "work/empty/": None}
    with Flow(files) as f:
        p = f.pane
        f.choose("z")
        f.drive_d_directory(0, "D:\\WORK\\*.*")
        f.to_file_panel("Mark/Unmark")
        p.send_keys("Enter")  # one mark, so a list file is written (it must stay out)
        p.send_keys("F10")
        p.wait_text(" Include sub_directories  ", row=10)
        p.send_keys("Down", "Down", "Down", "Enter")
        p.wait_text(" Normal compression       ", row=8)
        p.send_keys("Down", "Enter")
        p.wait_text("Zip file name:", row=6)
        p.type_text("TREE")
        p.send_keys("Enter")
        p.wait_text("Press any key to ZIP...", row=9)
        p.send_keys("Enter")
        f.finish_archiver()
        f.back_at_menu("z")
        members = archive_contents(find_ci(f.path("work"), "tree.zip"))
        assert members == {"top.txt": b"top\n", "sub/deep.txt": b"deep\n",
                           "sub/sub2/deeper.txt": b"deeper\n"}, members
        assert not any(n.lower().endswith(".$$$") or n.lower() == "tree.zip" for n in members)
        assert f.leftovers() == []
        f.quit()


if __name__ == "__main__":
    run_tests(globals())
