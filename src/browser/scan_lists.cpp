// Filling the browser's two name lists from the DOS directory search: the
// sub-directories of a browse path (with the first page painted into the
// sub-directory window) and the files matching a pattern, as FileEntry records.
//
// A list holds at most 399 names. Beyond that the first 399 in search order are
// kept and the caller is told the list was cut, so the screen can say so. An entry
// block that cannot be allocated ends the list the same way.
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "browser/lists.h"
#include "platform/dos.h"

bool fill_file_entry(FileEntry *entry, const char *name, int name_length)
{
    if (name_length < 1 || name_length > 12)
        return false;
    memcpy(entry->text, name, name_length);
    memset(entry->text + name_length, ' ', 14 - name_length); // up to and with the mark byte
    entry->text[14] = '\n';
    entry->text[15] = 0;
    return true;
}

namespace
{

// What scan_files listed: the host entry of every entry it made, and the directory
// searched for each list.
std::unordered_map<const FileEntry *, DosFileId> listed_entries;
std::unordered_map<const FileEntry *const *, DosFileId> listed_dirs;

} // namespace

void free_file_list(FileList files)
{
    listed_dirs.erase(files);
    for (int i = 0; i < LIST_SLOTS && files[i]; i++) {
        listed_entries.erase(files[i]);
        free(files[i]);
        files[i] = nullptr;
    }
}

void chosen_add_marked(ChosenSet *chosen, FileList files, int count)
{
    auto dir = listed_dirs.find(files);
    if (dir != listed_dirs.end()) {
        chosen->dir = dir->second;
        chosen->dir_known = true;
    }
    for (int i = 0; i < count; i++) {
        if (files[i]->text[MARK_BYTE] != MARK)
            continue;
        auto e = listed_entries.find(files[i]);
        if (e == listed_entries.end())
            continue;
        const char *text = files[i]->text;
        size_t n = 0;
        while (n < 12 && text[n] != ' ')
            n++;
        chosen->entries.push_back({std::string(text, n), e->second});
    }
}

bool chosen_unchanged(const ChosenSet &chosen)
{
    DosFileId now;
    if (chosen.dir_known && (!dos_file_id(".", &now) || !(now == chosen.dir)))
        return false;
    for (const ChosenEntry &c : chosen.entries)
        if (!dos_file_id(c.name.c_str(), &now) || !(now == c.id))
            return false;
    return true;
}

void free_dir_list(DirList dirs)
{
    for (int i = 0; i < LIST_SLOTS && dirs[i]; i++) {
        free(dirs[i]);
        dirs[i] = nullptr;
    }
}

// The first page of the sub-directory window: ten names from column 2, and the bar
// on row 0 from column 1 to column 13.
static void paint_first_page(DirList dirs, int count, WindowHandle window)
{
    for (int row = 0; row < count && row < 10; row++)
        wn_puts(window, row, 2, dirs[row]->name);
    uint16_t bar = swap_attr(colours.panel_attr);
    const char *name = dirs[0]->name;
    size_t length = strlen(name);
    wn_putca(window, 0, 1, ' ', bar);
    for (int col = 2; col <= 13; col++) {
        size_t k = (size_t)(col - 2);
        wn_putca(window, 0, col, k < length ? name[k] : ' ', bar);
    }
}

int scan_subdirs(const char *path, DirList dirs, WindowHandle window, bool *cut)
{
    free_dir_list(dirs);
    if (cut)
        *cut = false;
    int count = 0;
    // Every sub-directory, with or without an extension: under DOS's rule the '*' at the
    // end of the browse path would match only names without one (conf.d, python3.11 and
    // every alias with an extension could never be entered), so it is searched as "*.*".
    std::string pattern = path;
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, "\\*") == 0)
        pattern += ".*";
    DosFind f;
    // The search with mask 0x10 keeping attribute 0x10 exactly.
    for (int rc = dos_find_first_exact(pattern.c_str(), DOS_ATTR_DIRECTORY, &f); rc == 0;
         rc = dos_find_next(&f)) {
        if (f.found.name[0] == '.' || f.found.attr != DOS_ATTR_DIRECTORY)
            continue;
        DirName *d = count < LIST_MAX ? (DirName *)malloc(sizeof(DirName)) : nullptr;
        if (!d) {
            if (cut)
                *cut = true;
            break;
        }
        memcpy(d->name, f.found.name, sizeof d->name);
        dirs[count++] = d;
    }
    dirs[count] = nullptr;
    if (count > 0 && window)
        paint_first_page(dirs, count, window);
    return count;
}

bool directory_readable(const char *path)
{
    std::string dir = path;
    size_t slash = dir.rfind('\\');
    if (slash == std::string::npos)
        return true;
    dir.resize(slash + 1);
    return dos_dir_readable(dir.c_str());
}

int scan_files(FileList files, const char *pattern, bool *cut)
{
    free_file_list(files);
    if (cut)
        *cut = false;
    int count = 0;
    DosFind f;
    for (int rc = dos_find_first(pattern, 0, &f); rc == 0; rc = dos_find_next(&f)) {
        FileEntry *e = count < LIST_MAX ? (FileEntry *)malloc(sizeof(FileEntry)) : nullptr;
        if (!e) {
            if (cut)
                *cut = true;
            break;
        }
        if (!fill_file_entry(e, f.found.name, (int)strlen(f.found.name))) {
            free(e);
            continue;
        }
        listed_entries[e] = DosFileId{f.found.dev, f.found.ino};
        files[count++] = e;
    }
    files[count] = nullptr;

    // The directory searched: the pattern's directory part, or the current directory.
    std::string dir = pattern;
    size_t slash = dir.rfind('\\');
    dir = slash == std::string::npos ? "." : dir.substr(0, slash + 1);
    DosFileId dir_id;
    if (dos_file_id(dir.c_str(), &dir_id))
        listed_dirs[files] = dir_id;
    return count;
}
