// The names of the compression methods, and which ones the self-extractor carries, from
// the rows of zipread_methods_private.h (without their decoders: see zipread_decode.cpp).
#include "tools/reader/zipread.h"

#include <cstdio>

namespace
{

struct MethodNames {
    uint16_t number;
    const char *column;
    const char *full;
    bool in_sfx;
};

// The expansion drops the decoder argument, so the decoder names in the rows never reach the
// compiler and need no declaration here.
#define ZIPREAD_METHOD(number, column, full, decoder, in_sfx) {number, column, full, in_sfx},
const MethodNames METHODS[] = {
#include "tools/reader/zipread_methods_private.h"
};
#undef ZIPREAD_METHOD

// Null when no row has this number; each caller picks its own fallback for that.
const MethodNames *names_of(uint16_t method)
{
    for (const MethodNames &row : METHODS) {
        if (row.number == method)
            return &row;
    }
    return nullptr;
}

} // namespace

bool zipread_method_in_sfx(uint16_t method)
{
    const MethodNames *row = names_of(method);
    return row != nullptr && row->in_sfx;
}

std::string zipread_sfx_methods()
{
    std::string list;
    // The names come out in row order, with a comma before each one but the first.
    for (const MethodNames &row : METHODS) {
        if (row.in_sfx)
            list += std::string(list.empty() ? "" : ", ") + row.full;
    }
    return list;
}

std::string zipread_method_name(uint16_t method)
{
    if (const MethodNames *row = names_of(method))
        return row->column;
    char buf[16];
    // A 16-bit number has at most five digits, so the longest result, "M65535", fits buf.
    snprintf(buf, sizeof buf, "M%u", unsigned(method));
    return buf;
}

const char *zipread_method_full_name(uint16_t method)
{
    const MethodNames *row = names_of(method);
    return row ? row->full : "Other";
}

// The '*' for an encrypted member counts within width: at width 6, "Defl" gives "Defl*" but
// "Stored" loses its last letter and gives "Store*". Width 0 gives an empty string, and the test
// for it keeps width - 1 from wrapping around.
std::string zipread_method_marked(const std::string &name, bool encrypted, size_t width)
{
    std::string shown = name.substr(0, width);
    if (encrypted && width > 0) {
        if (shown.size() >= width)
            shown.resize(width - 1);
        shown += '*';
    }
    return shown;
}
