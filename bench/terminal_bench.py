#!/usr/bin/env python3
"""Terminal benchmarks of kelva.exe in tmux at 80 x 25 (python3, stdlib only).

1. CPU used while idle at the main menu for 10 s (goal: under 1 % of a core), from the
   process's user and system time in /proc.
2. Bytes sent to the terminal for one move of the menu highlight (Right), recorded with
   tmux pipe-pane (goal: under 200 bytes), for each of the five moves around the bar.

    python3 bench/terminal_bench.py [BIN_DIR]     (default build/bin, or $KELVA_BIN_DIR)
"""

import os
import re
import shutil
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "terminal"))
from tmux_harness import Pane, kelva_dir  # noqa: E402

IDLE_SECONDS = 10.0
BOXES = ["Put files into", "View details of", " Extract files", "   Convert a", "  Quit Kelva"]
BOX_COLS = [4, 13, 23, 34, 50]


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks  # utime, stime


def idle_cpu(pane):
    pid = pane.program_pid()
    start_cpu, start = cpu_seconds(pid), time.monotonic()
    time.sleep(IDLE_SECONDS)
    used, elapsed = cpu_seconds(pid) - start_cpu, time.monotonic() - start
    return 100.0 * used / elapsed, used, elapsed


def settled_size(path, quiet=0.3, timeout=5.0):
    """The size of a growing file once it has not grown for `quiet` seconds."""
    deadline = time.monotonic() + timeout
    size, since = -1, time.monotonic()
    while time.monotonic() < deadline:
        now = os.path.getsize(path) if os.path.exists(path) else 0
        if now != size:
            size, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            break
        time.sleep(0.02)
    return size


CURSOR_ADDRESS = re.compile(rb"\x1b\[(\d+);(\d+)H")


def bytes_on_bar(data):
    """Bytes sent while the cursor was addressed to the menu bar (screen row 2)."""
    total, row, pos = 0, None, 0
    for m in CURSOR_ADDRESS.finditer(data):
        if row == 2:
            total += m.start() - pos
        row, pos = int(m.group(1)) - 1, m.start()
    if row == 2:
        total += len(data) - pos
    return total


def changed_cells(before, after):
    return sum(1 for r in range(25) for c in range(80)
               if before[r][c].ch != after[r][c].ch or before[r][c].attr() != after[r][c].attr())


def highlight_bytes(pane, workdir):
    results = []
    for step in range(5):
        target = (step + 1) % 5
        log = os.path.join(workdir, "move%d.out" % step)
        before = pane.cells()
        pane.tmux("pipe-pane", "-O", "-t", "kelva", "cat > %s" % log)
        time.sleep(0.2)
        pane.send_keys("Right")
        pane.wait_text(BOXES[target], row=4, col=BOX_COLS[target])
        size = settled_size(log)
        pane.tmux("pipe-pane", "-t", "kelva")  # stop recording
        with open(log, "rb") as f:
            data = f.read()
        results.append((target, size, bytes_on_bar(data), changed_cells(before, pane.cells())))
    return results


def main():
    if len(sys.argv) > 1:
        os.environ["KELVA_BIN_DIR"] = os.path.abspath(sys.argv[1])
    d = kelva_dir()
    try:
        with Pane(["./kelva.exe"], cwd=d) as pane:
            pane.wait_text(BOXES[0], row=4)
            time.sleep(0.5)
            percent, used, elapsed = idle_cpu(pane)
            print("idle at the main menu: %.3f %% of a core (%.3f s CPU in %.1f s; goal < 1 %%)"
                  % (percent, used, elapsed))
            moves = highlight_bytes(pane, pane.workdir)
            names = ["Zip", "View", "Unzip", "Zip-to-EXE", "Quit"]
            for target, size, bar, cells in moves:
                print("one Right to %-10s %4d bytes to the terminal for %3d changed cells"
                      " (menu bar %d bytes, description boxes and the rest %d)"
                      % (names[target], size, cells, bar, size - bar))
            sizes = [m[1] for m in moves]
            print("bytes per highlight move: min %d, mean %.0f, max %d (goal < 200)"
                  % (min(sizes), sum(sizes) / len(sizes), max(sizes)))
            pane.click(2, 50)
            pane.wait_text("Quit Kelva?", row=6)
            pane.send_keys("y")
            pane.wait_exit()
    finally:
        shutil.rmtree(d, ignore_errors=True)


if __name__ == "__main__":
    main()
