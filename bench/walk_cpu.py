#!/usr/bin/env python3
"""The CPU time of pkzip.exe's walk alone: pkzip started with the pause point
pkzip-collected armed (it then reads no file before the walk ends), its user and system
seconds read from /proc when it stops there, the process then ended. bench/zip_bench.sh
uses it for the time split of corpus B (docs/performance.md).

    walk_cpu.py PKZIP LEVEL DIR [RUNS]     prints "<user s> <system s>", medians of RUNS
"""
import os
import signal
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "python"))
from pause_hook import start_paused  # noqa: E402


def main():
    pkzip, level, corpus = sys.argv[1:4]
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    tick = os.sysconf("SC_CLK_TCK")
    users, systems = [], []
    with tempfile.TemporaryDirectory() as out:
        for _ in range(runs):
            p = start_paused([pkzip, "-rp", level, os.path.join(out, "walk")], "pkzip-collected",
                             cwd=corpus, stdout=subprocess.DEVNULL)
            with open("/proc/%d/stat" % p.pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            users.append(int(fields[11]) / tick)
            systems.append(int(fields[12]) / tick)
            os.kill(p.pid, signal.SIGKILL)
            p.wait()
    print("%.2f %.2f" % (statistics.median(users), statistics.median(systems)))


if __name__ == "__main__":
    main()
