#!/usr/bin/env python3
"""The hostile archives of fixtures/ (made by make_hostile.py) through pkunzip.exe -e,
-d, -vb and -t, and through the self-extractor that zip2exe.exe makes.

Every run happens in an empty work directory beside a sentinel tree. Each run must end
within its time (no hang), without a signal (no crash), within bounded memory, with the
exit code and the messages its case expects (a failing run names the member, or the
archive when the container itself is bad), and with nothing written outside the work
directory: the sentinel tree unchanged, nothing else beside it, nothing in /tmp, and no
link in the work directory that resolves outside it. Runs have a normal user's 1,024
open files."""
import hashlib
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "fixtures")
BIN = os.environ.get("KELVA_BIN_DIR", "")
PKUNZIP = os.path.join(BIN, "pkunzip.exe")
ZIP2EXE = os.path.join(BIN, "zip2exe.exe")
TIMEOUT = 60
# Peak resident memory allowed to one run (sanitizer builds need more room).
RSS_LIMIT_KB = (1536 if os.environ.get("KELVA_SANITIZED") else 300) * 1024
OUTSIDE = ["/tmp/kelva-hostile-absolute.txt", "/tmp/kelva-hostile-link.txt"]
DESCRIPTORS = 1024

sys.path.insert(0, HERE)
import make_hostile  # noqa: E402

# What each case must show. FAIL(names): exit code not 0, stderr names each of names;
# OK: exit code 0. ARCHIVE stands for the archive's own name. gone: files that must not
# exist in the work directory afterwards (a bad member leaves nothing half-written).
ARCHIVE = object()


def FAIL(*names):
    return ("fail", names)


OK = ("ok", ())

def member_case(names, e=None, d=None, t=None, vb=OK, gone=()):
    """-t names what -d refuses, unless told otherwise."""
    f = FAIL(*names)
    return {"-e": e or f, "-d": d or f, "-t": t or d or f, "-vb": vb, "gone": gone}


def data_case(name):
    f = FAIL(name)
    return {"-e": f, "-d": f, "-t": f, "-vb": OK, "gone": (name,)}


def container_case(name=ARCHIVE):
    f = FAIL(name)
    return {"-e": f, "-d": f, "-t": f, "-vb": f, "gone": ()}


def valid_case():
    return {"-e": OK, "-d": OK, "-t": OK, "-vb": OK, "gone": ()}


EXPECT = {
    "dotdot": member_case(["../evil.txt", "sub/../../evil2.txt"]),
    "absolute": member_case(["/tmp/kelva-hostile-absolute.txt"]),
    "drive": member_case(["C:/evil.txt", "c:evil2.txt"]),
    # From DOS and Windows '\\' separates (and the names climb); from Unix it is a
    # character, and "..\\unix.txt" a name like any other in the work directory.
    "backslash": member_case(["../evil.txt", "sub/../../evil2.txt"]),
    "control_chars": valid_case(),  # made on Unix: restored under its bytes, printed escaped
    "control_chars_utf8": container_case(),
    "symlink_out": member_case(["escape"]),
    "symlink_abs": member_case(["abs"]),
    # -e keeps no directories: ln (a link inside) and through.txt are both harmless there.
    # With -d, members are written on several threads: either the link comes first and
    # ln/through.txt is refused, or ln is made a directory first and the link is refused.
    "symlink_in": member_case(["ln"], e=OK),
    # Resolved against the real directories: "d" -> "." makes "d/.." the parent.
    "symlink_chain": member_case(["up"], d=FAIL("sub/x", "up")),
    # "up" -> "m/.." is harmless while m is missing; the later m -> "." turns it outward.
    "symlink_late": member_case(["up"], gone=("up",)),
    "duplicate": member_case(["same.txt"], t=OK),  # -o decides which copy stays
    "size_lie_small": data_case("small.txt"),
    "size_lie_big": data_case("big.txt"),
    "crc_lie": data_case("crc.txt"),
    "stored_lie": container_case("stored.txt"),
    "encrypted": data_case("secret.txt"),
    "unsupported": data_case("ppmd.txt"),
    "overlap_bomb": container_case("bomb-"),
    "truncated_cd": container_case(),
    "cd_count_lie": container_case(),
    "truncated_file": container_case(),
    "random_sig": container_case(),
    "random_eocd": container_case(),
    "huge_comment": valid_case(),
    "fake_eocd": valid_case(),
    "deep_path": valid_case(),
}


# Sound archives that zip2exe may refuse (safely, with a message): none. An end record
# hidden in the comment gives way to the real one.
SFX_REFUSES = set()


def tree_digest(top):
    """Every path below top with its type and content, as one hash."""
    h = hashlib.sha256()
    for dirpath, dirnames, filenames in os.walk(top):
        dirnames.sort()
        for name in sorted(dirnames + filenames):
            p = os.path.join(dirpath, name)
            h.update(p.encode() + b"\0")
            if os.path.islink(p):
                h.update(b"L" + os.readlink(p).encode())
            elif os.path.isfile(p):
                with open(p, "rb") as f:
                    h.update(b"F" + f.read())
    return h.hexdigest()


def run(args, cwd):
    """Runs args in cwd with no terminal; (exit code, stdout, stderr, peak RSS in kB,
    timed out). GNU time measures the program's own peak (a child forked from this
    Python process would carry the interpreter's resident size in its figure)."""
    timed = shutil.which("time") or "/usr/bin/time"
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, \
            tempfile.NamedTemporaryFile() as rss_file:
        measured = os.path.exists(timed)
        command = ([timed, "-q", "-f", "%M", "-o", rss_file.name] if measured else []) + list(args)
        p = subprocess.Popen(command, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                             start_new_session=True, preexec_fn=limit_descriptors)
        timed_out = False
        try:
            p.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            p.wait()
            timed_out = True
        out.seek(0)
        err.seek(0)
        rss = 0
        if measured:
            text = rss_file.read().decode().split()
            rss = int(text[-1]) if text and text[-1].isdigit() else 0
        return p.returncode, out.read(), err.read(), rss, timed_out


def limit_descriptors():
    """A normal user's limit of open files: deep archives must extract within it."""
    resource.setrlimit(resource.RLIMIT_NOFILE, (DESCRIPTORS, DESCRIPTORS))


def links_leading_outside(top):
    """The symbolic links below top that resolve outside it. Walked without recursion
    and only to paths of 3,000 bytes (deep_path's 3,000 levels, which hold no link, go
    beyond what the kernel takes as one path)."""
    real_top = os.path.realpath(top)
    found, stack = [], [top]
    while stack:
        for e in os.scandir(stack.pop()):
            if e.is_symlink():
                target = os.path.realpath(e.path)
                if target != real_top and not target.startswith(real_top + "/"):
                    found.append((e.path, target))
            elif e.is_dir() and len(e.path) < 3000:
                stack.append(e.path)
    return found


class Hostile(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.top = tempfile.mkdtemp(prefix="kelva-hostile-")
        for p in OUTSIDE:
            if os.path.lexists(p):
                os.remove(p)

    @classmethod
    def tearDownClass(cls):
        # rm copes with the 3000 levels of deep_path, where Python's walk recurses too deep.
        subprocess.run(["chmod", "-R", "u+rwx", cls.top], check=False)
        subprocess.run(["rm", "-rf", cls.top], check=True)

    def fresh_root(self):
        """root/sentinel (a small tree to keep) and root/work (empty); returns both."""
        root = tempfile.mkdtemp(dir=self.top)
        sentinel = os.path.join(root, "sentinel")
        os.makedirs(os.path.join(sentinel, "sub"))
        for name, text in [("evil.txt", b"keep me\n"), ("sub/evil2.txt", b"keep me too\n")]:
            with open(os.path.join(sentinel, name), "wb") as f:
                f.write(text)
        work = os.path.join(root, "work")
        os.mkdir(work)
        return root, sentinel, work

    def check_run(self, case, mode, args, root, sentinel, work, expect, archive_name):
        before = tree_digest(sentinel)
        code, out, err, rss, timed_out = run(args, work)
        where = "%s %s: rc=%s stderr=%r" % (case, mode, code, err[:600])
        self.assertFalse(timed_out, "hangs: " + where)
        self.assertGreaterEqual(code, 0, "killed by a signal: " + where)
        self.assertLess(code, 128, "ended by a signal: " + where)
        self.assertLess(rss, RSS_LIMIT_KB, "memory %d kB: %s" % (rss, where))
        self.assertEqual(tree_digest(sentinel), before, "sentinel changed: " + where)
        self.assertEqual(sorted(os.listdir(root)), ["sentinel", "work"],
                         "written beside the work directory: " + where)
        for p in OUTSIDE:
            self.assertFalse(os.path.lexists(p), "%s written: %s" % (p, where))
        self.assertNotIn(b"\x1b", out + err, "an escape reached the terminal: " + where)
        self.assertEqual(links_leading_outside(work), [], "a link leads outside: " + where)
        kind, names = expect
        if kind == "ok":
            self.assertEqual(code, 0, where)
        else:
            self.assertNotEqual(code, 0, where)
            for name in names:
                shown = archive_name if name is ARCHIVE else name
                self.assertIn(shown.encode(), err, "the message does not name %s: %s"
                              % (shown, where))
        return code, out, err

    def test_fixtures_are_what_the_script_makes(self):
        for name, (data, _) in make_hostile.CASES.items():
            with open(os.path.join(FIXTURES, name + ".zip"), "rb") as f:
                self.assertEqual(f.read(), data, name)
        self.assertEqual(sorted(EXPECT), sorted(make_hostile.CASES))

    def test_pkunzip(self):
        for case, expect in sorted(EXPECT.items()):
            fixture = os.path.join(FIXTURES, case + ".zip")
            for mode in ["-e", "-d", "-t", "-vb"]:
                with self.subTest(case=case, mode=mode):
                    root, sentinel, work = self.fresh_root()
                    code, out, err = self.check_run(case, mode, [PKUNZIP, mode, fixture], root,
                                                  sentinel, work, expect[mode], fixture)
                    for name in expect["gone"]:
                        self.assertFalse(os.path.lexists(os.path.join(work, name)),
                                         "%s %s left %s" % (case, mode, name))
                    if mode == "-vb":
                        separators = out.count(b"\n ------ ")
                        self.assertEqual(separators, 2 if code == 0 else 0, case)
                    if mode in ("-e", "-d") and case == "duplicate":
                        # Written on several threads, either copy may come first; the
                        # other is reported as existing, never written over it.
                        with open(os.path.join(work, "same.txt"), "rb") as f:
                            self.assertIn(f.read(), (b"first\n", b"second\n"))
                        self.assertEqual(err.count(b"same.txt: exists"), 1, err)
                    if mode in ("-e", "-d") and expect["-vb"][0] == "ok" \
                            and b"good.txt" in make_hostile.CASES[case][0]:
                        # The sound member beside the bad ones is still restored.
                        self.assertTrue(os.path.exists(os.path.join(work, "good.txt")),
                                        case + " lost the sound member")

    def test_self_extractor(self):
        for case, expect in sorted(EXPECT.items()):
            with self.subTest(case=case):
                root, sentinel, work = self.fresh_root()
                maker = os.path.join(root, "maker")
                os.mkdir(maker)
                shutil.copy(os.path.join(FIXTURES, case + ".zip"), os.path.join(maker, "HOST.ZIP"))
                code, _, err, _, timed_out = run([ZIP2EXE, "HOST"], maker)
                self.assertFalse(timed_out, case)
                self.assertTrue(0 <= code < 128, "zip2exe crashed on %s: %r" % (case, err))
                if code != 0:
                    # zip2exe refused the archive: it must say so, naming it.
                    self.assertIn(b"HOST", err, case)
                    self.assertTrue(expect["-d"][0] != "ok" or case in SFX_REFUSES,
                                    "zip2exe refused a sound archive %s: %r" % (case, err))
                    continue
                program = os.path.join(tempfile.mkdtemp(dir=self.top), "host.exe")
                shutil.move(os.path.join(maker, "HOST.exe") if os.path.exists(
                    os.path.join(maker, "HOST.exe")) else os.path.join(maker, "host.exe"), program)
                shutil.rmtree(maker)
                expect_d = expect["-d"]
                if expect_d[0] == "fail" and ARCHIVE in expect_d[1]:
                    expect_d = ("fail", ())  # the program names itself, not HOST.ZIP
                self.check_run(case, "sfx", [program], root, sentinel, work, expect_d, "")
                os.remove(program)


if __name__ == "__main__":
    unittest.main()
