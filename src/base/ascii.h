// ASCII letter case, whatever the locale: DOS names, drive letters and typed keys are
// compared upper-cased, and a byte above 0x7F is never a letter.
#pragma once

// 'a' to 'z' as 'A' to 'Z'; every other byte as it is.
constexpr char ascii_upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
