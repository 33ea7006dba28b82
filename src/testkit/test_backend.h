// The scripted backend for tests: keys and clicks go in, the cell array comes out.
// Events are handed to the program one at a time, each when the program next looks
// for input, so every screen can be driven from a unit test without a terminal.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

// Thrown (test builds only) when a screen waits for input and the script is used up,
// so a test that does not finish a screen fails instead of hanging.
struct ScriptExhausted {
};

// Resets the window layer and the input, installs the scripted backend.
void test_screen_begin(bool mouse = true, int video_mode = 3);

void script_key(uint16_t key);
void script_keys(std::initializer_list<uint16_t> keys);
void script_text(const char *text);                  // one key per character, with real scan codes
void script_click(int row, int col, int button = 0); // press and release at one cell
void script_press(int row, int col, int button = 0);
void script_release(int row, int col, int button = 0);
// The time the user takes before the next event: the input clock (which stamps mouse
// presses) moves on by ms. Otherwise the test clock stands still.
void script_wait_ms(int ms);
// Runs check when the program next looks for input after the events scripted
// before it: the place to look at the screen between two keys.
void script_check(std::function<void()> check);
// Events scripted between these two calls are handed over together, at one look
// for input: type-ahead that flush_keys can drop, or several clicks made while
// nobody polled.
void script_batch_begin();
void script_batch_end();
int script_left(); // events (or batches) not yet handed over
int bells_rung();
int presents_count();
int suspends_count(); // screen_suspend calls so far
int resumes_count();
bool screen_suspended(); // between screen_suspend and screen_resume

// Reading the screen back.
std::string screen_text(int row, int col0 = 0, int col1 = 79);
uint8_t screen_char(int row, int col);
uint8_t screen_attr(int row, int col);
std::string screen_dump(); // all 25 rows in UTF-8, for failure messages
