"""Kelva under faults, in a real terminal with the real archivers: SIGTERM and SIGHUP at
every screen and while an archiver runs (the terminal restored, no list file left), a
resize to 60 x 20 and back in every screen, a directory removed while it is shown, an
unreadable directory (run as an unprivileged user), and a "kvtemp.$$$" that is a
symbolic link or a directory."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from op_flow import Flow  # noqa: E402
from tmux_harness import Pane, run_tests  # noqa: E402

MARK = "\u25c4"
FILES = {"work/a.txt": "alpha\n" * 50, "work/b.txt": "beta\n"}


def list_files(home):
    """Every kvtemp.$$$ below home, any case."""
    found = []
    for dirpath, dirnames, filenames in os.walk(home):
        found += [os.path.join(dirpath, n) for n in dirnames + filenames
                  if n.lower() == "kvtemp.$$$"]
    return found


# Each stage: how to get there from the main menu, and a text that shows it.
def to_menu(f):
    return "Put files into"


def to_drive(f):
    f.choose("z")
    return "Enter a drive letter"


def to_dir_panel(f):
    f.choose("z")
    f.drive_d_directory(0, "D:\\WORK\\*.*")
    return "SUB-DIRECTORIES"


def to_file_panel(f):
    to_dir_panel(f)
    f.to_file_panel("Mark/Unmark")
    return "Mark/Unmark"


def to_zip_options(f):
    f.to_zip_options("A.TXT        ")
    return " Create new zip file      "


def to_name_field(f):
    to_zip_options(f)
    f.create_to_name_field()
    return "Zip file name:"


def to_after_archiver(f):
    to_name_field(f)
    f.pane.type_text("OUT")
    f.pane.send_keys("Enter")
    f.pane.wait_text("Press any key to ZIP...", row=9)
    f.pane.send_keys("Enter")
    f.pane.wait_text("Press any key...", timeout=60)
    return "Press any key..."


STAGES = [to_menu, to_drive, to_dir_panel, to_file_panel, to_zip_options, to_name_field,
          to_after_archiver]


def test_sigterm_and_sighup_at_every_screen():
    for stage in STAGES:
        for sig in (signal.SIGTERM, signal.SIGHUP):
            with Flow(FILES) as f:
                stage(f)
                f.pane.signal(sig)
                code = f.pane.wait_exit()
                assert code != 0, (stage.__name__, sig, code)
                problems = f.pane.terminal_restored()
                assert problems == [], (stage.__name__, sig, problems)
                assert list_files(f.home) == [], (stage.__name__, sig, list_files(f.home))


def test_signal_while_the_archiver_runs():
    big = {"work/a.txt": os.urandom(1 << 20).hex() * 40}  # 80 MB of text: -ex takes a while
    for sig in (signal.SIGTERM, signal.SIGHUP):
        with Flow(big) as f:
            p = f.pane
            to_file_panel(f)
            p.send_keys("Enter")
            p.wait_text("A.TXT        " + MARK)
            p.send_keys("F10")
            p.wait_text(" Create new zip file      ", row=7)
            p.send_keys("Enter")
            p.wait_text(" Normal compression       ", row=8)
            p.send_keys("Up", "Up", "Up", "Enter")  # wraps to Max compression
            p.wait_text("Zip file name:", row=6)
            p.type_text("BIG")
            p.send_keys("Enter")
            p.wait_text("Press any key to ZIP...", row=9)
            p.send_keys("Enter")
            p.wait_for(lambda pane: any("pkzip.exe" in open("/proc/%s/cmdline" % c).read()
                                        for c in os.listdir("/proc") if c.isdigit()
                                        and os.path.exists("/proc/%s/cmdline" % c)),
                       30, "pkzip to run")
            p.signal(sig)
            code = p.wait_exit(timeout=60)
            assert code != 0, code
            assert p.terminal_restored() == [], p.terminal_restored()
            assert list_files(f.home) == [], list_files(f.home)
            # pkzip got the signal too, or finished: no half archive under the name.
            for name in os.listdir(f.path("work")):
                if name.lower() == "big.zip":
                    import zipfile
                    with zipfile.ZipFile(f.path("work", name)) as z:
                        assert z.testzip() is None


def test_resize_to_60x20_and_back_in_every_screen():
    for stage in STAGES:
        with Flow(FILES) as f:
            shown = stage(f)
            f.pane.resize(60, 20)
            if stage is not to_after_archiver:  # the plain terminal, not Kelva's screen
                f.pane.wait_text("80 x 25", row=0)
            f.pane.resize(80, 25)
            if stage is to_after_archiver:
                f.pane.send_keys("Enter")
                shown = "Put files into"
            f.pane.wait_text(shown)
            f.pane.signal(signal.SIGTERM)
            f.pane.wait_exit()
            assert f.pane.terminal_restored() == []


def test_directory_removed_while_shown():
    with Flow({"gone/x.txt": "x", "work/a.txt": "a"}) as f:
        p = f.pane
        f.choose("z")
        f.drive_d_directory(0, "D:\\GONE\\*.*")
        shutil.rmtree(f.path("gone"))
        p.send_keys("Tab")  # the file list still shows X.TXT
        p.send_keys("Enter", "F10")
        p.wait_for(lambda pane: "Create new zip file" in "".join(pane.text())
                   or "Press any key" in "".join(pane.text()), 10, "an answer")
        p.signal(signal.SIGTERM)
        assert p.wait_exit() != 0
        assert p.terminal_restored() == []
        assert not os.path.exists(f.path("gone"))
    with Flow({"gone/sub/": None, "work/a.txt": "a"}) as f:
        p = f.pane
        f.choose("z")
        f.drive_d_directory(0, "D:\\GONE\\*.*")
        p.wait_text("SUB")
        shutil.rmtree(f.path("gone"))
        p.send_keys("Enter")  # into SUB, which no longer exists
        p.send_keys("Escape")
        p.wait_for(lambda pane: "Enter a drive letter" in "".join(pane.text())
                   or "SUB-DIRECTORIES" in "".join(pane.text()), 10, "the browser going on")
        p.signal(signal.SIGTERM)
        assert p.wait_exit() != 0
        assert p.terminal_restored() == []


def test_unreadable_directory_says_so():
    if os.geteuid() != 0 or not shutil.which("setpriv"):
        raise unittest.SkipTest("needs root to run Kelva as an unprivileged user")
    with Flow({"closed/secret.txt": "s", "work/a.txt": "a"}) as f:
        f.pane.close()
        for top in (f.home, f.programs):
            subprocess.run(["chown", "-R", "65534:65534", top], check=True)
        os.chmod(f.path("closed"), 0)
        f.pane = Pane(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                       "./kelva.exe"], cwd=f.programs, env=f.env).start()
        p = f.pane
        p.wait_text("Put files into", row=4)
        f.choose("z")
        p.send_keys("d")
        p.wait_text("D:\\*", row=6, col=3)
        p.send_keys("Enter")
        p.wait_text("CLOSED", row=10)
        p.send_keys("Enter")  # into CLOSED: the notice stands over the path window
        p.wait_text(" This directory cannot be read ")
        text = "\n".join(p.text())
        assert "SECRET" not in text, text
        p.send_keys("Enter")
        p.wait_text("D:\\CLOSED\\*.*", row=6, col=3)
        p.send_keys("Tab")  # no files: the focus stays in the directory panel
        p.send_keys("Escape")
        p.wait_text("D:\\*", row=6, col=3)
        # The pane's program is started as setpriv, which became kelva.exe.
        pid = p.program_pid("kelva.exe")
        with open("/proc/%d/comm" % pid) as comm:
            assert comm.read().strip() == "kelva.exe"
        assert os.stat("/proc/%d" % pid).st_uid == 65534
        os.kill(pid, signal.SIGTERM)
        assert p.wait_exit() != 0
        assert p.terminal_restored() == []


def test_list_file_that_is_a_link_or_a_directory():
    outside = tempfile.mkdtemp(prefix="kelva-faults-target-")
    target = os.path.join(outside, "target.txt")
    try:
        for kind in ("link", "dir"):
            with open(target, "w") as t:
                t.write("keep\n")
            with Flow({"work/a.txt": "a"}) as f:
                place = f.path("work", "kvtemp.$$$")
                if kind == "link":
                    os.symlink(target, place)
                else:
                    os.mkdir(place)
                    with open(os.path.join(place, "inside.txt"), "w") as x:
                        x.write("inside\n")
                p = f.pane
                to_file_panel(f)
                p.send_keys("Enter", "F10")
                p.wait_for(lambda pane: "Create new zip file" in "".join(pane.text())
                           or "Press any key" in "".join(pane.text()), 10, "an answer")
                screen = "\n".join(p.text())
                assert "Create new zip file" not in screen, "went on without a list file"
                p.send_keys("Enter")
                p.wait_text("Put files into", row=4)
                with open(target) as t:
                    assert t.read() == "keep\n", "written through the link"
                if kind == "dir":
                    with open(os.path.join(place, "inside.txt")) as x:
                        assert x.read() == "inside\n"
                f.quit()
    finally:
        shutil.rmtree(outside)


run_tests(globals())
