"""zip2exe.exe as Kelva runs it ("  NAME" arrives as the one argument NAME) and the
program it makes: still a ZIP file for Python's zipfile and bsdtar, and, run in an
empty directory, it restores the members with their directories, as safely as
pkunzip -d."""
import os
import pty
import resource
import signal
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pkunzip"))
from zipfixtures import (PKUNZIP, ZIP2EXE, entry, read_bytes, run, tree,  # noqa: E402
                         write_bytes, write_zip)
import odd_zips  # noqa: E402

FILES = {
    "readme.txt": b"read me\n",
    "src/main.c": b"int main(void) { return 0; }\n" * 40,
    "src/lib/deep.h": b"#pragma once\n",
    "data/blob.bin": os.urandom(50000),
    "empty.txt": b"",
}


class Zip2Exe(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zip2exe-test-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def make(self, zip_name="MYFILES.ZIP", files=FILES, **how):
        entries = [entry("src/", kind="dir", mode=0o755)]
        entries += [entry(n, d) for n, d in files.items()]
        write_zip(self.path(zip_name), entries, **how)

    def convert(self, name="MYFILES"):
        return run([ZIP2EXE, name], cwd=self.dir)

    def run_in_empty_dir(self, exe, *args, stdin=subprocess.DEVNULL):
        out = tempfile.mkdtemp(dir=self.dir)
        r = run([exe, *args], cwd=out, stdin=stdin)
        return r, out

    def check_files(self, out, files=FILES):
        got = {k: v for k, v in tree(out).items() if v != "dir"}
        self.assertEqual(got, files)

    def test_kelva_form_makes_a_program_that_is_a_zip(self):
        self.make()
        r = self.convert()
        self.assertEqual(r.returncode, 0, r.stderr)
        exe = self.path("MYFILES.exe")
        self.assertTrue(os.access(exe, os.X_OK))
        self.assertEqual(read_bytes(exe)[:4], b"\x7fELF")
        with zipfile.ZipFile(exe) as z:
            self.assertIsNone(z.testzip())
            self.assertEqual(set(z.namelist()), set(FILES) | {"src/"})
            self.assertEqual(z.read("data/blob.bin"), FILES["data/blob.bin"])
        if shutil.which("bsdtar"):
            listed = subprocess.run(["bsdtar", "-tf", exe], capture_output=True, check=True)
            self.assertEqual(set(listed.stdout.decode().split()), set(FILES) | {"src/"})
            out = tempfile.mkdtemp(dir=self.dir)
            subprocess.run(["bsdtar", "-xf", exe, "-C", out], check=True)
            self.check_files(out)
        self.assertEqual(run([PKUNZIP, "-t", exe], cwd=self.dir).returncode, 0)
        files = [n for n in os.listdir(self.dir) if os.path.isfile(self.path(n))]
        self.assertEqual(sorted(files), ["MYFILES.ZIP", "MYFILES.exe"])  # no temporary left

    def test_program_restores_files_with_directories(self):
        self.make()
        self.convert()
        r, out = self.run_in_empty_dir(self.path("MYFILES.exe"))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.check_files(out)
        self.assertEqual(r.stdout, b"")  # quiet when not on a terminal

        # Run again: existing files are skipped without a terminal, replaced with -o.
        write_bytes(os.path.join(out, "readme.txt"), b"changed")
        r = run([self.path("MYFILES.exe")], cwd=out)
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"readme.txt", r.stderr)
        self.assertEqual(read_bytes(os.path.join(out, "readme.txt")), b"changed")
        r = run([self.path("MYFILES.exe"), "-o"], cwd=out)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.check_files(out)

    def test_program_switches(self):
        self.make()
        self.convert()
        exe = self.path("MYFILES.exe")
        r, out = self.run_in_empty_dir(exe, "-t")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(b"No errors", r.stdout)
        self.assertEqual(os.listdir(out), [])  # testing writes nothing
        r = run([exe, "-h"], cwd=self.dir)
        self.assertEqual(r.returncode, 0)
        self.assertIn(b"-o", r.stdout)
        self.assertEqual([line for line in r.stdout.splitlines() if len(line) > 80], [])
        r = run([exe, "--version"], cwd=self.dir)
        self.assertRegex(r.stdout.decode(), r"^MYFILES.exe \d+\.\d+")
        r = run([exe, "-z"], cwd=self.dir)
        self.assertEqual(r.returncode, 2)
        self.assertIn(b"-z", r.stderr)

    def test_program_asks_on_a_terminal(self):
        self.make()
        self.convert()
        out = tempfile.mkdtemp(dir=self.dir)
        write_bytes(os.path.join(out, "readme.txt"), b"old")
        master, slave = pty.openpty()
        proc = subprocess.Popen([self.path("MYFILES.exe")], cwd=out, stdin=slave,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        os.close(slave)
        os.write(master, b"r\nreadme.new\n")
        _, err = proc.communicate(timeout=30)
        os.close(master)
        self.assertEqual(proc.returncode, 0, err)
        self.assertIn(b"readme.txt exists", err)
        self.assertEqual(read_bytes(os.path.join(out, "readme.txt")), b"old")
        self.assertEqual(read_bytes(os.path.join(out, "readme.new")), FILES["readme.txt"])

    def test_program_refuses_unsafe_members(self):
        write_zip(self.path("EVIL.ZIP"), [entry("../evil.txt", b"x"),
                                          entry("lnk", b"..", kind="link", mode=0o777),
                                          entry("ok.txt", b"fine")])
        self.assertEqual(self.convert("EVIL").returncode, 0)
        r, out = self.run_in_empty_dir(self.path("EVIL.exe"))
        self.assertEqual(r.returncode, 6)
        self.assertIn(b"../evil.txt", r.stderr)
        self.assertIn(b"lnk", r.stderr)
        self.assertEqual(tree(out), {"ok.txt": b"fine"})
        self.assertNotIn("evil.txt", os.listdir(self.dir))

    def test_zip64_archive_and_an_archive_with_a_prefix(self):
        limit = zipfile.ZIP64_LIMIT
        zipfile.ZIP64_LIMIT = 1  # every offset and the end record in ZIP64 form
        try:
            self.make("BIG.ZIP", force_zip64=True)
        finally:
            zipfile.ZIP64_LIMIT = limit
        self.assertIn(b"PK\x06\x06", read_bytes(self.path("BIG.ZIP")))
        self.assertEqual(self.convert("BIG").returncode, 0)
        with zipfile.ZipFile(self.path("BIG.exe")) as z:
            self.assertIsNone(z.testzip())
        r, out = self.run_in_empty_dir(self.path("BIG.exe"))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.check_files(out)
        # A self-extractor turned into one again: the old program stays in front.
        shutil.copy(self.path("BIG.exe"), self.path("AGAIN.ZIP"))
        self.assertEqual(self.convert("AGAIN").returncode, 0)
        with zipfile.ZipFile(self.path("AGAIN.exe")) as z:
            self.assertIsNone(z.testzip())
        r, out = self.run_in_empty_dir(self.path("AGAIN.exe"))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.check_files(out)

    def test_reads_what_pkunzip_reads(self):
        """zip2exe takes an archive exactly when pkunzip reads it whole; the program made
        restores it; data after the end record is left behind."""
        good = odd_zips.member("good.txt", b"good\n" * 20)
        other = odd_zips.member("d/b.txt", b"bee\n")
        bsd = None
        if shutil.which("bsdtar"):  # block-padded when written to a pipe
            src = tempfile.mkdtemp(dir=self.dir)
            write_bytes(os.path.join(src, "good.txt"), b"good\n" * 20)
            bsd = subprocess.run(["bsdtar", "-cf", "-", "--format", "zip", "-C", src, "good.txt"],
                                 capture_output=True, check=True).stdout
        cases = {  # label: (archive bytes, taken)
            "padded": (odd_zips.build([good, other], trailing=bytes(9000)), True),
            "prefix": (odd_zips.build([good, other], prefix=b"\x7fELF" * 100), True),
            "short64": (odd_zips.build([good, odd_zips.member("s.txt", b"s", short64=True)]), False),
            "lie64": (odd_zips.build([good, odd_zips.member("l.txt", b"l", offset64=5)]), False),
            "badsig": (odd_zips.build([good, odd_zips.member("b.txt", b"b", local_sig=b"PK\1\2")]),
                       False),
        }
        if bsd is not None:
            cases["bsdtar"] = (bsd, True)
        for label, (data, taken) in cases.items():
            with self.subTest(label):
                write_bytes(self.path(label + ".zip"), data)
                tested = run([PKUNZIP, "-t", self.path(label + ".zip")], cwd=self.dir)
                self.assertEqual(tested.returncode in (0, 1), taken, tested.stderr)
                r = self.convert(label)
                exe = self.path(label + ".exe")
                if not taken:
                    self.assertEqual(r.returncode, 4, r.stderr)
                    self.assertIn(label.encode() + b".zip", r.stderr)
                    self.assertFalse(os.path.exists(exe))
                    continue
                self.assertEqual(r.returncode, 0, r.stderr)
                if label == "prefix":
                    self.assertIn(b"400 extra bytes", r.stderr)
                program = read_bytes(exe)
                self.assertEqual(program[-22:-18], b"PK\x05\x06")  # nothing after the end record
                with zipfile.ZipFile(exe) as z:
                    self.assertIsNone(z.testzip())
                r, out = self.run_in_empty_dir(exe)
                self.assertEqual(r.returncode, 0, r.stderr)  # offsets counted: no warning
                self.assertEqual(r.stderr, b"")
                self.assertEqual(tree(out)["good.txt"], b"good\n" * 20)

    def test_name_lookup(self):
        self.make("my long archive.zip")
        r = self.convert("MYLONG~1")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(os.path.exists(self.path("my long archive.exe")))
        self.make("lower.zip")
        self.assertEqual(self.convert("LOWER").returncode, 0)
        self.assertTrue(os.path.exists(self.path("lower.exe")))

    def test_nothing_left_behind_on_a_size_limit_or_a_signal(self):
        # Past a file-size limit the write fails (no SIGXFSZ); a SIGTERM while writing
        # removes the temporary file. Either way an existing program stays as it was.
        self.make()
        write_bytes(self.path("MYFILES.exe"), b"the old program")

        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (100000, 100000))
        r = subprocess.run([ZIP2EXE, "MYFILES"], cwd=self.dir, capture_output=True,
                           preexec_fn=limit, timeout=60)
        self.assertEqual(r.returncode, 5, r.stderr)
        self.assertIn(b"MYFILES.exe: File too large", r.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), ["MYFILES.ZIP", "MYFILES.exe"])
        self.assertEqual(read_bytes(self.path("MYFILES.exe")), b"the old program")

        env = dict(os.environ, KELVA_PAUSE_AT="zip2exe-writing")
        p = subprocess.Popen([ZIP2EXE, "MYFILES"], cwd=self.dir, env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        _, status = os.waitpid(p.pid, os.WUNTRACED)
        self.assertTrue(os.WIFSTOPPED(status))
        temp = [n for n in os.listdir(self.dir) if n.startswith(".MYFILES.exe.")]
        self.assertEqual(len(temp), 1, os.listdir(self.dir))
        p.send_signal(signal.SIGTERM)
        p.send_signal(signal.SIGCONT)
        _, status = os.waitpid(p.pid, 0)
        p.returncode = 0
        self.assertTrue(os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGTERM)
        self.assertEqual(sorted(os.listdir(self.dir)), ["MYFILES.ZIP", "MYFILES.exe"])
        self.assertEqual(read_bytes(self.path("MYFILES.exe")), b"the old program")

    def test_members_the_self_extractor_cannot_extract_are_refused(self):
        """Before anything is written: the member and its method named, exit 6."""
        good = odd_zips.member("good.txt", b"good\n")
        carried = b"the self-extractor carries (Stored, Deflate, Defl64, BZip2, LZMA, XZ)"
        cases = [  # (member, what the message says)
            (odd_zips.member("m/ppmd.bin", b"x", method=98),
             b"m/ppmd.bin: compression method 98 (PPMd) is not one " + carried),
            (odd_zips.member("z.zst", b"x", method=93),
             b"z.zst: compression method 93 (Zstd) is not one " + carried),
            (odd_zips.member("old.txt", b"x", method=6),
             b"old.txt: compression method 6 (Other) is not one " + carried),
            (odd_zips.member("strong.bin", b"x", method=0, flags=0x41),
             b"strong.bin: strong encryption, which the self-extractor cannot decrypt"),
        ]
        for bad, said in cases:
            with self.subTest(said=said):
                odd_zips.write(self.path("ODD.ZIP"), [good, bad])
                r = self.convert("ODD")
                self.assertEqual(r.returncode, 6, r.stderr)
                self.assertIn(said, r.stderr)
                self.assertEqual(sorted(os.listdir(self.dir)), ["ODD.ZIP"])

    def test_write_that_writes_nothing_is_an_error(self):
        """A write that returns 0 (a device that takes nothing) ends the run with a
        message and exit 5, nothing half-written left, rather than trying for ever."""
        shim = os.environ.get("KELVA_WRITE_ZERO", "")
        if not os.path.exists(shim):
            self.skipTest("the write_zero library (KELVA_WRITE_ZERO) is not built")
        self.make()
        env = dict(os.environ, LD_PRELOAD=shim, ASAN_OPTIONS="verify_asan_link_order=0")
        r = subprocess.run([ZIP2EXE, "MYFILES"], cwd=self.dir, env=env, capture_output=True,
                           timeout=60)
        self.assertEqual(r.returncode, 5, r.stderr)
        self.assertIn(b"MYFILES.exe: Input/output error", r.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), ["MYFILES.ZIP"])

    def test_name_that_looks_like_a_switch(self):
        self.make("-t.zip")
        self.assertEqual(self.convert("-t").returncode, 2)  # a switch without "--"
        r = run([ZIP2EXE, "--", "-t"], cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        r, out = self.run_in_empty_dir(self.path("-t.exe"))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.check_files(out)

    def test_errors(self):
        r = self.convert("NOSUCH")
        self.assertEqual(r.returncode, 3)
        self.assertIn(b"NOSUCH", r.stderr)
        write_bytes(self.path("BAD.ZIP"), os.urandom(3000))
        r = self.convert("BAD")
        self.assertEqual(r.returncode, 4)
        self.assertIn(b"BAD.ZIP", r.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), ["BAD.ZIP"])
        self.assertEqual(run([ZIP2EXE], cwd=self.dir).returncode, 2)
        r = run([ZIP2EXE, "--help"], cwd=self.dir)
        self.assertEqual(r.returncode, 0)
        self.assertIn(b"Usage", r.stdout)
        self.assertEqual([line for line in r.stdout.splitlines() if len(line) > 80], [])
        r = run([ZIP2EXE, "--version"], cwd=self.dir)
        self.assertRegex(r.stdout.decode(), r"^zip2exe\.exe \d+\.\d+")


if __name__ == "__main__":
    unittest.main()
