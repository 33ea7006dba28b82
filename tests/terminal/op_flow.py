"""Helpers of the operation flows (test_op_*.py): Kelva with the real archivers in a
temporary directory, HOME pointed at a temporary tree (drive D:), and the steps every
flow repeats: choose an operation, reach a directory of D:, pick or mark files."""

import os
import shutil
import tempfile
import zipfile

from tmux_harness import Pane, kelva_dir

MENU_ITEMS = {"z": 0, "v": 1, "u": 2, "x": 3}
MENU_COLS = [3, 12, 22, 33, 49]
MENU_TEXTS = [" Zip ", " View ", " Unzip ", " Zip-to-EXE "]
HIGHLIGHT = 0x17  # swap_attr(menu_attr)
MARK = "\u25c4"   # code page 437 0x11, the mark of a file entry


class Flow:
    """One run of Kelva: programs in their own directory, HOME a fresh tree.

    files: {relative path: content (str or bytes)} created under HOME; a path ending in
    "/" makes an empty directory. env: extra environment (NO_COLOR ...). home_holds_kelva:
    put the programs inside HOME, so D: is the current drive at start (a mouse-only flow
    cannot type a drive letter). prefix: programs that start Kelva (["setsid"] runs it in
    a session of its own, so that a closing terminal reaches it only as the end of input).
    shell: start Kelva from an interactive bash with the prompt "$ " (job control, and a
    prompt that shows where the shell goes on after Kelva)."""

    def __init__(self, files=None, env=None, home_holds_kelva=False, prefix=(), shell=False):
        self.home = tempfile.mkdtemp(prefix="kelva_home_")
        for rel, content in (files or {}).items():
            path = os.path.join(self.home, rel)
            if rel.endswith("/") or content is None:
                os.makedirs(path, exist_ok=True)
                continue
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(content.encode() if isinstance(content, str) else content)
        self.programs = kelva_dir(real_archivers=True)
        if home_holds_kelva:
            inside = os.path.join(self.home, "kelva")
            shutil.move(self.programs, inside)
            self.programs = inside
        self.env = {"HOME": self.home}
        self.env.update(env or {})
        self.prefix = list(prefix)
        self.shell = shell
        self.pane = None

    def __enter__(self):
        try:
            if self.shell:
                self.pane = Pane(["bash", "--norc", "--noprofile", "-i"], cwd=self.programs,
                                 env=dict(self.env, PS1="$ ")).start()
                self.pane.wait_text("$ ", row=0)
                self.pane.type_text(" ".join(self.prefix + ["./kelva.exe"]))
                self.pane.send_keys("Enter")
            else:
                self.pane = Pane(self.prefix + ["./kelva.exe"], cwd=self.programs,
                                 env=self.env).start()
            self.pane.wait_text("Put files into", row=4)
        except BaseException:
            self.__exit__(None, None, None)  # a start that fails leaves nothing behind
            raise
        return self

    def __exit__(self, *exc):
        try:
            if self.pane is not None:
                self.pane.close()
        finally:
            shutil.rmtree(self.home, ignore_errors=True)
            shutil.rmtree(self.programs, ignore_errors=True)
        return False

    def path(self, *parts):
        return os.path.join(self.home, *parts)

    # ---- steps -------------------------------------------------------------

    def choose(self, operation):
        """From " Zip " on the menu bar, the operation's item with Right and Enter."""
        self.pane.send_keys(*(["Right"] * MENU_ITEMS[operation]), "Enter")
        self.pane.wait_text("Enter a drive letter", row=10)

    def drive_d_directory(self, index, path_text):
        """Drive D:, then the index-th sub-directory of its root (0-based, in the order
        the panel lists them); waits until the path window shows path_text."""
        self.pane.send_keys("d")
        self.pane.wait_text("D:\\*", row=6, col=3)
        self.pane.send_keys("Enter")
        self.pane.wait_text("SUB-DIRECTORIES", row=9)
        self.pane.send_keys(*(["Down"] * index), "Enter")
        self.pane.wait_text(path_text, row=6, col=3)

    def to_file_panel(self, help_text):
        self.pane.send_keys("Tab")
        self.pane.wait_text(help_text)

    def to_zip_options(self, shown, index=0):
        """A Zip in the index-th directory of D: ("D:\\WORK"): Enter marks the file under
        the bar (shown: its line in the list up to the mark), F10 goes on; waits for the
        option menu."""
        self.choose("z")
        self.drive_d_directory(index, "D:\\WORK\\*.*")
        self.to_file_panel("Mark/Unmark")
        self.pane.send_keys("Enter")
        self.pane.wait_text(shown + MARK)
        self.pane.send_keys("F10")
        self.pane.wait_text(" Create new zip file      ", row=7)

    def create_to_name_field(self):
        """From the option menu: Create, then Normal compression; waits for the name box."""
        self.pane.send_keys("Enter")
        self.pane.wait_text(" Normal compression       ", row=8)
        self.pane.send_keys("Down", "Enter")
        self.pane.wait_text("Zip file name:", row=6)

    def create_and_zip(self, name):
        """From the option menu: Create, Normal compression, the name typed, the final
        prompt answered; the archiver's "Press any key..." answered, back at the menu."""
        self.create_to_name_field()
        self.pane.type_text(name)
        self.pane.send_keys("Enter")
        self.pane.wait_text("Press any key to ZIP...", row=9)
        self.pane.send_keys("Enter")
        self.finish_archiver(expect=name)
        self.back_at_menu("z")

    def pick_first(self, verb):
        """Picking modes: Enter marks the entry under the bar and asks; F10 confirms."""
        self.pane.send_keys("Enter")
        self.pane.wait_text("F10 to %s selected file" % verb)
        self.pane.send_keys("F10")

    def finish_archiver(self, expect=None):
        """The archiver's screen: waits for "Press any key..." (and expect above it),
        answers it, and waits for the menu bar to come back."""
        self.pane.wait_text("Press any key...", timeout=60)
        rows = self.pane.text()
        shown = "\n".join(rows)
        if expect is not None:
            assert expect in shown.split("Press any key...")[0], self.pane.dump()
        self.pane.send_keys("Enter")
        self.pane.wait_gone("Press any key...")
        return rows

    def back_at_menu(self, operation):
        """The menu bar with the operation's item highlighted and its description box."""
        i = MENU_ITEMS[operation]
        self.pane.wait_for(lambda p: p.text()[2][MENU_COLS[i]:].startswith(MENU_TEXTS[i]) and
                           p.cell(2, MENU_COLS[i]).attr() in (HIGHLIGHT, None) and
                           p.text()[3][MENU_COLS[i] - 1] == "\u2554",
                           what="the menu with %r highlighted" % MENU_TEXTS[i])

    def quit(self):
        self.pane.click(2, 50)
        self.pane.wait_text("Quit Kelva?", row=6)
        self.pane.send_keys("y")
        assert self.pane.wait_exit() == 0
        assert self.pane.terminal_restored() == []

    def leftovers(self):
        """Every "kvtemp.$$$" left anywhere under HOME, whatever its case."""
        found = []
        for top, _, names in os.walk(self.home):
            found += [os.path.join(top, n) for n in names if n.lower() == "kvtemp.$$$"]
        return found


def find_ci(directory, name):
    """The entry of directory whose name equals name without regard to case."""
    for entry in os.listdir(directory):
        if entry.lower() == name.lower():
            return os.path.join(directory, entry)
    raise AssertionError("%s not in %s: %r" % (name, directory, os.listdir(directory)))


def archive_contents(path):
    """{member name: bytes} of a ZIP archive, directories left out."""
    with zipfile.ZipFile(path) as z:
        return {i.filename: z.read(i) for i in z.infolist() if not i.is_dir()}


def make_zip(path, members, date_time=None):
    """A ZIP archive written by Python's zipfile: {name: content}; a name ending in "/"
    is a directory member. date_time: the members' time stamp (default: now)."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, content in members.items():
            if date_time is not None or name.endswith("/"):
                info = zipfile.ZipInfo(name, date_time or (2026, 1, 1, 0, 0, 0))
                info.compress_type = zipfile.ZIP_DEFLATED
                z.writestr(info, b"" if name.endswith("/") else content)
            else:
                z.writestr(name, content)
