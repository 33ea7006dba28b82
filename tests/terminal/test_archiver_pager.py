"""The archivers' listing pager in a real terminal (tmux, 80 x 25): `pkzip -v` and
`pkunzip -vb` pause with "-- More --" once the screen is full counted in rows, so with
member lines that wrap (long names, wide characters, deep paths) the heading is still on
the first page, and each page goes on from the line after the last one shown. Stopped at
the prompt (Ctrl-Z under an interactive bash) and continued with `fg`, the pager asks again
and takes one key, without echo or Enter, although the shell turned both back on."""

import os
import shutil
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import Pane, bin_dir, run_tests  # noqa: E402

MORE = "-- More --"
MEMBERS = 20


def case_names():
    """(program and switch, member names, heading lines, rows a member line takes, the
    member's name as that listing shows it)."""
    deep = "/".join("dir%05d" % level for level in range(12))  # DOS forms as they are
    return [
        # 67 columns of fields, then the name: 3 rows each.
        (["pkzip.exe", "-v"], ["%03d" % i + "x" * 140 for i in range(MEMBERS)], 3, 3, str),
        # Fifty characters of two columns each: 167 columns, 3 rows (117 characters).
        (["pkzip.exe", "-v"], ["%03d" % i + "名" * 50 for i in range(MEMBERS)], 3, 3, str),
        # 47 columns, then twelve directories of 9 and "F000.TXT": 3 rows each.
        (["pkunzip.exe", "-vb"], ["%s/f%03d.txt" % (deep, i) for i in range(MEMBERS)], 4, 3,
         str.upper),
    ]


def screen_text(rows):
    """The rows joined as the terminal wrapped them (a wide character's blank at the end
    of a row dropped)."""
    return "".join(r.rstrip() for r in rows)


def test_the_heading_is_on_the_first_page_and_no_line_is_lost_between_pages():
    for command, names, heading, rows_each, shown in case_names():
        work = tempfile.mkdtemp()
        try:
            with zipfile.ZipFile(os.path.join(work, "long.zip"), "w") as z:
                for name in names:
                    z.writestr(name, b"x")
            argv = [os.path.join(bin_dir(), command[0])] + command[1:] + ["long.zip"]
            per_page = (24 - heading) // rows_each
            with Pane(argv, cwd=work) as pane:
                pane.wait_text(MORE)
                rows = pane.text()
                more = next(r for r, text in enumerate(rows) if MORE in text)
                assert more == heading + per_page * rows_each, pane.dump()
                assert rows[0].startswith("Archive: long.zip"), pane.dump()
                assert "Length" in rows[heading - 2] and "Name" in rows[heading - 2], pane.dump()
                first = screen_text(rows[heading:more])
                for i in range(per_page):
                    assert shown(names[i]) in first, (i, pane.dump())
                assert shown(names[per_page]) not in first, pane.dump()

                # The next page starts at the top with the member after the last one shown.
                pane.send_keys("Space")
                pane.wait_for(lambda p: MORE in p.text()[24] and
                              not p.text()[0].startswith("Archive:"), what="the second page")
                rows = pane.text()
                second = screen_text(rows[:24])
                assert second.find(shown(names[per_page])) in range(0, 80), pane.dump()
                for i in range(per_page, 2 * per_page):
                    assert shown(names[i]) in second, (i, pane.dump())

                pane.send_keys("q")
                assert pane.wait_exit() == 0
                assert "files" not in screen_text(pane.text()), pane.dump()
                assert pane.terminal_restored() == []
        finally:
            shutil.rmtree(work)


def test_after_a_stop_and_fg_the_prompt_is_back_and_one_key_goes_on():
    work = tempfile.mkdtemp()
    try:
        with zipfile.ZipFile(os.path.join(work, "long.zip"), "w") as z:
            for i in range(3 * MEMBERS):
                z.writestr("member%03d.txt" % i, b"x")
        with Pane(["bash", "--norc", "--noprofile", "-i"], cwd=work,
                  env={"PS1": "$ ", "HISTFILE": "/dev/null"}) as pane:
            pane.wait_text("$ ")
            pane.type_text("%s -v long.zip" % os.path.join(bin_dir(), "pkzip.exe"))
            pane.send_keys("Enter")
            pane.wait_text(MORE)
            pane.send_keys("C-z")
            pane.wait_text("Stopped")
            pane.type_text("fg")
            pane.send_keys("Enter")
            pane.wait_for(lambda p: MORE in p.text()[-1], what="the prompt after fg")
            pane.type_text("x")  # one key, no Enter: the next page
            pane.wait_for(lambda p: "member0" in "".join(p.text()[:3]) and
                          any("member04" in r for r in p.text()), what="the next page")
            assert not any(r.rstrip().endswith("x") for r in pane.text()), pane.dump()
            pane.type_text("q")
            pane.wait_for(lambda p: any(r.rstrip() == "$" for r in p.text()),
                          what="the shell's prompt")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    run_tests(globals())
