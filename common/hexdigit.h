#pragma once

namespace murmelo {

/// The value of one hexadecimal digit (0-9, A-F, a-f), or -1 for any other character. One rule
/// for every format that carries hexadecimal: colour codes, RTF escapes, percent-encoding.
constexpr int hexDigitValue(char32_t c)
{
    if (c >= U'0' && c <= U'9')
        return int(c - U'0');
    if (c >= U'A' && c <= U'F')
        return int(c - U'A') + 10;
    if (c >= U'a' && c <= U'f')
        return int(c - U'a') + 10;
    return -1;
}

} // namespace murmelo
