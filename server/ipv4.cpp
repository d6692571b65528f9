/*
 * Converts between strict dotted IPv4 text and the 32-bit number, and gives the length of that
 * text without building it.
 */
#include "ipv4.h"

namespace murmelo::cache {

std::optional<Ipv4> parseIpv4(std::string_view text)
{
    Ipv4 address = 0;
    std::size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.')
                return std::nullopt;
            ++pos;
        }
        const std::size_t start = pos;
        unsigned value = 0;
        // At most three digits are read per part, so "1234" leaves a digit that the next dot check
        // or the final length check refuses, and value stays at most 999.
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3) {
            value = value * 10 + unsigned(text[pos] - '0');
            ++pos;
        }
        const std::size_t digits = pos - start;
        // A part written "0" passes, while "01" and "00" fail the leading-zero test.
        if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0'))
            return std::nullopt;
        address = (address << 8) | value;
    }
    if (pos != text.size())
        return std::nullopt;
    return address;
}

std::string formatIpv4(Ipv4 address)
{
    char text[15];
    char *out = text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned part = (address >> shift) & 0xFF;
        if (part >= 100)
            *out++ = char('0' + part / 100);
        if (part >= 10)
            *out++ = char('0' + part / 10 % 10);
        *out++ = char('0' + part % 10);
        if (shift > 0)
            *out++ = '.';
    }
    return std::string(text, out);
}

std::size_t formattedLength(Ipv4 address)
{
    std::size_t length = 3; // the dots
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned part = (address >> shift) & 0xFF;
        length += part >= 100 ? 3 : part >= 10 ? 2 : 1;
    }
    return length;
}

} // namespace murmelo::cache
