// Small temporary trees for the DOS layer's tests and the scanning tests: a
// directory under /tmp that the test fills, installed as a drive, removed afterwards.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos.h"

struct TempTree {
    std::string root;

    TempTree()
    {
        char name[] = "/tmp/kelva_dos_XXXXXX";
        root = mkdtemp(name);
        chmod(root.c_str(), 0755);
    }
    ~TempTree()
    {
        if (chdir("/") != 0)
            abort();
        std::error_code ec;
        for (auto &e : std::filesystem::recursive_directory_iterator(root, ec))
            if (e.is_directory(ec) && !e.is_symlink(ec))
                chmod(e.path().c_str(), 0755);
        std::filesystem::remove_all(root, ec);
    }
    std::string path(const std::string &rel) const { return rel.empty() ? root : root + "/" + rel; }
    void dir(const std::string &rel) const { std::filesystem::create_directories(path(rel)); }
    void file(const std::string &rel, const std::string &content = "") const
    {
        std::ofstream(path(rel), std::ios::binary) << content;
    }
    void link(const std::string &target, const std::string &rel) const
    {
        std::filesystem::create_symlink(target, path(rel));
    }
    std::string read(const std::string &rel) const
    {
        std::ifstream in(path(rel), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool exists(const std::string &rel) const
    {
        struct stat st;
        return lstat(path(rel).c_str(), &st) == 0;
    }
};

// A drive table with the given letters mapped, as a test builds it.
inline DriveTable test_drive_table(std::initializer_list<std::pair<char, std::string>> drives,
                                   int count = DOS_DRIVE_COUNT)
{
    DriveTable t{};
    t.count = count;
    for (auto &d : drives)
        t.host[d.first - 'A'] = d.second;
    return t;
}

// The tree as drive C:, its root the working directory and current.
inline void install_tree_as_c(const TempTree &tree)
{
    if (chdir(tree.root.c_str()) != 0)
        abort();
    dos_init(test_drive_table({{'C', tree.root}}));
}
