// Shared fixture of the archive-operation tests: a temporary tree mapped as drive C:,
// the in-memory screen with scripted input, and a recorder of program starts.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/list_file.h"
#include "archive/request.h"
#include "platform/dos.h"
#include "testkit/test_backend.h"
#include "screen/screen.h"

namespace op_test
{

// A request for operation on the archive base name archive, with nothing chosen.
inline OperationRequest request_for(Operation operation, const char *archive)
{
    OperationRequest request;
    request.operation = operation;
    request.archive = archive;
    return request;
}

// Every program start of the test, in order.
inline std::vector<ExecRecord> &starts()
{
    static std::vector<ExecRecord> records;
    return records;
}

// What the recorder writes into the redirection file of a dos_run_command (the listing).
inline std::string &listing_text()
{
    static std::string text;
    return text;
}

// Exit code the recorder answers: -1 means "could not be started".
inline int &start_result()
{
    static int rc = 0;
    return rc;
}

// When false, the recorder leaves the redirection file alone (a tool that wrote nothing).
inline bool &write_listing()
{
    static bool on = true;
    return on;
}

// At each start: the current DOS directory and the list file's content ("<none>" if absent).
struct StartScene {
    std::string cwd;
    std::string list_file;
};
inline std::vector<StartScene> &scenes()
{
    static std::vector<StartScene> v;
    return v;
}

inline std::string read_file(const std::filesystem::path &p);

inline int record_start(const ExecRecord &r)
{
    starts().push_back(r);
    StartScene scene;
    char cwd[128] = {};
    dos_get_cwd(cwd, sizeof cwd);
    scene.cwd = cwd;
    std::string host;
    scene.list_file = dos_to_host("KVTEMP.$$$", &host) ? read_file(host) : "<none>";
    scenes().push_back(scene);
    if (!r.redirect.empty() && start_result() != -1 && write_listing()) {
        std::string target;
        if (dos_to_host(r.redirect.c_str(), &target, true)) {
            std::ofstream out(target, std::ios::binary | std::ios::trunc);
            out << listing_text();
        }
    }
    return start_result();
}

// One member line of a "-vb" listing: 47 columns of sizes, method, date and time, then the
// name as given (it runs to the end of the line).
inline std::string member_line(const std::string &name)
{
    std::string head = "    1234  Defl:N      567  54%  12-16-26  16:51 ";
    head.resize(47, ' ');
    return head + name;
}

inline const char *SEPARATOR = " ------  ------   ----- ----  --------  -----  ----  ----";

// A whole listing: header, separator, one line per member, separator, totals; CR LF ends.
inline std::string listing_of(const std::vector<std::string> &names)
{
    std::string out = "Archive:  MYFILES.ZIP\r\n";
    out += " Length  Method   Size  Ratio   Date     Time    CRC-32  Name\r\n";
    out += std::string(SEPARATOR) + "\r\n";
    for (const std::string &n : names)
        out += member_line(n) + "\r\n";
    out += std::string(SEPARATOR) + "\r\n";
    out += "    1234            567  54%                            " +
           std::to_string(names.size()) + " files\r\n";
    return out;
}

inline void write_file(const std::filesystem::path &p, const std::string &content)
{
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

inline std::string read_file(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class OpTest : public ::testing::Test
{
protected:
    std::filesystem::path root;
    std::filesystem::path old_cwd;

    void SetUp() override
    {
        old_cwd = std::filesystem::current_path();
        char tmpl[] = "/tmp/kelva-op-XXXXXX";
        root = mkdtemp(tmpl);
        std::filesystem::current_path(root);
        DriveTable t{};
        t.host[2] = root.string();
        t.count = 26;
        dos_init(t);
        starts().clear();
        scenes().clear();
        listing_text().clear();
        start_result() = 0;
        write_listing() = true;
        dos_set_exec_recorder(record_start);
        test_screen_begin(true, 3);
    }

    void TearDown() override
    {
        release_list_file(); // a test that ends inside an operation leaves its claim
        dos_set_exec_recorder(nullptr);
        std::filesystem::current_path(old_cwd);
        std::filesystem::remove_all(root);
    }

    // The in-memory screen as one string per row, for comparisons.
    static std::vector<std::string> snapshot()
    {
        std::vector<std::string> rows;
        for (int r = 0; r < SCREEN_ROWS; r++) {
            std::string row;
            for (int c = 0; c < SCREEN_COLS; c++) {
                row += (char)screen_char(r, c);
                row += (char)screen_attr(r, c);
            }
            rows.push_back(row);
        }
        return rows;
    }
};

} // namespace op_test
