"""What the user sees is what Kelva acts on, in a real terminal with the real archivers:
every sub-directory is listed, with or without an extension, in the order of the DOS
names; the archivers are started from the directory Kelva was started in, even when a
directory made later takes its 8.3 alias; a marked file whose alias a new file took over
is not zipped."""

import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from op_flow import Flow, archive_contents, find_ci  # noqa: E402
from tmux_harness import run_tests  # noqa: E402


def test_dotted_directories_are_listed_in_dos_name_order_and_entered():
    files = {"MID/": None, "ZETA/": None, "_under/": None, "alpha/": None,
             "conf.d/x.txt": "x", "python3.11/": None}
    with Flow(files) as f:
        p = f.pane
        f.choose("z")
        p.send_keys("d")
        p.wait_text("D:\\*", row=6, col=3)
        p.send_keys("Enter")
        p.wait_text("SUB-DIRECTORIES", row=9)
        names = ["ALPHA", "CONF.D", "MID", "PYTHON3.11", "ZETA", "_UNDER"]
        p.wait_for(lambda pane: [pane.text()[10 + i][4:16].strip() for i in range(6)] == names,
                   what="the sub-directories in DOS name order")
        p.send_keys("Down", "Enter")
        p.wait_text("D:\\CONF.D\\*.*", row=6, col=3)
        p.wait_text("X.TXT", row=5)
        p.send_keys("Escape", "Escape")
        p.wait_text("Enter a drive letter", row=10)
        p.send_keys("Escape")
        f.back_at_menu("z")
        f.quit()


def make_program(path, marker):
    with open(path, "w") as out:
        out.write("#!/bin/sh\necho planted > '%s'\n" % marker)
    os.chmod(path, 0o755)


def test_the_archivers_come_from_the_directory_kelva_was_started_in():
    f = Flow({"work/a.txt": "alpha\n"}, home_holds_kelva=True)
    programs = os.path.join(f.home, "my kelva")  # MYKELV~1 at start
    shutil.move(f.programs, programs)
    f.programs = programs
    marker = f.path("planted-ran")
    with f:
        p = f.pane
        f.to_zip_options("A.TXT        ", index=1)  # MYKELV~1, WORK
        # While the menus are up, "my kelv a" is made beside Kelva's directory: it sorts
        # before "my kelva" and takes MYKELV~1 from it.
        os.mkdir(f.path("my kelv a"))
        for name in ("pkzip.exe", "pkunzip.exe", "zip2exe.exe"):
            make_program(f.path("my kelv a", name), marker)
        f.create_to_name_field()
        p.type_text("OUT")
        p.send_keys("Enter")
        p.wait_text("Press any key to ZIP...", row=9)
        p.send_keys("Enter")
        f.finish_archiver()
        f.back_at_menu("z")
        assert not os.path.exists(marker), "the planted pkzip.exe ran"
        assert archive_contents(find_ci(f.path("work"), "out.zip")) == {"a.txt": b"alpha\n"}
        f.quit()


def test_a_marked_file_whose_alias_was_taken_over_is_not_zipped():
    with Flow({"work/my notes.txt": "mine\n"}) as f:  # MYNOTE~1.TXT
        p = f.pane
        f.to_zip_options("MYNOTE~1.TXT ")
        # Someone else's file sorts first and becomes MYNOTE~1.TXT.
        with open(f.path("work", "my note.txt"), "w") as other:
            other.write("theirs\n")
        f.create_to_name_field()
        p.type_text("OUT")
        p.send_keys("Enter")
        p.wait_text("Press any key to ZIP...", row=9)
        p.send_keys("Enter")
        p.wait_text("The directory has changed")
        p.send_keys("Enter")
        p.wait_text("D:\\WORK\\*.*", row=6, col=3)
        p.wait_text("MYNOTE~2.TXT", row=6)
        assert sorted(os.listdir(f.path("work"))) == ["my note.txt", "my notes.txt"]
        p.send_keys("Escape", "Escape")
        p.wait_text("Enter a drive letter", row=10)
        p.send_keys("Escape")
        f.back_at_menu("z")
        f.quit()


run_tests(globals())
