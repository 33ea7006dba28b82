// The scripted backend for tests. Scripted keys and mouse events wait in a queue
// and are handed to the input layer one at a time (or one batch at a time) each
// time the program looks for input; a screen that waits with the script used up
// gets ScriptExhausted instead of hanging.
#include <cstdio>
#include <deque>
#include <vector>

#include "screen/backend.h"
#include "testkit/test_backend.h"
#include "screen/cp437.h"
#include "screen/input.h"
#include "screen/screen.h"

namespace
{

// The script_ functions build ScriptEvents, and add queues each one as a group of its own or,
// inside a batch, in a shared group. When the program looks for input, test_wait_input takes the
// front group and plays it as clock steps, checks, keys and mouse events. The other backend
// callbacks keep counters and the suspended flag, which the small functions near the end report.
// All of this state is file-wide, so a test starts with test_screen_begin to clear what an earlier
// one left.
struct ScriptEvent {
    bool is_key;
    uint16_t key;
    int button;
    bool down;
    int row, col;
    std::function<void()> check;
    int advance_ms; // script_wait_ms: the test clock moves on
};

// Each element is what one look for input delivers; a single event is a group of one.
std::deque<std::vector<ScriptEvent>> script;
std::vector<ScriptEvent> batch;
bool batching = false;

// test_screen_begin does not set this back, so only differences between times mean anything to a
// test.
int64_t clock_ms = 1000000; // the input clock of the tests: moves only by script_wait_ms

int64_t test_clock()
{
    return clock_ms;
}

int bells = 0;
int presents = 0;
int suspends = 0;
int resumes = 0;
bool suspended = false;

void add(const ScriptEvent &ev)
{
    if (batching)
        batch.push_back(ev);
    else
        script.push_back({ev});
}

void test_present()
{
    presents++;
}

bool test_wait_input(int timeout_ms)
{
    // A zero timeout is only a poll, so an empty script simply means no input; any other timeout
    // would wait for events that cannot come.
    if (script.empty()) {
        if (timeout_ms == 0)
            return false;
        throw ScriptExhausted{};
    }
    // The group leaves the queue before its events run, so a check may script further events
    // without disturbing the loop.
    std::vector<ScriptEvent> group = std::move(script.front());
    script.pop_front();
    for (const ScriptEvent &ev : group) {
        if (ev.advance_ms)
            clock_ms += ev.advance_ms;
        else if (ev.check)
            ev.check();
        else if (ev.is_key)
            input_push_key(ev.key);
        else
            input_mouse_event(ev.button, ev.down, ev.row, ev.col);
    }
    // True means a group was played, even if it held only a check or a clock step and no key or
    // click.
    return true;
}

void test_beep()
{
    bells++;
}

void test_suspend()
{
    suspends++;
    suspended = true;
}

void test_resume()
{
    resumes++;
    suspended = false;
}

Backend test_backend = {
    test_present, test_wait_input, test_beep, test_suspend, test_resume, true, 3};

} // namespace

void test_screen_begin(bool mouse, int mode)
{
    script.clear();
    batch.clear();
    batching = false;
    bells = presents = suspends = resumes = 0;
    suspended = false;
    // Both settings are in place before the install, replacing the initial values in test_backend.
    test_backend.has_mouse = mouse;
    test_backend.video_mode = mode;
    backend_install(&test_backend);
    screen_reset();
    input_reset();
    input_set_clock(test_clock);
}

void script_key(uint16_t key)
{
    add({true, key, 0, false, 0, 0, nullptr, 0});
}

void script_wait_ms(int ms)
{
    // The other fields stay zero or empty, so advance_ms alone marks the event.
    ScriptEvent ev{};
    ev.advance_ms = ms;
    add(ev);
}

void script_keys(std::initializer_list<uint16_t> keys)
{
    for (uint16_t k : keys)
        script_key(k);
}

void script_text(const char *text)
{
    for (const char *p = text; *p; p++)
        script_key(key_for_char(*p));
}

void script_press(int row, int col, int button)
{
    add({false, 0, button, true, row, col, nullptr, 0});
}

void script_release(int row, int col, int button)
{
    add({false, 0, button, false, row, col, nullptr, 0});
}

void script_click(int row, int col, int button)
{
    // Outside a batch these are two groups, so the program sees the press at one look and the
    // release at the next.
    script_press(row, col, button);
    script_release(row, col, button);
}

void script_check(std::function<void()> check)
{
    add({false, 0, 0, false, 0, 0, std::move(check), 0});
}

void script_batch_begin()
{
    batching = true;
    batch.clear();
}

void script_batch_end()
{
    batching = false;
    // An empty batch queues nothing and so does not use up a look for input.
    if (!batch.empty())
        script.push_back(std::move(batch));
    batch.clear();
}

int script_left()
{
    // A batch counts once, however many events it holds.
    return static_cast<int>(script.size());
}

int bells_rung()
{
    return bells;
}

int presents_count()
{
    return presents;
}

int suspends_count()
{
    return suspends;
}

int resumes_count()
{
    return resumes;
}

bool screen_suspended()
{
    return suspended;
}

std::string screen_text(int row, int col0, int col1)
{
    std::string s;
    if (row < 0 || row >= SCREEN_ROWS)
        return s;
    // Both column ends are included and clipped to the screen. The result holds raw code page 437
    // bytes, not UTF-8.
    for (int c = col0 < 0 ? 0 : col0; c <= col1 && c < SCREEN_COLS; c++)
        s += static_cast<char>(screen_cells[row][c].ch);
    return s;
}

uint8_t screen_char(int row, int col)
{
    // Nothing is clipped here, unlike in screen_text, so row and col must lie inside the cell
    // array.
    return screen_cells[row][col].ch;
}

uint8_t screen_attr(int row, int col)
{
    return screen_cells[row][col].attr;
}

std::string screen_dump()
{
    std::string s;
    for (int r = 0; r < SCREEN_ROWS; r++) {
        char line[8];
        std::snprintf(line, sizeof line, "%2d|", r);
        s += line;
        for (int c = 0; c < SCREEN_COLS; c++) {
            char utf8[4];
            // The append relies on the returned length n, not on a terminating zero.
            int n = cp437_to_utf8(screen_cells[r][c].ch, utf8);
            s.append(utf8, static_cast<size_t>(n));
        }
        s += "|\n";
    }
    return s;
}
