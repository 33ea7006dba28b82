// Small fixtures shared by the browser's screen tests: temporary directory trees,
// hand-built name lists, the DOS drive table over a temporary tree, and reading
// window rows back from the screen.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "browser/lists.h"
#include "platform/dos.h"
#include "testkit/test_backend.h"
#include "screen/input.h"
#include "screen/screen.h"

// What a panel's run() answers (an empty answer) when the script ran out with the panel
// still waiting.
inline constexpr std::nullopt_t RUNNING = std::nullopt;

// One scripted input: a key, or (key 0) a click of a button at a screen cell.
struct Input {
    uint16_t key;
    int row, col;
    int button;
};
inline Input key(uint16_t k)
{
    return {k, 0, 0, 0};
}
inline Input letter(char c)
{
    return {key_for_char(c), 0, 0, 0};
}
inline Input click(int row, int col, int button = 0)
{
    return {0, row, col, button};
}
// The user pausing: the input clock moves on (button -1 marks it). Clicks closer than the
// double-click interval after one that replaced a list are dropped.
inline Input pause_ms(int ms)
{
    return {0, ms, 0, -1};
}
inline void script_inputs(const std::vector<Input> &script)
{
    for (const Input &in : script) {
        if (in.key != 0)
            script_key(in.key);
        else if (in.button < 0)
            script_wait_ms(in.row);
        else
            script_click(in.row, in.col, in.button);
    }
}

// A temporary directory, removed with everything in it when the fixture ends.
struct TempTree {
    std::string root;

    TempTree()
    {
        char pattern[] = "/tmp/kelva-browser-XXXXXX";
        root = mkdtemp(pattern);
    }
    ~TempTree()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    std::string path(const std::string &rel) const { return root + "/" + rel; }
    void dir(const std::string &rel) const { mkdir(path(rel).c_str(), 0755); }
    void file(const std::string &rel, const std::string &content = "") const
    {
        int fd = open(path(rel).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            if (write(fd, content.data(), content.size()) < 0) {
            }
            close(fd);
        }
    }
};

// Drive C: is the tree's root, and the current directory; every other letter unmapped.
inline void install_drive_c(const TempTree &tree, int drive_count = DOS_DRIVE_COUNT)
{
    DriveTable table{};
    table.host[2] = tree.root;
    table.count = drive_count;
    if (chdir(tree.root.c_str()) != 0) {
    }
    dos_init(table);
}

// A FileEntry built by hand: the name blank-padded to 14 bytes, newline, NUL.
inline void make_entry(FileEntry *entry, const char *name)
{
    memset(entry->text, ' ', 14);
    memcpy(entry->text, name, strlen(name));
    entry->text[14] = '\n';
    entry->text[15] = '\0';
}

// A list of hand-built entries kept in the fixture's own storage.
struct TestFiles {
    FileEntry storage[LIST_SLOTS];
    FileList list{};
    int count = 0;

    void add(const char *name)
    {
        make_entry(&storage[count], name);
        list[count] = &storage[count];
        count++;
        list[count] = nullptr;
    }
    // count names "F01" ... as the lists of the tests use them
    void numbered(int n, const char *prefix = "F")
    {
        for (int i = 1; i <= n; i++) {
            char name[16];
            snprintf(name, sizeof name, "%s%02d", prefix, i);
            add(name);
        }
    }
    bool marked(int i) const { return storage[i].text[MARK_BYTE] == MARK; }
    int marks() const
    {
        int n = 0;
        for (int i = 0; i < count; i++)
            n += marked(i);
        return n;
    }
};

struct TestDirs {
    DirName storage[LIST_SLOTS];
    DirList list{};
    int count = 0;

    void add(const char *name)
    {
        size_t length = strnlen(name, sizeof storage[count].name - 1);
        memcpy(storage[count].name, name, length);
        storage[count].name[length] = '\0';
        list[count] = &storage[count];
        count++;
        list[count] = nullptr;
    }
    void numbered(int n, const char *prefix = "D")
    {
        for (int i = 1; i <= n; i++) {
            char name[16];
            snprintf(name, sizeof name, "%s%02d", prefix, i);
            add(name);
        }
    }
};

// Screen text from col0 to col1 with trailing blanks removed.
inline std::string screen_trimmed(int row, int col0, int col1)
{
    std::string s = screen_text(row, col0, col1);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// True when every cell from col0 to col1 of a screen row carries attr.
inline bool row_attr_is(int row, int col0, int col1, uint8_t attr)
{
    for (int c = col0; c <= col1; c++)
        if (screen_attr(row, c) != attr)
            return false;
    return true;
}

constexpr uint8_t PANEL = 0x17; // panel_attr, colour scheme
constexpr uint8_t BAR = 0x71;   // swap_attr(panel_attr)
constexpr uint8_t PANEL_TITLE = 0x1B;
constexpr uint8_t HELP = 0x78;
constexpr uint8_t BOX_BORDER = 0x7F;
constexpr uint8_t KEY = 0x7A;
constexpr uint8_t PROMPT = 0x5F;
constexpr uint8_t PROMPT_KEY = 0x5A;
constexpr uint8_t ALERT = 0x4F;

// The windows of the browser screen, placed as the controller places them.
inline WindowHandle open_path_window()
{
    return open_window(PAGE_BORDERED, 4, 1, 54, 2, colours.panel_attr, colours.panel_title_attr);
}
inline WindowHandle open_dir_window()
{
    WindowHandle w =
        open_window(PAGE_BORDERED, 9, 1, 15, 10, colours.panel_attr, colours.panel_title_attr);
    wn_title(w, "SUB-DIRECTORIES");
    return w;
}
inline WindowHandle open_file_window()
{
    return open_window(PAGE_BORDERED, 4, 60, 17, 16, colours.panel_attr, colours.panel_title_attr);
}
