"""Zip-to-EXE in a real terminal with the real zip2exe.exe: the program it makes, run in
an empty directory, recreates the archive's files."""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from op_flow import Flow, find_ci, make_zip  # noqa: E402
from tmux_harness import run_tests  # noqa: E402

MEMBERS = {"hello.txt": b"hello\n" * 30, "data/table.csv": b"a,b\n1,2\n"}


def test_zip_to_exe_makes_a_program_that_recreates_the_files():
    with Flow({"x/": None}) as f:
        make_zip(f.path("x", "notes.zip"), MEMBERS)
        f.choose("x")
        f.drive_d_directory(0, "D:\\X\\*.zip")
        f.to_file_panel("Select a file")
        f.pick_first("convert")
        f.finish_archiver()
        f.back_at_menu("x")
        program = find_ci(f.path("x"), "notes.exe")
        assert f.leftovers() == []
        f.quit()

        empty = tempfile.mkdtemp(prefix="kelva_sfx_")
        try:
            shutil.copy2(program, os.path.join(empty, "notes.exe"))
            run = subprocess.run(["./notes.exe"], cwd=empty, stdin=subprocess.DEVNULL,
                                 capture_output=True, timeout=60)
            assert run.returncode == 0, run
            for name, content in MEMBERS.items():
                with open(os.path.join(empty, name), "rb") as fh:
                    assert fh.read() == content, name
        finally:
            shutil.rmtree(empty, ignore_errors=True)


if __name__ == "__main__":
    run_tests(globals())
