"""Real-terminal test harness: one program in a detached tmux pane.

Starts a program in its own tmux server at 80 x 25 (UTF-8 locale, TERM=tmux-256color) in
a given directory with a given environment, types keys, clicks the mouse in the encoding
the program asked the terminal for, reads the pane's characters and colours, waits for
what is expected instead of sleeping, and after the program ends gives its exit code and
the state it left the terminal in. Python 3 standard library only.

    from tmux_harness import Pane, run_tests, kelva_dir

    with Pane(["./kelva.exe"], cwd=some_dir) as pane:
        pane.wait_text("Kelva", row=0)
        pane.send_keys("Right")
        pane.click(2, 50)
        pane.wait_text("Quit Kelva?", row=6)
        pane.send_keys("y")
        assert pane.wait_exit() == 0
        assert pane.terminal_restored() == []

See docs/testing.md for the whole interface.
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import traceback
import unittest

DEFAULT_TIMEOUT = 10.0
POLL_INTERVAL = 0.02
# Kelva drops a press that arrives within this many seconds of a click that replaced the
# list under the pointer: the second half of a double-click (src/screen/input_poll.cpp).
DOUBLE_CLICK_INTERVAL = 0.5

# Curses colour order (red first) to the text screen's (blue first) and back.
_CURSES_TO_CGA = [0, 4, 2, 6, 1, 5, 3, 7]

_CONFIG = """\
set -g default-terminal tmux-256color
set -g default-size 80x25
set -g history-limit 0
set -g remain-on-exit off
set -g status off
set -g escape-time 0
"""


class HarnessError(AssertionError):
    """A wait timed out or the pane did something unexpected; carries the screen."""


class Cell:
    """One character cell of the pane: the character and its rendition.

    fg and bg are colour numbers (0-255) or None for the terminal's default colour.
    """

    __slots__ = ("ch", "fg", "bg", "bold", "dim", "underline", "blink", "reverse")

    def __init__(self, ch=" ", fg=None, bg=None, bold=False, dim=False, underline=False,
                 blink=False, reverse=False):
        self.ch = ch
        self.fg = fg
        self.bg = bg
        self.bold = bold
        self.dim = dim
        self.underline = underline
        self.blink = blink
        self.reverse = reverse

    def attr(self):
        """The text-screen attribute byte this cell shows (colour screens), or None when
        a colour is the terminal's default or outside the 16 colours."""
        fg, bg = self.fg, self.bg
        if fg is None or bg is None or fg > 15 or bg > 7:
            return None
        value = _CURSES_TO_CGA[fg & 7] | (8 if fg >= 8 or self.bold else 0)
        value |= _CURSES_TO_CGA[bg] << 4
        if self.blink:
            value |= 0x80
        return value

    def __repr__(self):
        return "Cell(%r, fg=%r, bg=%r%s%s%s%s)" % (
            self.ch, self.fg, self.bg, ", bold" if self.bold else "",
            ", reverse" if self.reverse else "", ", blink" if self.blink else "",
            ", underline" if self.underline else "")


def _parse_sgr(params, cell):
    """Applies one SGR parameter list to the template cell."""
    codes = [int(p) if p else 0 for p in params.split(";")] if params else [0]
    i = 0
    while i < len(codes):
        c = codes[i]
        if c == 0:
            cell.fg = cell.bg = None
            cell.bold = cell.dim = cell.underline = cell.blink = cell.reverse = False
        elif c == 1:
            cell.bold = True
        elif c == 2:
            cell.dim = True
        elif c == 4:
            cell.underline = True
        elif c in (5, 6):
            cell.blink = True
        elif c == 7:
            cell.reverse = True
        elif c == 22:
            cell.bold = cell.dim = False
        elif c == 24:
            cell.underline = False
        elif c == 25:
            cell.blink = False
        elif c == 27:
            cell.reverse = False
        elif 30 <= c <= 37:
            cell.fg = c - 30
        elif c == 39:
            cell.fg = None
        elif 40 <= c <= 47:
            cell.bg = c - 40
        elif c == 49:
            cell.bg = None
        elif 90 <= c <= 97:
            cell.fg = c - 90 + 8
        elif 100 <= c <= 107:
            cell.bg = c - 100 + 8
        elif c in (38, 48) and i + 1 < len(codes):
            if codes[i + 1] == 5 and i + 2 < len(codes):
                value = codes[i + 2]
                i += 2
            elif codes[i + 1] == 2 and i + 4 < len(codes):
                value = None  # direct colour: not one of ours
                i += 4
            else:
                value = None
                i += 1
            if c == 38:
                cell.fg = value
            else:
                cell.bg = value
        i += 1


_ESCAPE = re.compile(r"\x1b\[([0-9;]*)m|\x1b\][^\x07]*\x07|\x1b[()][0-9A-Za-z]|\x1b.")


def parse_capture(text, width):
    """Turns `capture-pane -p -e -N` output into rows of Cell."""
    rows = []
    template = Cell()  # the rendition carries on from one line to the next
    for line in text.split("\n"):
        row = []
        pos = 0
        for m in _ESCAPE.finditer(line):
            for ch in line[pos:m.start()]:
                row.append(Cell(ch, template.fg, template.bg, template.bold, template.dim,
                                template.underline, template.blink, template.reverse))
            if m.group(0).endswith("m") and m.group(0).startswith("\x1b["):
                _parse_sgr(m.group(1), template)
            pos = m.end()
        for ch in line[pos:]:
            row.append(Cell(ch, template.fg, template.bg, template.bold, template.dim,
                            template.underline, template.blink, template.reverse))
        while len(row) < width:
            row.append(Cell())
        rows.append(row[:width])
    return rows


class Pane:
    """A program running in a detached tmux pane of its own tmux server.

    argv: the program and its arguments (run without a shell of the program's own).
    cwd: the directory it starts in. env: extra environment variables (added to a
    clean environment holding PATH, HOME, LANG/LC_ALL=C.UTF-8 and TERM=tmux-256color;
    a value of None removes a variable). width, height: the pane size.
    """

    def __init__(self, argv, cwd=None, env=None, width=80, height=25):
        self.argv = list(argv)
        self.cwd = cwd or os.getcwd()
        self.width = width
        self.height = height
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": os.environ.get("HOME", "/root"),
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "TERM": "tmux-256color",
        }
        if SANITIZER_LOG_DIR:  # a sanitized build: reports go to files run_tests reads
            os.makedirs(SANITIZER_LOG_DIR, exist_ok=True)
            self.env["ASAN_OPTIONS"] = "detect_leaks=1:log_path=%s/asan" % SANITIZER_LOG_DIR
            self.env["UBSAN_OPTIONS"] = ("print_stacktrace=1:log_path=%s/ubsan"
                                         % SANITIZER_LOG_DIR)
        for key, value in (env or {}).items():
            if value is None:
                self.env.pop(key, None)
            else:
                self.env[key] = value
        self.workdir = tempfile.mkdtemp(prefix="kelva_tmux_")
        self.socket = os.path.join(self.workdir, "tmux.sock")
        self.status_file = os.path.join(self.workdir, "status")
        self.stty_file = os.path.join(self.workdir, "stty")
        self.config = os.path.join(self.workdir, "tmux.conf")
        self.started = False
        self.last_press = 0.0     # when the last mouse press was sent
        self.last_wait_end = 0.0  # when the last wait saw what it waited for

    # ---- life cycle --------------------------------------------------------

    def tmux(self, *args, check=True):
        """Runs one tmux command against this pane's server; returns its stdout."""
        env = dict(os.environ)
        env["LC_ALL"] = "C.UTF-8"
        env.pop("TMUX", None)
        result = subprocess.run(["tmux", "-S", self.socket, "-f", self.config] + list(args),
                                capture_output=True, text=True, env=env)
        if check and result.returncode != 0:
            raise HarnessError("tmux %s failed: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def start(self):
        with open(self.config, "w") as f:
            f.write(_CONFIG)
        # After the program ends, the pane records its exit code and the terminal
        # modes it left behind, then stays so the screen can still be read.
        program = " ".join(shlex.quote(a) for a in self.argv)
        # The wrapper shell catches SIGINT (a handler, not "ignore", so the program
        # starts with the default) and so outlives a Ctrl-C that ends the program.
        script = ("trap : INT; %s; echo $? > %s; stty -a > %s 2>&1; exec sleep 100000" %
                  (program, shlex.quote(self.status_file), shlex.quote(self.stty_file)))
        command = "env -i %s /bin/sh -c %s" % (
            " ".join(shlex.quote("%s=%s" % kv) for kv in self.env.items()), shlex.quote(script))
        self.tmux("new-session", "-d", "-s", "kelva", "-x", str(self.width), "-y",
                  str(self.height), "-c", self.cwd, command)
        self.started = True
        return self

    def close(self):
        if self.started:
            self.tmux("kill-server", check=False)
            self.started = False
        shutil.rmtree(self.workdir, ignore_errors=True)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.close()
        return False

    # ---- input -------------------------------------------------------------

    def send_keys(self, *keys):
        """tmux key names, one key each: "Right", "Enter", "Escape", "F10", "y", "C-c"."""
        for key in keys:
            self.tmux("send-keys", "-t", "kelva", key)

    def type_text(self, text):
        """Types text literally, character by character as the terminal sends it."""
        self.tmux("send-keys", "-t", "kelva", "-l", text)

    def send_bytes(self, data):
        """Sends raw bytes (str) to the program as typed input."""
        self.tmux("send-keys", "-t", "kelva", "-l", data)

    def query(self, fmt):
        """A tmux format evaluated for the pane: "#{mouse_sgr_flag}", "#{alternate_on}"."""
        return self.tmux("display-message", "-p", "-t", "kelva", fmt).strip()

    def mouse_sgr(self):
        """True when the program asked for SGR mouse reports (else X10 is sent)."""
        return self.query("#{mouse_sgr_flag}") == "1"

    def mouse_on(self):
        """True when the program asked for any mouse reports."""
        return self.query("#{mouse_any_flag}") == "1" or \
            self.query("#{mouse_standard_flag}") == "1"

    def _mouse_report(self, button, row, col, release):
        if self.mouse_sgr():
            return "\x1b[<%d;%d;%d%s" % (button, col + 1, row + 1, "m" if release else "M")
        b = 3 if release else button
        return "\x1b[M" + chr(32 + b) + chr(33 + col) + chr(33 + row)

    def press(self, row, col, button=0):
        """Presses a mouse button on a 0-based screen cell (0 left, 1 middle, 2 right,
        in the terminal's numbering)."""
        self.last_press = time.monotonic()
        self.send_bytes(self._mouse_report(button, row, col, False))

    def release(self, row, col, button=0):
        self.send_bytes(self._mouse_report(button, row, col, True))

    def click(self, row, col, button=0):
        """Press and release on one cell."""
        self.press(row, col, button)
        self.release(row, col, button)

    def double_click(self, row, col, button=0):
        """Two clicks on one cell sent as one piece of input, as a quick double-click reaches
        a program that was busy: it reads both presses at once."""
        self.last_press = time.monotonic()
        click = (self._mouse_report(button, row, col, False) +
                 self._mouse_report(button, row, col, True))
        self.send_bytes(click * 2)

    def resize(self, width, height):
        self.tmux("resize-window", "-t", "kelva", "-x", str(width), "-y", str(height))
        self.width, self.height = width, height

    def signal(self, signum):
        """Sends a signal to the program (the pane's foreground process)."""
        pid = self.program_pid()
        if pid is None:
            raise HarnessError("no program running in the pane")
        os.kill(pid, signum)

    def program_pid(self, name=None):
        """The pid of the pane's program: the wrapper shell's child named name (default:
        the name of argv[0]; give it when argv[0] executes another program), or None."""
        shell = self.query("#{pane_pid}")
        children = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % entry) as f:
                    if f.read().rsplit(")", 1)[1].split()[1] == shell:
                        children.append(entry)
            except (OSError, IndexError):
                pass
        name = name or os.path.basename(self.argv[0])
        for pid in children:
            try:
                with open("/proc/%s/comm" % pid) as f:
                    if f.read().strip() == name[:15]:
                        return int(pid)
            except OSError:
                pass
        return None

    # ---- output ------------------------------------------------------------

    def text(self):
        """The pane's rows as text (each exactly width characters)."""
        out = self.tmux("capture-pane", "-p", "-N", "-t", "kelva")
        rows = out.split("\n")[: self.height]
        return [(r + " " * self.width)[: self.width] for r in rows] + \
            [" " * self.width] * (self.height - len(rows))

    def row(self, r):
        return self.text()[r]

    def cells(self):
        """The pane's cells with colours and attributes: a list of rows of Cell."""
        out = self.tmux("capture-pane", "-p", "-e", "-N", "-t", "kelva")
        rows = parse_capture(out, self.width)[: self.height]
        while len(rows) < self.height:
            rows.append([Cell() for _ in range(self.width)])
        return rows

    def cell(self, row, col):
        return self.cells()[row][col]

    def attr(self, row, col):
        """The text-screen attribute byte shown at a cell (see Cell.attr)."""
        return self.cell(row, col).attr()

    def dump(self):
        return "\n".join("%2d|%s|" % (i, r) for i, r in enumerate(self.text()))

    # ---- waiting -----------------------------------------------------------

    def wait_for(self, predicate, timeout=DEFAULT_TIMEOUT, what="condition"):
        """Polls predicate(pane) until it is true; raises HarnessError with the screen
        after timeout seconds."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                if predicate(self):
                    self.last_wait_end = time.monotonic()
                    return
            except HarnessError:
                raise
            except Exception:  # the screen may be half drawn: look again
                pass
            if time.monotonic() > deadline:
                raise HarnessError("timed out waiting for %s; screen:\n%s" % (what, self.dump()))
            time.sleep(POLL_INTERVAL)

    def wait_text(self, text, row=None, col=None, timeout=DEFAULT_TIMEOUT):
        """Waits until text is on the screen: anywhere, on a row, or from (row, col)."""
        def found(pane):
            rows = pane.text()
            if row is None:
                return any(text in r for r in rows)
            if col is None:
                return text in rows[row]
            return rows[row][col:col + len(text)] == text
        self.wait_for(found, timeout, "%r at row %s col %s" % (text, row, col))

    def wait_gone(self, text, row=None, timeout=DEFAULT_TIMEOUT):
        """Waits until text is no longer on the screen (or on a row)."""
        def gone(pane):
            rows = pane.text()
            return text not in (rows[row] if row is not None else "\n".join(rows))
        self.wait_for(gone, timeout, "%r to go" % text)

    def wait_attr(self, row, col, attr, timeout=DEFAULT_TIMEOUT):
        """Waits until a cell shows the given text-screen attribute byte."""
        self.wait_for(lambda p: p.attr(row, col) == attr, timeout,
                      "attribute 0x%02X at %d,%d" % (attr, row, col))

    def wait_past_double_click(self, timeout=DEFAULT_TIMEOUT):
        """Waits until a press sent next is a click of its own, not the second half of a
        double-click: until DOUBLE_CLICK_INTERVAL (and a little) has passed since the last
        press was sent or, when later, since the last wait ended. Call it after the wait that
        saw the effect of the click that replaced the list, which ended after that press
        arrived. The one wait on the clock: the interval is what the program measures."""
        since = max(self.last_press, self.last_wait_end)
        self.wait_for(lambda p: time.monotonic() - since > DOUBLE_CLICK_INTERVAL + 0.05,
                      timeout, "the double-click interval to pass")

    def exited(self):
        return os.path.exists(self.status_file) and os.path.getsize(self.status_file) > 0

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        """Waits for the program to end; returns its exit code (128+n for signal n)."""
        self.wait_for(lambda p: p.exited() and os.path.exists(p.stty_file) and
                      os.path.getsize(p.stty_file) > 0, timeout, "the program to end")
        with open(self.status_file) as f:
            return int(f.read().strip())

    def terminal_restored(self):
        """After wait_exit: what the program left wrong in the terminal, as a list of
        problems (empty when the terminal is as it should be): the alternate screen
        left, mouse reports off, cursor shown, echo and line editing on."""
        problems = []
        if self.query("#{alternate_on}") != "0":
            problems.append("still on the alternate screen")
        if self.mouse_on():
            problems.append("mouse reports still on")
        if self.query("#{cursor_flag}") != "1":
            problems.append("cursor hidden")
        with open(self.stty_file) as f:
            modes = f.read().split()
        for mode in ("echo", "icanon", "isig", "icrnl", "opost"):
            if mode not in modes:
                problems.append("terminal mode %s off" % mode)
        return problems


# ---- helpers for the test scripts -------------------------------------------

def bin_dir():
    """The directory holding kelva.exe and the archivers (KELVA_BIN_DIR)."""
    path = os.environ.get("KELVA_BIN_DIR")
    if not path:
        here = os.path.dirname(os.path.abspath(__file__))
        path = os.path.join(here, "..", "..", "build", "bin")
    return os.path.abspath(path)


def kelva_dir(real_archivers=False, programs=("kelva.exe",)):
    """A fresh temporary directory holding a copy of kelva.exe and the three archivers:
    the real ones when real_archivers, otherwise empty placeholder files with their
    names. Returns its path; the caller removes it (shutil.rmtree)."""
    # Eight characters from [a-z0-9_] are their own 8.3 name. A longer name is reached
    # through an alias (KELVA_~3) that shifts whenever a similar name comes or goes in
    # the shared temporary directory, and kelva.exe runs the archivers by the DOS form of
    # this directory: a run beside other tests could then miss them.
    d = tempfile.mkdtemp(prefix="")
    for name in programs:
        shutil.copy2(os.path.join(bin_dir(), name), os.path.join(d, name))
    for name in ("pkzip.exe", "pkunzip.exe", "zip2exe.exe"):
        source = os.path.join(bin_dir(), name)
        if real_archivers:
            shutil.copy2(source, os.path.join(d, name))
        else:
            open(os.path.join(d, name), "w").close()
    return d


# Set by ctest in a sanitized build (KELVA_SANITIZE): where the programs in a pane write
# their AddressSanitizer and UBSan reports. A report written during a test fails it.
SANITIZER_LOG_DIR = os.environ.get("KELVA_SANITIZER_LOG_DIR")


def sanitizer_reports():
    """The sanitizer report files written so far (none without a sanitized build)."""
    if not SANITIZER_LOG_DIR or not os.path.isdir(SANITIZER_LOG_DIR):
        return set()
    return {os.path.join(SANITIZER_LOG_DIR, n) for n in os.listdir(SANITIZER_LOG_DIR)}


def run_tests(namespace):
    """Runs every function named test_* of a module (in source order), prints each
    failure with its traceback (a sanitizer report written during a test fails it) and
    the line "N passed, M failed, K skipped", and exits 1
    when any failed, 77 (the tests' SKIP_RETURN_CODE) when none failed but a test raised
    unittest.SkipTest, else 0."""
    tests = [(name, fn) for name, fn in namespace.items()
             if name.startswith("test_") and callable(fn)]
    tests.sort(key=lambda item: item[1].__code__.co_firstlineno)
    passed = failed = skipped = 0
    for name, fn in tests:
        start = time.monotonic()
        before = sanitizer_reports()
        try:
            fn()
            for report in sorted(sanitizer_reports() - before):
                with open(report, errors="replace") as f:
                    raise AssertionError("sanitizer report %s:\n%s" % (report, f.read()))
        except unittest.SkipTest as e:
            skipped += 1
            print("skip %s: %s" % (name, e))
        except Exception:
            failed += 1
            print("FAIL %s (%.1fs)" % (name, time.monotonic() - start))
            traceback.print_exc()
        else:
            passed += 1
            print("ok   %s (%.1fs)" % (name, time.monotonic() - start))
        sys.stdout.flush()
    print("%d passed, %d failed, %d skipped" % (passed, failed, skipped))
    sys.exit(1 if failed or not tests else 77 if skipped else 0)
