// Choosing members by the names given on the command line or in a list file. A
// name is compared, letters without regard to case, with the member's DOS form
// (MYLONG~1.TEX, DOCS/README.TXT, GEMÜSE~1.TXT in code page 437 or UTF-8) and its real name, each
// in full or its last part; a pattern with * or ? matches DOS names by DOS's rules and real names
// as a shell does. A real name with control characters is matched in its shown form too.
#include "tools/pkunzip/pkunzip.h"

#include "base/dos_cp437.h"
#include "platform/dos.h"
#include "tools/common/args_common.h"
#include "tools/common/names_shown.h"

#include <fnmatch.h>
#include <strings.h>

namespace
{

std::string without_slash(const std::string &s)
{
    if (!s.empty() && s.back() == '/')
        return s.substr(0, s.size() - 1);
    return s;
}

std::string last_part(const std::string &s)
{
    size_t slash = s.rfind('/');
    return slash == std::string::npos ? s : s.substr(slash + 1);
}

} // namespace

bool select_matches(const std::string &pattern_in, const std::string &real_name,
                    const std::string &dos_form)
{
    // A name with control or format characters is also chosen by the form that
    // listings and messages show ("evil\x1b[2J.txt").
    if (!name_is_plain(real_name) && select_matches(pattern_in, shown_name(real_name), dos_form))
        return true;
    std::string pattern = without_slash(pattern_in);
    std::string real = without_slash(real_name);
    std::string dos = without_slash(dos_form);
    bool with_path = pattern.find('/') != std::string::npos;
    // DOS forms are code page 437, upper-cased; the pattern is compared with them in that
    // form whether it came in UTF-8 (typed) or in code page 437 (Kelva's list file).
    std::string dos_pattern = dos_cp437_key(pattern);
    std::string candidates[2][2] = {{real, last_part(real)}, {dos, last_part(dos)}};
    if (!args_has_wildcard(pattern.c_str())) {
        for (int i = 0; i < (with_path ? 1 : 2); i++)
            if (strcasecmp(pattern.c_str(), candidates[0][i].c_str()) == 0 ||
                dos_pattern == candidates[1][i])
                return true;
        return false;
    }
    if (with_path)
        return fnmatch(pattern.c_str(), real.c_str(), FNM_PATHNAME | FNM_CASEFOLD) == 0 ||
               fnmatch(dos_pattern.c_str(), dos.c_str(), FNM_PATHNAME) == 0;
    std::string dos_last = candidates[1][1];
    return (dos_last.size() <= 12 && dos_wildcard_match(pattern.c_str(), dos_last.c_str())) ||
           fnmatch(pattern.c_str(), candidates[0][1].c_str(), FNM_CASEFOLD) == 0;
}
