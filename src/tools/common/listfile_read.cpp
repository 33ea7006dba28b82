// List-file reading: DOS text lines to names, and finding the file by its DOS name.
#include "tools/common/listfile_read.h"

#include "base/host_path.h"
#include "platform/dos_names.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "contract/archivers.h"

void listfile_parse(const char *text, size_t length, std::vector<std::string> *names)
{
    const char *end = text + length;
    // The end mark is looked for before the lines are split, so text before it on the same line
    // still counts: "A", newline, "B", 0x1A, "C" gives A and B.
    if (const void *eof = memchr(text, DOS_TEXT_END, length))
        end = static_cast<const char *>(eof);
    const char *p = text;
    while (p < end) {
        const char *nl = static_cast<const char *>(memchr(p, '\n', size_t(end - p)));
        const char *line_end = nl ? nl : end;
        std::string_view name = list_file_line_name(std::string_view(p, size_t(line_end - p)));
        if (!name.empty())
            names->emplace_back(name);
        // A last line without a newline is still taken, and then ends the loop.
        p = nl ? nl + 1 : end;
    }
}

bool listfile_read(const char *path, std::vector<std::string> *names)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return false;
    std::string text;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    bool failed = ferror(f);
    // Saved before fclose, which may change errno.
    int err = errno;
    fclose(f);
    if (failed) {
        errno = err;
        return false;
    }
    // Names are gathered apart and appended only once all pass, so a failure leaves the caller's
    // list as it was.
    std::vector<std::string> got;
    listfile_parse(text.data(), text.size(), &got);
    for (const std::string &name : got) {
        // Measured on the name as parsed: 4096 bytes pass, 4097 fail.
        if (name.size() > 4096) {
            errno = EINVAL;
            return false;
        }
    }
    names->insert(names->end(), got.begin(), got.end());
    return true;
}

bool listfile_read_named(const std::string &name, std::vector<std::string> *names)
{
    std::string path = name;
    // When no DOS name matches, path stays as typed, and the fopen in listfile_read sets errno for
    // the caller.
    if (!is_regular(path) && name.find('/') == std::string::npos) {
        std::string host;
        if (host_name_of_dos(".", name.c_str(), &host))
            path = host;
    }
    return listfile_read(path.c_str(), names);
}
