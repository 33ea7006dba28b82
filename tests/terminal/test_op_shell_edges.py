"""Kelva started from an interactive shell, around an archiver's run: after Quit the
terminal shows the cleared screen with the shell's prompt at its top, not the archiver's
output; Ctrl-Z and fg at "Press any key..." write the prompt again."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from op_flow import Flow, make_zip  # noqa: E402
from tmux_harness import run_tests  # noqa: E402

MEMBERS = {"first.txt": b"1" * 300, "second.txt": b"2"}


def view_until_press_any_key(f):
    make_zip(f.path("arch", "notes.zip"), MEMBERS)
    f.choose("v")
    f.drive_d_directory(0, "D:\\ARCH\\*.zip")
    f.to_file_panel("Select a file")
    f.pane.wait_text("NOTES.ZIP", row=5)
    f.pick_first("view")
    f.pane.wait_text("Press any key...", timeout=60)


def quit_to_the_shell(f):
    f.pane.click(2, 50)
    f.pane.wait_text("Quit Kelva?", row=6)
    f.pane.send_keys("y")
    f.pane.wait_for(lambda p: p.query("#{alternate_on}") == "0" and p.text()[0].rstrip() == "$",
                    what="the shell's prompt")


def test_after_quit_the_cleared_screen_and_the_prompt_at_the_top():
    with Flow({"arch/": None}, shell=True) as f:
        view_until_press_any_key(f)
        assert "first.txt" in "".join(f.pane.text()).lower()
        f.pane.send_keys("Enter")
        f.back_at_menu("v")
        quit_to_the_shell(f)
        rows = f.pane.text()
        assert all(r.strip() == "" for r in rows[1:]), f.pane.dump()
        assert (f.pane.query("#{cursor_y}"), f.pane.query("#{cursor_x}")) == ("0", "2")
        assert not f.pane.mouse_on()


def test_ctrl_z_and_fg_at_press_any_key_write_the_prompt_again():
    with Flow({"arch/": None}, shell=True) as f:
        p = f.pane
        view_until_press_any_key(f)
        p.send_keys("C-z")
        p.wait_text("Stopped")
        p.type_text("fg")
        p.send_keys("Enter")

        def prompt_below_fg(pane):
            rows = pane.text()
            fg = max((i for i, r in enumerate(rows) if r.startswith("$ fg")), default=None)
            return fg is not None and any("Press any key..." in r for r in rows[fg + 1:])
        p.wait_for(prompt_below_fg, what="Press any key... after fg")
        assert p.mouse_on()
        p.send_keys("Enter")  # the wait goes on as before
        f.back_at_menu("v")
        assert f.leftovers() == []
        quit_to_the_shell(f)


if __name__ == "__main__":
    run_tests(globals())
