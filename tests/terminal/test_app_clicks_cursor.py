"""Clicks and the text cursor in a real terminal: a click that ends a wait (a notice, the
archiver's "Press any key...") is used up and does not act on the next screen; the second
press of a double-click does not act on the list the first one replaced; the name field's
cursor is visible in tmux (whose "very visible" cursor sequence would not show it)."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from op_flow import Flow, make_zip  # noqa: E402
from tmux_harness import run_tests  # noqa: E402


def test_a_click_that_closes_invalid_drive_does_not_start_browsing():
    with Flow({"work/a.txt": "a"}) as f:
        p = f.pane
        f.choose("z")
        p.type_text("1")
        p.wait_text(" Invalid Drive ")
        p.click(11, 14)  # on <ENTER> of the drive prompt, outside the notice
        p.wait_gone(" Invalid Drive ")
        p.type_text("2")  # the drive prompt is still the screen that reads keys
        p.wait_text(" Invalid Drive ")
        assert "SUB-DIRECTORIES" not in "\n".join(p.text()), p.dump()
        p.send_keys("Enter")  # closes the notice
        p.wait_gone(" Invalid Drive ")
        p.wait_text("Enter a drive letter", row=10)
        p.send_keys("Escape")
        f.back_at_menu("z")
        f.quit()


def test_a_click_that_ends_press_any_key_does_not_choose_from_the_menu():
    with Flow({"work/a.txt": "a"}) as f:
        p = f.pane
        make_zip(f.path("work", "notes.zip"), {"n.txt": "n"})
        f.choose("v")
        f.drive_d_directory(0, "D:\\WORK\\*.zip")
        f.to_file_panel("Select a file")
        f.pick_first("view")
        p.wait_text("Press any key...", timeout=60)
        p.click(2, 23)  # where " Unzip " stands on the menu bar
        f.back_at_menu("v")
        p.send_keys("Right")  # the menu bar reads keys: Unzip was not started
        f.back_at_menu("u")
        assert "Enter a drive letter" not in "\n".join(p.text()), p.dump()
        f.quit()


def test_the_second_press_of_a_double_click_does_not_enter_the_new_list():
    # The second press must come within the double-click interval of the first one's
    # arrival, after the program has acted on the first; a run where the machine was too
    # slow to make that so tells nothing and starts again with a fresh program.
    for _ in range(5):
        with Flow({"case/sub/x.txt": "x", "work/a.txt": "a"}) as f:
            p = f.pane
            f.choose("z")
            p.send_keys("d")
            p.wait_text("D:\\*", row=6, col=3)
            p.send_keys("Enter")
            p.wait_text("CASE", row=10)
            start = time.monotonic()
            p.click(10, 5)  # CASE
            p.wait_text("D:\\CASE\\*.*", row=6, col=3)
            p.click(10, 5)  # now on SUB
            if time.monotonic() - start >= 0.4:
                continue
            # Esc, read after the second press: one level up from CASE (from SUB it would
            # give D:\CASE).
            p.send_keys("Escape")
            p.wait_text("D:\\*.*    ", row=6, col=3)
            # Both presses sent as one input, as a quick double-click reaches a busy
            # program: one level too. The Esc before ended the interval of the last click.
            p.double_click(10, 5)
            p.wait_text("D:\\CASE\\*.*", row=6, col=3)
            p.send_keys("Escape")
            p.wait_text("D:\\*.*    ", row=6, col=3)
            # Presses later than the interval act again.
            p.click(10, 5)
            p.wait_text("D:\\CASE\\*.*", row=6, col=3)
            p.wait_past_double_click()
            p.click(10, 5)
            p.wait_text("D:\\CASE\\SUB\\*.*", row=6, col=3)
            p.send_keys("Escape", "Escape", "Escape")
            p.wait_text("Enter a drive letter", row=10)
            p.send_keys("Escape")
            f.back_at_menu("z")
            f.quit()
            return
    raise AssertionError("the machine never sent two clicks within 0.4 s")


def test_the_name_fields_cursor_is_visible_in_tmux():
    with Flow({"work/a.txt": "a"}) as f:
        p = f.pane
        f.to_zip_options("A.TXT        ")
        assert p.query("#{cursor_flag}") == "0"  # no cursor in the menus
        f.create_to_name_field()
        p.wait_for(lambda pane: pane.query("#{cursor_flag}") == "1", what="the cursor shown")
        assert (p.query("#{cursor_y}"), p.query("#{cursor_x}")) == ("6", "24")
        p.type_text("AB")
        p.wait_for(lambda pane: pane.query("#{cursor_x}") == "26", what="the cursor moved on")
        assert p.query("#{cursor_flag}") == "1"
        p.type_text("CDEFGHX")  # the ninth is refused: the refusal shape, still shown
        p.wait_text("ABCDEFGH", row=6)
        assert p.query("#{cursor_flag}") == "1"
        p.send_keys("Escape")
        p.wait_text("Press any key to ZIP...", row=9)
        p.wait_for(lambda pane: pane.query("#{cursor_flag}") == "0", what="the cursor hidden")
        p.send_keys("C-c")
        p.wait_exit()
        assert p.terminal_restored() == []


run_tests(globals())
