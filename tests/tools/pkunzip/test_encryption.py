"""Encrypted members: traditional PKWARE encryption and WinZip AES-128/256, made during
the test by 7-Zip (7zz), Info-ZIP zip and bsdtar (skipped, naming the tool, when one is
missing). The password comes from a descriptor (--password-fd=N) or from the terminal,
asked without echo; a wrong or missing one is refused by member name, with exit code 6
and no file left behind. The listing never needs a password."""
import fcntl
import os
import select
import shutil
import subprocess
import sys
import tempfile
import termios
import time
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from zipfixtures import PKUNZIP, ZIP2EXE, read_bytes, tree, write_bytes  # noqa: E402
from zipfixtures import run_with_password as password_run  # noqa: E402

PASSWORD = "s3cret pass"
FILES = {"a.txt": b"".join(b"line %d of an encrypted file\n" % i for i in range(5000)),
         "t.txt": b"tiny"}


def need(tool):
    path = shutil.which(tool)
    if path is None:
        raise unittest.SkipTest(tool + " is not installed")
    return path


def tool_run(args, cwd):
    r = subprocess.run(args, cwd=cwd, capture_output=True)
    assert r.returncode == 0, r.stdout + r.stderr


def seven_zip(cipher, method="Deflate"):
    def make(src, out):
        tool_run([need("7zz"), "a", "-tzip", "-p" + PASSWORD, "-mem=" + cipher, "-mm=" + method,
                  out, *sorted(FILES)], src)
    return make


def infozip(src, out):
    tool_run([need("zip"), "-q", "-P", PASSWORD, out, *sorted(FILES)], src)


def bsdtar(cipher):
    def make(src, out):
        tool_run([need("bsdtar"), "--format", "zip", "--options", "zip:encryption=" + cipher,
                  "--passphrase", PASSWORD, "-cf", out, *sorted(FILES)], src)
    return make


CASES = [
    ("7-Zip ZipCrypto", seven_zip("ZipCrypto")),
    ("7-Zip AES-128", seven_zip("AES128")),
    ("7-Zip AES-256", seven_zip("AES256")),
    ("7-Zip AES-256 LZMA", seven_zip("AES256", "LZMA")),
    ("7-Zip AES-256 PPMd", seven_zip("AES256", "PPMd")),
    ("7-Zip ZipCrypto stored", seven_zip("ZipCrypto", "Copy")),
    ("Info-ZIP traditional", infozip),
    ("bsdtar traditional", bsdtar("zipcrypt")),
    ("bsdtar AES-128", bsdtar("aes128")),
    ("bsdtar AES-256", bsdtar("aes256")),
]


def wrong_passwords(archive, count):
    """count passwords that fail the password check of every traditionally encrypted
    member. That check is one byte, so a wrong password passes it once in 256 times (and
    the data then fails to decode); Python's zipfile refuses at the check alone, so it
    picks passwords that fail there. AES members are left out: their 2-byte verifier
    passes once in 65,536 times."""
    def fails_check(z, info, candidate):
        try:
            z.open(info, pwd=candidate.encode()).close()
        except RuntimeError:  # "Bad password for file"
            return True
        return False

    with zipfile.ZipFile(archive) as z:
        members = [i for i in z.infolist() if i.flag_bits & 1 and i.compress_type != 99]
        found = [c for c in ("not it %d" % n for n in range(1000))
                 if all(fails_check(z, m, c) for m in members)]
    assert len(found) >= count, archive
    return found[:count]


def run_with_password(args, cwd, password=PASSWORD):
    return password_run(args, cwd, password)


class Terminal:
    """The program on a pseudo-terminal that is its controlling terminal and its standard
    input; standard output and error are captured apart."""

    def __init__(self, args, cwd, stdout=subprocess.PIPE):
        self.master, slave = os.openpty()
        self.proc = subprocess.Popen(args, cwd=cwd, stdin=slave, stdout=stdout,
                                     stderr=subprocess.PIPE, start_new_session=True,
                                     preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        self.screen = b""

    def wait_for(self, text, timeout=30):
        end = time.time() + timeout
        while text not in self.screen and time.time() < end:
            ready, _, _ = select.select([self.master], [], [], 0.2)
            if ready:
                try:
                    self.screen += os.read(self.master, 4096)
                except OSError:
                    break
        return text in self.screen

    def type(self, text):
        os.write(self.master, text)

    def finish(self):
        out, err = self.proc.communicate(timeout=60)
        self.wait_for(b"\0", timeout=0.5)  # whatever else reached the terminal
        os.close(self.master)
        return self.proc.returncode, out, err


class Encrypted(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="pkunzip-crypt-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.src = os.path.join(self.dir, "src")
        os.mkdir(self.src)
        for name, data in FILES.items():
            write_bytes(os.path.join(self.src, name), data)

    def archive(self, maker, name="E.zip"):
        out = os.path.join(self.dir, name)
        maker(self.src, out)
        return out

    def fresh_dir(self):
        return tempfile.mkdtemp(dir=self.dir)

    def test_every_cipher_with_the_password_from_a_descriptor(self):
        for label, maker in CASES:
            with self.subTest(label):
                try:
                    archive = self.archive(maker, label.replace(" ", "_") + ".zip")
                except unittest.SkipTest as skip:
                    self.skipTest(str(skip))
                work = self.fresh_dir()
                r = run_with_password([PKUNZIP, "-d", "--password-fd=N", archive], work)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(tree(work), FILES)
                r = run_with_password([PKUNZIP, "-t", "--password-fd=N", archive], work)
                self.assertEqual(r.returncode, 0, r.stderr)
                r = subprocess.run([PKUNZIP, "-vb", archive], cwd=work, capture_output=True,
                                   stdin=subprocess.DEVNULL, timeout=60)
                self.assertEqual(r.returncode, 0, r.stderr)
                line = [ln for ln in r.stdout.split(b"\r\n") if ln.endswith(b"A.TXT")][0]
                self.assertTrue(line[9:15].strip().endswith(b"*"), line)

    def test_wrong_or_missing_password_leaves_nothing(self):
        for label, maker in [CASES[0], CASES[2]]:
            with self.subTest(label):
                try:
                    archive = self.archive(maker)
                except unittest.SkipTest as skip:
                    self.skipTest(str(skip))
                wrong = wrong_passwords(archive, 1)[0]
                for switch in ["-d", "-t"]:
                    work = self.fresh_dir()
                    r = run_with_password([PKUNZIP, switch, "--password-fd=N", archive], work,
                                          wrong)
                    self.assertEqual(r.returncode, 6, r.stderr)
                    self.assertIn(b"a.txt: wrong password", r.stderr)
                    self.assertIn(b"t.txt: wrong password", r.stderr)
                    self.assertEqual(tree(work), {})
                    r = subprocess.run([PKUNZIP, switch, archive], cwd=work, capture_output=True,
                                       stdin=subprocess.DEVNULL, timeout=60)
                    self.assertEqual(r.returncode, 6, r.stderr)
                    self.assertIn(b"a.txt: encrypted: no password given", r.stderr)
                    self.assertEqual(tree(work), {})

    def test_damaged_encrypted_member_is_refused(self):
        for label, maker in [CASES[0], CASES[2]]:
            with self.subTest(label):
                try:
                    archive = self.archive(maker)
                except unittest.SkipTest as skip:
                    self.skipTest(str(skip))
                data = bytearray(read_bytes(archive))
                at = data.find(b"a.txt") + 2000
                data[at:at + 8] = bytes(b ^ 0x55 for b in data[at:at + 8])
                write_bytes(archive, bytes(data))
                work = self.fresh_dir()
                r = run_with_password([PKUNZIP, "-d", "--password-fd=N", archive, "a.txt"], work)
                self.assertIn(r.returncode, (4, 6), r.stderr)
                self.assertIn(b"a.txt", r.stderr)
                self.assertEqual(tree(work), {})

    def test_password_asked_once_on_the_terminal_without_echo(self):
        archive = self.archive(seven_zip("AES256"))
        # Asked for the first member, or read from a descriptor that is the terminal.
        for switches, prompt in [([], b"Password for a.txt: "), (["--password-fd=0"], b"Password: ")]:
            with self.subTest(prompt=prompt):
                work = self.fresh_dir()
                t = Terminal([PKUNZIP, "-d", *switches, archive], work)
                self.assertTrue(t.wait_for(prompt), t.screen)
                t.type(PASSWORD.encode() + b"\n")
                code, out, err = t.finish()
                self.assertEqual(code, 0, err)
                self.assertEqual(tree(work), FILES)
                self.assertEqual(t.screen.count(b"Password"), 1, t.screen)  # one for both
                self.assertNotIn(PASSWORD.encode(), t.screen)  # typed without echo

    def test_three_wrong_answers_or_end_of_input(self):
        archive = self.archive(seven_zip("ZipCrypto"))
        wrong = [w.encode() + b"\n" for w in wrong_passwords(archive, 3)]
        for answers, said in [(wrong, b"wrong password"),
                              ([b"\x04"], b"encrypted: no password given")]:
            with self.subTest(said=said):
                work = self.fresh_dir()
                t = Terminal([PKUNZIP, "-d", archive, "a.txt"], work)
                for answer in answers:
                    self.assertTrue(t.wait_for(b"Password for a.txt: "), t.screen)
                    t.screen = b""
                    t.type(answer)
                code, out, err = t.finish()
                self.assertEqual(code, 6, err)
                self.assertIn(b"a.txt: " + said, err)
                self.assertEqual(tree(work), {})

    def test_listing_into_a_file_asks_nothing(self):
        """Kelva's listing: a terminal on standard input, the output into kvtemp.$$$."""
        archive = self.archive(seven_zip("AES256"))
        work = self.fresh_dir()
        with open(os.path.join(work, "kvtemp.$$$"), "wb") as listing:
            t = Terminal([PKUNZIP, archive, "-vb"], work, stdout=listing)
            code, _, err = t.finish()
        self.assertEqual(code, 0, err)
        self.assertNotIn(b"Password", t.screen)
        self.assertIn(b"A.TXT", read_bytes(os.path.join(work, "kvtemp.$$$")))

    def test_self_extractor_takes_the_password_the_same_ways(self):
        archive = self.archive(seven_zip("AES256"), "SFX.zip")
        r = subprocess.run([ZIP2EXE, "SFX"], cwd=self.dir, capture_output=True,
                           stdin=subprocess.DEVNULL, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        program = os.path.join(self.dir, "SFX.exe")
        work = self.fresh_dir()
        r = run_with_password([program, "--password-fd=N"], work)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(tree(work), FILES)
        work = self.fresh_dir()
        t = Terminal([program], work)
        self.assertTrue(t.wait_for(b"Password for a.txt: "), t.screen)
        t.type(PASSWORD.encode() + b"\n")
        code, _, err = t.finish()
        self.assertEqual(code, 0, err)
        self.assertEqual(tree(work), FILES)


if __name__ == "__main__":
    unittest.main()
