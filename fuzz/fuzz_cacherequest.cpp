// A request to the IP cache: any body, content type and target, from loopback and from afar.
#include "handler.h"
#include "room.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace murmelo::cache;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    // The first line is the target, the rest the body.
    const std::size_t newline = input.find('\n');
    const std::string_view target =
        newline == std::string_view::npos ? CachePath : input.substr(0, newline);
    const std::string_view body =
        newline == std::string_view::npos ? input : input.substr(newline + 1);
    Room room(8);
    Handler handler(room, {});
    const Clock::time_point now{};
    for (const Ipv4 source : {Ipv4(0x7F000001), Ipv4(0x0A000005)}) {
        const Response r = handler.handle(
            {"POST", target, "application/x-www-form-urlencoded", body}, source, now);
        const bool framed = r.body.rfind("*|", 0) == 0;
        if ((r.status == 200) != framed)
            std::abort();
        if (room.addresses().size() > 8)
            std::abort();
    }
    return 0;
}
