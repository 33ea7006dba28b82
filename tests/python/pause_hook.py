"""Starting an archiver that stops itself at a named pause point (KELVA_PAUSE_AT, see
src/tools/common/pause_point.h), so a test acts at an exact moment instead of racing
the program with sleeps."""
import os
import signal
import subprocess


def start_paused(argv, point, **popen_args):
    """Starts argv with KELVA_PAUSE_AT=point and waits until the program has stopped
    there. Returns the Popen. Raises AssertionError when the program ended (or was
    killed) without reaching the point."""
    env = dict(popen_args.pop("env", None) or os.environ)
    env["KELVA_PAUSE_AT"] = point
    p = subprocess.Popen(argv, env=env, **popen_args)
    _, status = os.waitpid(p.pid, os.WUNTRACED)
    if not os.WIFSTOPPED(status):
        # waitpid has reaped the program: tell Popen, which would otherwise wait again.
        p.returncode = os.waitstatus_to_exitcode(status)
        raise AssertionError("%s ended (%d) before the pause point %s"
                             % (os.path.basename(argv[0]), p.returncode, point))
    return p


def resume(p):
    """Lets a paused program go on."""
    os.kill(p.pid, signal.SIGCONT)


def stop_with(p, signum):
    """Sends signum to a paused program and lets it act on it (SIGKILL needs no SIGCONT,
    the others are delivered when it goes on)."""
    os.kill(p.pid, signum)
    if signum != signal.SIGKILL:
        os.kill(p.pid, signal.SIGCONT)
