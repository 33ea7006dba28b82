// The ncursesw backend (see terminal_backend.h).
//
// Output: each present compares the cell array with what was last sent and draws
// only the cells that changed, as code page 437 glyphs in their Unicode form (ASCII
// stand-ins when the locale is not UTF-8), with the attribute as colours or, without
// colours, as reverse, bold, underline and blink. The 80 x 25 screen sits at the top
// left of a larger terminal; a smaller one shows a short message until it grows.
//
// Input is read from the terminal directly (poll and read), not through curses, so
// the escape delay is ours (25 ms) and both mouse encodings are understood; the wait
// blocks in poll with a timeout and never spins.
//
// Signals: SIGINT, SIGTERM and SIGHUP put the terminal back (mouse reports off,
// normal screen, cursor shown, the shell's terminal modes) and then end the process
// as the signal would. SIGTSTP does the same before stopping and takes the screen
// back on SIGCONT (at "Press any key...", the prompt is written again). SIGWINCH wakes the wait so
// the screen is redrawn at the new size.
#include "terminal/terminal_backend.h"

#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <ncursesw/curses.h>

#include "screen/backend.h"
#include "terminal/terminal_input.h"
#include "screen/cp437.h"
#include "screen/screen.h"
#include "base/io_full.h"

namespace
{

constexpr int ESCAPE_DELAY_MS = 25;
const char MOUSE_ON[] = "\033[?1000h\033[?1006h";
const char MOUSE_OFF[] = "\033[?1006l\033[?1000l";
const char TOO_SMALL[] = "Kelva needs a terminal of 80 x 25 or more.";

enum class Mode { off, curses, suspended };

// Read by the signal handlers: a lock-free atomic is safe there.
std::atomic<Mode> mode = Mode::off;
static_assert(std::atomic<Mode>::is_always_lock_free);
volatile sig_atomic_t plain_raw = 0; // suspended, and waiting for a key on the plain terminal
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t continued = 0;
volatile sig_atomic_t continued_plain = 0; // continued while waiting on the plain terminal

termios shell_termios;   // as the terminal was found
termios program_termios; // curses mode
termios plain_termios;   // suspended and waiting for a key
bool have_termios = false;

char leave_sequence[256]; // mouse off, attributes off, cursor shown, normal screen
size_t leave_len = 0;
char enter_sequence[128]; // alternate screen and mouse on (after a stop)
size_t enter_len = 0;
int wake_pipe[2] = {-1, -1};

bool utf8 = false;
bool has_mouse_reports = false;
bool colour = false;
bool bright_colours = false; // 16 foreground colours, else bold for bright
bool wide_pairs = false;     // a pair for each of the 128 colour combinations

Cell shown[SCREEN_ROWS][SCREEN_COLS];
bool redraw_all = true;
bool too_small = false;
int cursor_visibility = -1; // as last given to curs_set
// The cursor's shape through the terminal's DECSCUSR capability (Ss, reset by Se), when
// it has both: 2 steady block, 4 steady underline; -1 not sent yet.
const char *shape_set = nullptr;
const char *shape_reset = nullptr;
int cursor_shape = -1;

TerminalDecoder decoder;

// The terminal's output; a terminal gone away is noticed by the input, not here.
void write_all(const char *data, size_t len)
{
    (void)write_full(STDOUT_FILENO, data, len);
}

void append(char *buf, size_t size, size_t *len, const char *text)
{
    if (text == nullptr || text == reinterpret_cast<const char *>(-1))
        return;
    size_t n = std::strlen(text);
    if (*len + n < size) {
        std::memcpy(buf + *len, text, n);
        *len += n;
    }
}

void wake()
{
    if (wake_pipe[1] >= 0) {
        char b = 1;
        ssize_t n = write(wake_pipe[1], &b, 1);
        (void)n;
    }
}

// The plain terminal cleared in its own colours, the cursor at the top-left corner.
void write_clear()
{
    const char *clear = tigetstr("clear");
    if (clear != nullptr && clear != reinterpret_cast<const char *>(-1))
        write_all(clear, std::strlen(clear));
    else
        write_all("\033[H\033[2J", 7);
}

// ---- signals -----------------------------------------------------------

void give_terminal_back_now()
{
    if (mode == Mode::curses)
        write_all(leave_sequence, leave_len);
    else if (plain_raw)
        write_all(MOUSE_OFF, sizeof MOUSE_OFF - 1);
    if (have_termios)
        tcsetattr(STDIN_FILENO, TCSANOW, &shell_termios);
}

void on_fatal_signal(int sig)
{
    give_terminal_back_now();
    mode = Mode::off;
    signal(sig, SIG_DFL);
    raise(sig);
}

void on_stop_signal(int sig)
{
    int saved_errno = errno;
    bool was_curses = mode == Mode::curses;
    bool was_plain = plain_raw != 0;
    if (was_curses || was_plain)
        give_terminal_back_now();
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig); // stops here until SIGCONT
    sigprocmask(SIG_BLOCK, &set, nullptr);
    struct sigaction sa = {};
    sa.sa_handler = on_stop_signal;
    sigaction(sig, &sa, nullptr);
    if (was_curses) {
        tcsetattr(STDIN_FILENO, TCSANOW, &program_termios);
        write_all(enter_sequence, enter_len);
        continued = 1;
        wake();
    } else if (was_plain) {
        tcsetattr(STDIN_FILENO, TCSANOW, &plain_termios);
        if (has_mouse_reports)
            write_all(MOUSE_ON, sizeof MOUSE_ON - 1);
        continued_plain = 1; // the shell wrote over the prompt: the wait writes it again
        wake();
    }
    errno = saved_errno;
}

void on_resize_signal(int)
{
    int saved_errno = errno;
    resized = 1;
    wake();
    errno = saved_errno;
}

void install_signals()
{
    struct sigaction sa = {};
    sa.sa_handler = on_fatal_signal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    sa.sa_handler = on_stop_signal;
    sigaction(SIGTSTP, &sa, nullptr);
    sa.sa_handler = on_resize_signal;
    sigaction(SIGWINCH, &sa, nullptr);
}

void remove_signals()
{
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    signal(SIGTSTP, SIG_DFL);
    signal(SIGWINCH, SIG_DFL);
}

// ---- output ------------------------------------------------------------

// Code page 437 colour order (blue first) to curses order (red first).
const short CURSES_COLOUR[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

void set_up_colours()
{
    start_color();
    bright_colours = COLORS >= 16;
    wide_pairs = COLOR_PAIRS > 128;
    for (int bg = 0; bg < 8; bg++) {
        for (int fg = 0; fg < 16; fg++) {
            if (!bright_colours && fg >= 8)
                continue;
            short f = static_cast<short>(CURSES_COLOUR[fg & 7] + (fg >= 8 ? 8 : 0));
            if (wide_pairs)
                init_pair(static_cast<short>(1 + bg * 16 + fg), f, CURSES_COLOUR[bg]);
            else if (bg * 8 + fg > 0 && bg * 8 + fg < COLOR_PAIRS)
                init_pair(static_cast<short>(bg * 8 + fg), f, CURSES_COLOUR[bg]);
        }
    }
}

void cell_style(uint8_t a, attr_t *attrs, short *pair, bool *invisible)
{
    int fg = a & 0x0F, bg = (a >> 4) & 7;
    *attrs = (a & 0x80) ? A_BLINK : A_NORMAL;
    *pair = 0;
    *invisible = false;
    if (colour) {
        if (!bright_colours) {
            if (fg & 8)
                *attrs |= A_BOLD;
            fg &= 7;
        }
        if (wide_pairs)
            *pair = static_cast<short>(1 + bg * 16 + fg);
        else if (bg * 8 + fg < COLOR_PAIRS)
            *pair = static_cast<short>(bg * 8 + fg);
        return;
    }
    // No colours: the monochrome adapter's reading of the attribute byte.
    if (bg != 0)
        *attrs |= A_REVERSE;
    else if ((fg & 7) == 0)
        *invisible = true;
    else if ((fg & 7) == 1)
        *attrs |= A_UNDERLINE;
    if (fg & 8)
        *attrs |= A_BOLD;
}

void draw_cell(int r, int c, Cell cell)
{
    attr_t attrs;
    short pair;
    bool invisible;
    cell_style(cell.attr, &attrs, &pair, &invisible);
    uint8_t ch = invisible ? ' ' : cell.ch;
    wchar_t text[2] = {utf8 ? static_cast<wchar_t>(cp437_to_unicode(ch))
                            : static_cast<wchar_t>(cp437_to_ascii(ch)),
                       0};
    cchar_t cc;
    setcchar(&cc, text, attrs, pair, nullptr);
    mvwadd_wch(stdscr, r, c, &cc); // the bottom-right cell reports ERR but is drawn
}

void set_cursor_visibility(int v)
{
    if (v != cursor_visibility) {
        curs_set(v);
        cursor_visibility = v;
    }
}

void send_cursor_shape(int shape)
{
    if (shape_set == nullptr || shape == cursor_shape)
        return;
    const char *seq = tiparm(shape_set, shape);
    if (seq != nullptr)
        write_all(seq, std::strlen(seq));
    cursor_shape = shape;
}

void take_new_size()
{
    resized = 0;
    winsize ws;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        resizeterm(ws.ws_row, ws.ws_col);
    redraw_all = true;
}

void terminal_present()
{
    if (mode != Mode::curses)
        return;
    if (resized)
        take_new_size();
    if (continued) {
        continued = 0;
        redraw_all = true;
        cursor_shape = -1; // the stop reset it
    }
    if (LINES < SCREEN_ROWS || COLS < SCREEN_COLS) {
        if (!too_small || redraw_all) {
            too_small = true;
            redraw_all = false;
            werase(stdscr);
            mvwaddnstr(stdscr, 0, 0, TOO_SMALL, COLS);
            set_cursor_visibility(0);
            leaveok(stdscr, TRUE);
            clearok(curscr, TRUE);
            wrefresh(stdscr);
        }
        return;
    }
    if (too_small) {
        too_small = false;
        redraw_all = true;
    }
    if (redraw_all) {
        werase(stdscr);
        clearok(curscr, TRUE);
    }
    for (int r = 0; r < SCREEN_ROWS; r++) {
        for (int c = 0; c < SCREEN_COLS; c++) {
            Cell cell = screen_cells[r][c];
            if (redraw_all || cell.ch != shown[r][c].ch || cell.attr != shown[r][c].attr) {
                draw_cell(r, c, cell);
                shown[r][c] = cell;
            }
        }
    }
    redraw_all = false;
    int shape = -1;
    if (text_cursor.visible && text_cursor.row >= 0 && text_cursor.row < SCREEN_ROWS &&
        text_cursor.col >= 0 && text_cursor.col < SCREEN_COLS) {
        // Always the terminal's normal visible cursor: the "very visible" one (curs_set 2)
        // does not turn a hidden cursor back on in tmux or GNU screen. Its shape, where the
        // terminal can set one: a block for a cursor covering half the cell or more, else
        // an underline.
        int total = display_is_mono() ? 14 : 8;
        int lines = text_cursor.shape_end - text_cursor.shape_start + 1;
        leaveok(stdscr, FALSE);
        wmove(stdscr, text_cursor.row, text_cursor.col);
        set_cursor_visibility(lines <= 0 ? 0 : 1);
        shape = lines * 2 >= total ? 2 : 4;
    } else {
        set_cursor_visibility(0);
        leaveok(stdscr, TRUE);
    }
    wnoutrefresh(stdscr);
    doupdate();
    if (shape > 0)
        send_cursor_shape(shape);
}

// ---- input -------------------------------------------------------------

// The terminal is gone: end as a hangup would, through whatever handlers are installed
// for SIGHUP (the clean-up of a temporary file stands in front of ours), never around them.
void hang_up()
{
    raise(SIGHUP);
    on_fatal_signal(SIGHUP); // only reached when a handler in front let the signal pass
}

void enter_plain_raw()
{
    if (plain_raw || !have_termios)
        return;
    plain_termios = shell_termios;
    plain_termios.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    plain_termios.c_cc[VMIN] = 1;
    plain_termios.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &plain_termios);
    if (has_mouse_reports)
        write_all(MOUSE_ON, sizeof MOUSE_ON - 1);
    plain_raw = 1;
}

void leave_plain_raw()
{
    if (!plain_raw)
        return;
    if (has_mouse_reports)
        write_all(MOUSE_OFF, sizeof MOUSE_OFF - 1);
    tcsetattr(STDIN_FILENO, TCSANOW, &shell_termios);
    plain_raw = 0;
}

// Reads what is there; false when the terminal is gone.
bool read_some(int *events)
{
    unsigned char buf[1024];
    ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0)
        return errno == EINTR || errno == EAGAIN;
    if (n == 0)
        return false;
    *events += decoder_feed(&decoder, buf, static_cast<size_t>(n));
    return true;
}

bool terminal_wait_input(int timeout_ms)
{
    if (mode == Mode::off)
        return false;
    if (mode == Mode::suspended)
        enter_plain_raw();
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    int rc = poll(fds, 2, timeout_ms);
    if (rc <= 0)
        return false;
    int events = 0;
    if (fds[1].revents & POLLIN) {
        char drain[64];
        while (read(wake_pipe[0], drain, sizeof drain) > 0) {
        }
        if (mode == Mode::curses && (resized || continued))
            terminal_present();
        if (mode == Mode::suspended && continued_plain) {
            continued_plain = 0;
            const char *prompt = plain_prompt();
            write_all(prompt, std::strlen(prompt));
        }
    }
    if (fds[0].revents & POLLIN) {
        if (!read_some(&events))
            hang_up();
        // An escape sequence split across reads: give it the escape delay to complete.
        while (decoder_pending(&decoder)) {
            pollfd more = {STDIN_FILENO, POLLIN, 0};
            if (poll(&more, 1, ESCAPE_DELAY_MS) > 0) {
                if (!read_some(&events))
                    hang_up();
            } else {
                events += decoder_flush(&decoder);
            }
        }
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
        hang_up();
    }
    // Keys typed while the screen is too small to be seen are not acted on.
    if (mode == Mode::curses && too_small && events > 0) {
        input_reset();
        return false;
    }
    return events > 0;
}

void terminal_beep()
{
    if (mode == Mode::curses)
        beep();
    else
        write_all("\a", 1);
}

void terminal_suspend()
{
    if (mode != Mode::curses)
        return;
    if (has_mouse_reports)
        write_all(MOUSE_OFF, sizeof MOUSE_OFF - 1);
    if (shape_reset != nullptr && cursor_shape >= 0)
        write_all(shape_reset, std::strlen(shape_reset));
    cursor_shape = -1;
    def_prog_mode();
    endwin();
    write_clear(); // the child program writes on a cleared plain screen, from the top
    mode = Mode::suspended;
}

void terminal_resume()
{
    if (mode != Mode::suspended)
        return;
    leave_plain_raw();
    mode = Mode::curses;
    reset_prog_mode();
    if (has_mouse_reports)
        write_all(MOUSE_ON, sizeof MOUSE_ON - 1);
    cursor_visibility = -1;
    redraw_all = true;
    terminal_present();
}

Backend terminal = {terminal_present,
                    terminal_wait_input,
                    terminal_beep,
                    terminal_suspend,
                    terminal_resume,
                    false,
                    3};

} // namespace

bool terminal_start()
{
    if (mode != Mode::off)
        return true;
    std::setlocale(LC_ALL, "");
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        return false;
    utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    have_termios = tcgetattr(STDIN_FILENO, &shell_termios) == 0;
    SCREEN *screen = newterm(nullptr, stdout, stdin);
    if (screen == nullptr)
        return false;
    set_term(screen);
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);

    const char *no_color = std::getenv("NO_COLOR");
    if (no_color != nullptr && no_color[0] != '\0') {
        terminal.video_mode = 2;
        colour = false;
    } else if (has_colors()) {
        terminal.video_mode = 3;
        colour = true;
        set_up_colours();
    } else {
        terminal.video_mode = 7;
        colour = false;
    }
    shape_set = tigetstr("Ss");
    shape_reset = tigetstr("Se");
    if (shape_set == nullptr || shape_set == reinterpret_cast<const char *>(-1) ||
        shape_reset == nullptr || shape_reset == reinterpret_cast<const char *>(-1))
        shape_set = shape_reset = nullptr;
    cursor_shape = -1;
    const char *kmous = tigetstr("kmous");
    has_mouse_reports = kmous != nullptr && kmous != reinterpret_cast<const char *>(-1) && *kmous;
    terminal.has_mouse = has_mouse_reports;

    leave_len = 0;
    append(leave_sequence, sizeof leave_sequence, &leave_len, MOUSE_OFF);
    append(leave_sequence, sizeof leave_sequence, &leave_len, tigetstr("sgr0"));
    append(leave_sequence, sizeof leave_sequence, &leave_len, tigetstr("cnorm"));
    append(leave_sequence, sizeof leave_sequence, &leave_len, shape_reset);
    append(leave_sequence, sizeof leave_sequence, &leave_len, tigetstr("rmcup"));
    enter_len = 0;
    append(enter_sequence, sizeof enter_sequence, &enter_len, tigetstr("smcup"));
    if (has_mouse_reports)
        append(enter_sequence, sizeof enter_sequence, &enter_len, MOUSE_ON);

    if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
        wake_pipe[0] = wake_pipe[1] = -1;
    decoder_reset(&decoder);
    mode = Mode::curses;
    redraw_all = true;
    too_small = false;
    cursor_visibility = -1;
    leaveok(stdscr, TRUE);
    set_cursor_visibility(0);
    wnoutrefresh(stdscr);
    doupdate(); // enters full-screen mode now
    if (have_termios)
        tcgetattr(STDIN_FILENO, &program_termios);
    install_signals();
    if (has_mouse_reports)
        write_all(MOUSE_ON, sizeof MOUSE_ON - 1);
    backend_install(&terminal);
    return true;
}

void terminal_stop()
{
    if (mode == Mode::off)
        return;
    if (mode == Mode::suspended) {
        leave_plain_raw();
    } else {
        if (has_mouse_reports)
            write_all(MOUSE_OFF, sizeof MOUSE_OFF - 1);
        if (shape_reset != nullptr && cursor_shape >= 0)
            write_all(shape_reset, std::strlen(shape_reset));
        set_cursor_visibility(1);
        endwin();
    }
    if (have_termios)
        tcsetattr(STDIN_FILENO, TCSANOW, &shell_termios);
    // The program ends on its cleared screen, as it began: whatever an archiver left on
    // the plain terminal goes, and the shell's prompt comes at the top-left corner.
    write_clear();
    mode = Mode::off;
    remove_signals();
    backend_install(nullptr);
}
