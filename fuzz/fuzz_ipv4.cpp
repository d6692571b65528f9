// The cache's IPv4 address reader and writer: any text against the strict dotted grammar, and any
// address through the writer and back.
#include "ipv4.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

using namespace murmelo::cache;

namespace {

// The grammar read the slow way: four parts split at every ".", each one to three decimal
// digits, at most 255, no leading zero unless the part is "0".
bool strictDotted(std::string_view text, Ipv4 &address)
{
    address = 0;
    int parts = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        const std::string_view part = text.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0'))
            return false;
        unsigned value = 0;
        for (const char c : part) {
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + unsigned(c - '0');
        }
        if (value > 255 || ++parts > 4)
            return false;
        address = address << 8 | value;
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return parts == 4;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    Ipv4 expected = 0;
    const bool valid = strictDotted(text, expected);
    const std::optional<Ipv4> parsed = parseIpv4(text);
    if (parsed.has_value() != valid || (valid && *parsed != expected))
        std::abort();
    // One spelling per address: what was read is written back unchanged.
    if (parsed && formatIpv4(*parsed) != text)
        std::abort();

    // The first four bytes as an address: written, then read back.
    if (size >= 4) {
        Ipv4 address;
        std::memcpy(&address, data, 4);
        const std::string dotted = formatIpv4(address);
        const std::optional<Ipv4> again = parseIpv4(dotted);
        if (!again || *again != address || dotted.size() < 7 || dotted.size() > 15)
            std::abort();
        if (isLoopback(address) != (dotted.rfind("127.", 0) == 0))
            std::abort();
    }
    return 0;
}
