// Names made safe for the terminal: control, format and invalid characters as
// visible escapes. See names_shown.h.
#include "tools/common/names_shown.h"

#include "base/dos_cp437.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace
{

// Characters a terminal acts on or does not show, besides the C0 and C1 controls:
// Unicode's format characters (general category Cf) and the line and paragraph
// separators, as closed ranges.
struct Range {
    uint32_t first, last;
};
constexpr Range HIDDEN[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

bool hidden(uint32_t cp)
{
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))
        return true;
    for (const Range &r : HIDDEN)
        if (cp >= r.first && cp <= r.last)
            return true;
    return false;
}

// Length of the valid UTF-8 sequence at s[at] (its code point in *cp), or 0.
size_t utf8_at(std::string_view s, size_t at, uint32_t *cp)
{
    size_t length;
    int32_t value = utf8_next(s.data() + at, s.size() - at, &length);
    if (value < 0)
        return 0;
    *cp = uint32_t(value);
    return length;
}

// The shown text, and where each shown character or escape ends in it.
void escape(std::string_view raw, std::string *out, std::vector<size_t> *ends)
{
    out->reserve(raw.size());
    char buf[16];
    for (size_t at = 0; at < raw.size();) {
        uint32_t cp = 0;
        size_t length = utf8_at(raw, at, &cp);
        if (length == 0) {
            snprintf(buf, sizeof buf, "\\x%02x", unsigned(static_cast<unsigned char>(raw[at])));
            out->append(buf);
            length = 1;
        } else if (!hidden(cp)) {
            out->append(raw.substr(at, length));
        } else if (cp < 0x80) {
            snprintf(buf, sizeof buf, "\\x%02x", unsigned(cp));
            out->append(buf);
        } else if (cp <= 0xFFFF) {
            snprintf(buf, sizeof buf, "\\u%04x", unsigned(cp));
            out->append(buf);
        } else {
            snprintf(buf, sizeof buf, "\\U%08x", unsigned(cp));
            out->append(buf);
        }
        at += length;
        if (ends)
            ends->push_back(out->size());
    }
}

} // namespace

std::string shown_name(std::string_view raw)
{
    std::string out;
    escape(raw, &out, nullptr);
    return out;
}

std::string shown_name_cut(std::string_view raw, size_t max_bytes)
{
    std::string out;
    std::vector<size_t> ends;
    escape(raw, &out, &ends);
    if (out.size() <= max_bytes)
        return out;
    const std::string_view gap = "...";
    size_t room = max_bytes < 16 ? 13 : max_bytes - gap.size();
    // The longest run of whole characters from the start within half the room, and
    // from the end within the rest.
    size_t head = 0;
    for (size_t end : ends) {
        if (end > room / 2)
            break;
        head = end;
    }
    size_t tail_from = out.size();
    for (size_t i = ends.size(); i-- > 0;) {
        size_t start = i == 0 ? 0 : ends[i - 1];
        if (out.size() - start > room - head)
            break;
        tail_from = start;
    }
    return out.substr(0, head) + std::string(gap) + out.substr(tail_from);
}

bool name_is_plain(std::string_view raw)
{
    for (size_t at = 0; at < raw.size();) {
        uint32_t cp = 0;
        size_t length = utf8_at(raw, at, &cp);
        if (length == 0 || hidden(cp))
            return false;
        at += length;
    }
    return true;
}
