"""An installed Kelva: the tree `cmake --install` (or the Debian package) makes, used as a
user on the search path would use it.

    KELVA_INSTALL_PREFIX=/some/root/usr python3 test_installed.py   # a tree made already
    KELVA_BUILD_DIR=build python3 test_installed.py                 # installs build/ first

Checks the layout (programs side by side in lib/kelva, the commands in bin, the manual
pages), `kelva` started from the user's own directory in tmux at 80 x 25 (the main menu,
that directory as the current drive, a whole Zip there with the installed pkzip, Quit),
and pkzip, pkunzip and zip2exe from PATH."""

import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "terminal"))
from op_flow import Flow, MARK, archive_contents, find_ci  # noqa: E402
from tmux_harness import Pane, run_tests  # noqa: E402

PROGRAMS = ("kelva.exe", "pkzip.exe", "pkunzip.exe", "zip2exe.exe")
COMMANDS = ("pkzip", "pkunzip", "zip2exe")
MAN_PAGES = ("kelva", "pkzip", "pkunzip", "zip2exe")


def make_prefix():
    """The prefix under test: KELVA_INSTALL_PREFIX, or a fresh `cmake --install` of
    KELVA_BUILD_DIR into a temporary directory (removed at exit)."""
    given = os.environ.get("KELVA_INSTALL_PREFIX")
    if given:
        return os.path.abspath(given), None
    build = os.environ.get("KELVA_BUILD_DIR")
    if not build:
        sys.exit("set KELVA_INSTALL_PREFIX or KELVA_BUILD_DIR")
    # An 8-character name (lower-case letters, digits, '_') is its own 8.3 name. A longer
    # one would be reached through an alias like KELVA_~2, which changes whenever
    # someone adds or removes a similar name in the temporary directory, and kelva.exe
    # finds its archivers again by the DOS form of its start directory.
    top = tempfile.mkdtemp(prefix="")
    prefix = os.path.join(top, "usr")
    subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                   stdout=subprocess.DEVNULL)
    return prefix, top


PREFIX, CREATED = make_prefix()
BIN = os.path.join(PREFIX, "bin")


def user_env(home):
    """What a user's shell gives the programs: the installed bin first on PATH."""
    env = dict(os.environ)
    env.update({"PATH": BIN + ":/usr/bin:/bin", "HOME": home, "LC_ALL": "C.UTF-8"})
    return env


def run(argv, cwd, home, **kw):
    return subprocess.run(argv, cwd=cwd, env=user_env(home), capture_output=True,
                          stdin=subprocess.DEVNULL, timeout=60, **kw)


def doubled_words(rendered):
    """Places in a rendered manual page where two words come twice in a row ("Press any
    key any key"): the mark of a tag whose text runs into its description."""
    text = re.sub("[\u2010-]\n\\s*", "", rendered)  # words hyphenated at a line's end
    words = re.findall(r"[a-z0-9][a-z0-9']*", text.lower())
    return [" ".join(words[max(0, i - 2):i + 6]) for i in range(len(words) - 3)
            if words[i:i + 2] == words[i + 2:i + 4] and words[i].isalpha()
            and words[i + 1].isalpha()]


def test_layout_programs_commands_and_manual_pages():
    programs = os.path.join(PREFIX, "lib", "kelva")
    for name in PROGRAMS:
        path = os.path.join(programs, name)
        assert os.path.isfile(path) and os.access(path, os.X_OK), path
    launcher = os.path.join(BIN, "kelva")
    assert os.path.isfile(launcher) and not os.path.islink(launcher)
    for name in COMMANDS:
        link = os.path.join(BIN, name)
        assert os.path.islink(link), link
        assert os.readlink(link) == "../lib/kelva/%s.exe" % name, os.readlink(link)
        assert os.path.realpath(link) == os.path.realpath(os.path.join(programs, name + ".exe"))
    docs = os.path.join(PREFIX, "share", "doc", "kelva")
    with open(os.path.join(docs, "copyright")) as f:
        assert f.readline().startswith("Format: https://www.debian.org/doc/packaging-manuals/")
    with gzip.open(os.path.join(docs, "changelog.gz"), "rt") as f:
        assert f.readline().startswith("kelva (1.0.0) ")
    for page in MAN_PAGES:
        path = os.path.join(PREFIX, "share", "man", "man1", page + ".1.gz")
        with gzip.open(path, "rt") as f:
            assert f.read().startswith(".\\\" Manual page for %s" % page), path
        # Rendered as man shows it: no groff warnings, the NAME line of the page.
        shown = subprocess.run(["man", "--warnings", "-l", path], capture_output=True,
                               text=True, env={"PATH": "/usr/bin:/bin", "MANWIDTH": "80",
                                               "LC_ALL": "C.UTF-8"}, check=True)
        assert shown.stderr == "", shown.stderr
        assert doubled_words(shown.stdout) == [], (page, doubled_words(shown.stdout))
        assert ("%s \u2010 " % page) in shown.stdout or ("%s - " % page) in shown.stdout, \
            shown.stdout[:300]


def test_kelva_command_answers_help_version_and_refuses_arguments():
    home = tempfile.mkdtemp(prefix="kelva_home_")
    try:
        version = run(["kelva", "--version"], home, home, text=True)
        assert (version.returncode, version.stdout) == (0, "kelva 1.0.0\n")
        helped = run(["kelva", "--help"], home, home, text=True)
        assert helped.returncode == 0 and helped.stdout.startswith("Usage: kelva\n")
        wrong = run(["kelva", "somefile"], home, home, text=True)
        assert wrong.returncode == 2 and "no arguments" in wrong.stderr
        # Through a symbolic link elsewhere, kelva.exe still starts in its own directory:
        # it passes the start-up check and stops only for want of a terminal, with its
        # exit code 1 passed on by the command.
        os.symlink(os.path.join(BIN, "kelva"), os.path.join(home, "kelva"))
        linked = run([os.path.join(home, "kelva")], home, home, text=True)
        assert linked.returncode == 1, (linked.returncode, linked.stderr)
        assert "Kelva needs a terminal to run in." in linked.stdout, linked.stdout
    finally:
        shutil.rmtree(home, ignore_errors=True)


class InstalledFlow(Flow):
    """A Flow with the installed `kelva` command started from HOME/start_dir."""

    def __init__(self, files, start_dir):
        self.home = tempfile.mkdtemp(prefix="kelva_home_")
        for rel, content in files.items():
            path = os.path.join(self.home, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(content)
        self.start_dir = os.path.join(self.home, start_dir)
        self.pane = None

    def __enter__(self):
        try:
            self.pane = Pane(["kelva"], cwd=self.start_dir,
                             env={"HOME": self.home, "PATH": BIN + ":/usr/bin:/bin"}).start()
            self.pane.wait_text("Put files into", row=4)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        try:
            if self.pane is not None:
                self.pane.close()
        finally:
            shutil.rmtree(self.home, ignore_errors=True)
        return False


def launch_letter():
    """The letter the launch folder gets: the first after the mount points the drive
    table maps (directly under /media, /media/<user>, /run/media/<user>, /mnt)."""
    import pwd
    user = pwd.getpwuid(os.geteuid()).pw_name
    parents = {"/media", "/mnt", "/media/" + user, "/run/media/" + user}
    mounts = set()
    with open("/proc/self/mounts") as f:
        for line in f:
            where = line.split()[1].encode().decode("unicode_escape")
            if os.path.dirname(where) in parents and os.path.isdir(where):
                mounts.add(where)
    return chr(ord("E") + len(mounts))


def test_kelva_opens_in_the_launch_folder_and_zips_there_with_the_installed_pkzip():
    text = "notes line\n" * 50
    letter = launch_letter()
    with InstalledFlow({"projects/garden/notes.txt": text, "projects/garden/beds/plan.txt": "p",
                        "projects/other.txt": "o"}, "projects/garden") as f:
        p = f.pane
        assert "Kelva" in p.row(0) and " Zip " in p.row(2) and " Quit " in p.row(2)
        f.choose("z")
        # The launcher handed over the folder it was started in: a drive of its own, the
        # current one, whose root is that folder.
        p.wait_text(letter + ":\\*", row=6, col=3)
        p.send_keys("Enter")
        p.wait_text(letter + ":\\*.*", row=6, col=3)
        p.wait_text("BEDS")
        p.wait_text("NOTES.TXT")
        assert "OTHER.TXT" not in "\n".join(p.text())
        f.to_file_panel("Mark/Unmark")
        p.send_keys("Enter")
        p.wait_text("NOTES.TXT    " + MARK, row=5)
        p.send_keys("F10")
        p.wait_text(" Create new zip file      ", row=7)
        p.send_keys("Enter")
        p.wait_text(" Normal compression       ", row=8)
        p.send_keys("Enter")
        p.wait_text("Zip file name:", row=6)
        p.type_text("MINE")
        p.send_keys("Enter")
        p.wait_text("Press any key to ZIP...", row=9)
        p.send_keys("Enter")
        # pkzip.exe still comes from the program's directory, and runs in the folder.
        f.finish_archiver(expect="MINE")
        f.back_at_menu("z")
        archive = find_ci(f.path("projects", "garden"), "mine.zip")
        assert archive_contents(archive) == {"notes.txt": text.encode()}
        assert f.leftovers() == []
        # The next operation starts in the launch folder's drive again.
        p.send_keys("Enter")
        p.wait_text(letter + ":\\*", row=6, col=3)
        p.send_keys("Escape")
        p.wait_gone("Enter a drive letter")
        # Quit from the keyboard: Left to Quit, Enter, Y.
        p.send_keys("Left", "Enter")
        p.wait_text("Quit Kelva?", row=6)
        p.send_keys("y")
        assert p.wait_exit() == 0
        assert p.terminal_restored() == []


def test_kelva_started_in_home_offers_d():
    # A launch folder that is a drive's root adds no drive: that drive is current.
    with InstalledFlow({"notes.txt": "n"}, "") as f:
        f.choose("z")
        f.pane.wait_text("D:\\*", row=6, col=3)
        f.pane.send_keys("Enter")
        f.pane.wait_text("D:\\*.*", row=6, col=3)
        f.pane.wait_text("NOTES.TXT")


def test_kelva_started_in_a_deleted_folder_says_so_before_the_menu():
    home = tempfile.mkdtemp(prefix="kelva_home_")
    gone = os.path.join(home, "gone")
    os.mkdir(gone)
    try:
        with Pane(["sh", "-c", 'rmdir "$PWD" && exec kelva'], cwd=gone,
                  env={"HOME": home, "PATH": BIN + ":/usr/bin:/bin"}) as p:
            p.wait_text(" cannot be used: it is gone or its path is too long.", row=7, col=8)
            p.wait_text("Press any key...", row=9, col=11)
            p.send_keys("Enter")
            p.wait_text("Put files into", row=4)
            p.send_keys("Left", "Enter")
            p.wait_text("Quit Kelva?", row=6)
            p.send_keys("y")
            assert p.wait_exit() == 0
    finally:
        shutil.rmtree(home, ignore_errors=True)


def test_archivers_from_the_path_round_trip_and_self_extract():
    home = tempfile.mkdtemp(prefix="kelva_home_")
    try:
        src = os.path.join(home, "src")
        out = os.path.join(home, "out")
        sfx = os.path.join(home, "sfx")
        for d in (src, out, sfx):
            os.mkdir(d)
        data = {"a.txt": b"alpha\n" * 300, "sub/b.bin": bytes(range(256)) * 40}
        for rel, content in data.items():
            os.makedirs(os.path.dirname(os.path.join(src, rel)), exist_ok=True)
            with open(os.path.join(src, rel), "wb") as f:
                f.write(content)

        zipped = run(["pkzip", "-rp", "round"], src, home)
        assert zipped.returncode == 0, zipped.stderr
        archive = os.path.join(src, "round.zip")
        assert archive_contents(archive) == data

        unzipped = run(["pkunzip", "-d", archive], out, home)
        assert unzipped.returncode == 0, unzipped.stderr
        for rel, content in data.items():
            with open(os.path.join(out, rel), "rb") as f:
                assert f.read() == content, rel

        made = run(["zip2exe", "round"], src, home)
        assert made.returncode == 0, made.stderr
        program = os.path.join(src, "round.exe")
        extracted = run([program], sfx, home)
        assert extracted.returncode == 0, extracted.stderr
        with open(os.path.join(sfx, "sub", "b.bin"), "rb") as f:
            assert f.read() == data["sub/b.bin"]
    finally:
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    try:
        run_tests(globals())
    finally:
        if CREATED:
            shutil.rmtree(CREATED, ignore_errors=True)
