"""The list file "kvtemp.$$$" in a real terminal with the real archivers: a file of that
name that was already in the directory is the user's and survives every operation (Zip
says so and runs nothing); the file Kelva created goes on every way out: Ctrl-C in the
option menus or the name box, and a terminal that goes away while a menu is up."""

import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from op_flow import Flow, make_zip  # noqa: E402
from tmux_harness import run_tests  # noqa: E402


FILES = {"work/a.txt": "alpha\n", "work/kvtemp.$$$": "mine\n"}


def list_files(home):
    """Every kvtemp.$$$ below home, any case."""
    return [os.path.join(top, n) for top, dirs, names in os.walk(home)
            for n in dirs + names if n.lower() == "kvtemp.$$$"]


def to_zip_options(f):
    f.to_zip_options("A.TXT        ")


def to_name_field(f):
    to_zip_options(f)
    f.create_to_name_field()


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def test_the_users_own_kvtemp_file_survives_view_and_zip():
    with Flow(FILES) as f:
        p = f.pane
        make_zip(f.path("work", "notes.zip"), {"n.txt": "n"})
        f.choose("v")
        f.drive_d_directory(0, "D:\\WORK\\*.zip")
        f.to_file_panel("Select a file")
        f.pick_first("view")
        f.finish_archiver(expect="n.txt")
        f.back_at_menu("v")
        assert open(f.path("work", "kvtemp.$$$")).read() == "mine\n"

        p.send_keys("Left")  # Zip
        f.pane.send_keys("Enter")
        p.wait_text("Enter a drive letter", row=10)
        f.drive_d_directory(0, "D:\\WORK\\*.*")
        f.to_file_panel("Mark/Unmark")
        p.send_keys("Enter", "F10")
        p.wait_text("KVTEMP.$$$ is already here")
        p.send_keys("Enter")
        f.back_at_menu("z")
        assert open(f.path("work", "kvtemp.$$$")).read() == "mine\n"
        assert sorted(os.listdir(f.path("work"))) == ["a.txt", "kvtemp.$$$", "notes.zip"]
        f.quit()


def test_ctrl_c_in_the_options_and_the_name_box_leaves_no_list_file():
    for stage in (to_zip_options, to_name_field):
        with Flow({"work/a.txt": "a"}) as f:
            stage(f)
            assert len(list_files(f.home)) == 1
            f.pane.send_keys("C-c")
            assert f.pane.wait_exit() == 128 + signal.SIGINT
            assert f.pane.terminal_restored() == [], stage.__name__
            assert list_files(f.home) == [], stage.__name__


def kelva_pid(programs):
    """The kelva.exe started from the directory programs."""
    for entry in os.listdir("/proc"):
        try:
            if (entry.isdigit() and open("/proc/%s/comm" % entry).read().strip() == "kelva.exe"
                    and os.readlink("/proc/%s/exe" % entry) == os.path.join(programs,
                                                                            "kelva.exe")):
                return int(entry)
        except OSError:
            pass
    raise AssertionError("kelva.exe is not running")


def test_a_terminal_that_goes_away_leaves_no_list_file():
    # Kelva in a session of its own: the closing terminal sends it no SIGHUP, so it learns
    # of it only from the end of its input (an ssh connection that drops, a window closed
    # under a program started with setsid).
    for stage in (to_zip_options, to_name_field):
        with Flow({"work/a.txt": "a"}, prefix=["setsid"]) as f:
            stage(f)
            assert len(list_files(f.home)) == 1
            pid = kelva_pid(os.path.realpath(f.programs))
            f.pane.tmux("kill-server")  # the window closes: the terminal is gone
            f.pane.started = False
            deadline = time.monotonic() + 10
            while alive(pid) and time.monotonic() < deadline:
                time.sleep(0.02)
            assert not alive(pid), "Kelva still runs"
            assert list_files(f.home) == [], stage.__name__


run_tests(globals())
