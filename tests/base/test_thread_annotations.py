"""The lock rules of base/thread_annotations.h as Clang checks them (-Wthread-safety
-Werror): code that keeps them compiles, code that breaks them is refused, so the Clang
stage of scripts/test.sh cannot pass over annotations that check nothing. Skipped when
clang++ is not installed."""
import os
import shutil
import subprocess
import tempfile
import unittest

SRC = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src")

PRELUDE = """#include "base/thread_annotations.h"
struct Queue {
    Mutex lock;
    int items GUARDED_BY(lock) = 0;
    void add_locked() REQUIRES(lock) { items++; }
};
"""

#   name | the body of a function given Queue &q | what Clang must say (None: it compiles)
CASES = [
    ("under_the_lock", "MutexLock hold(q.lock); q.items++; q.add_locked();", None),
    ("let_go_and_taken_again", "MutexLock hold(q.lock); hold.unlock(); hold.lock(); q.items++;",
     None),
    ("guarded_without_the_lock", "q.items++;", "requires holding mutex 'q.lock'"),
    ("required_without_the_lock", "q.add_locked();", "requires holding mutex 'q.lock'"),
    ("written_after_letting_go", "MutexLock hold(q.lock); hold.unlock(); q.items++;",
     "requires holding mutex 'q.lock'"),
]


class ThreadAnnotations(unittest.TestCase):
    def test_cases(self):
        clang = shutil.which("clang++")
        if clang is None:
            self.skipTest("clang++ is not installed")
        with tempfile.TemporaryDirectory() as d:
            for name, body, expect in CASES:
                with self.subTest(name):
                    source = os.path.join(d, name + ".cpp")
                    with open(source, "w") as f:
                        f.write(PRELUDE + "void use(Queue &q)\n{\n    %s\n}\n" % body)
                    r = subprocess.run([clang, "-std=c++20", "-fsyntax-only", "-Wthread-safety",
                                        "-Werror", "-I", SRC, source],
                                       capture_output=True, text=True)
                    if expect is None:
                        self.assertEqual(r.returncode, 0, r.stderr)
                    else:
                        self.assertNotEqual(r.returncode, 0, "%s compiled" % name)
                        self.assertIn(expect, r.stderr)


if __name__ == "__main__":
    unittest.main()
