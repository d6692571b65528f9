// The bytes of one connection to the IP cache, cut into reads at offsets the fuzzer picks, fed
// through the same Session (Beast parser, bounded buffer, limits, handler) that every
// connection of murmelo-cache uses. Whatever arrives:
//   - no more than MaxBufferedBytes of input are ever held;
//   - while the session asks for input there is room to read into;
//   - every answer with a frame fits in the 32000 characters a client reads;
//   - every address in the room is the source's own, or, from loopback, a loopback address or
//     one of this host's addresses.
// Input layout: the request bytes, then (read from the end) the source and the cut offsets.
#include "handler.h"
#include "room.h"
#include "session.h"
#include "sessionreads.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

using namespace murmelo::cache;

namespace {

constexpr Ipv4 HostAddress = 0x0A000006; // 10.0.0.6, one of "this host's" addresses

bool mayHold(std::optional<Ipv4> source, Ipv4 address)
{
    if (!source)
        return false;
    if (address == *source)
        return true;
    return isLoopback(*source) && (isLoopback(address) || address == HostAddress);
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider provider(data, size);
    static const std::optional<Ipv4> sources[] = {Ipv4(0x7F000001), Ipv4(0x0A000005),
                                                  Ipv4(0xC0A80114), std::nullopt};
    const std::optional<Ipv4> source = sources[provider.ConsumeIntegralInRange<int>(0, 3)];
    std::vector<std::size_t> cuts(provider.ConsumeIntegralInRange<int>(0, 16));
    for (std::size_t &cut : cuts)
        cut = provider.ConsumeIntegral<std::uint16_t>();
    const std::vector<std::uint8_t> input = provider.ConsumeRemainingBytes<std::uint8_t>();
    std::sort(cuts.begin(), cuts.end());

    HandlerSettings settings;
    settings.hostAddresses = {HostAddress};
    Room room;
    Handler handler(room, settings);
    Session session(handler, source);
    Clock::time_point now{};
    bool closed = false;

    // Acts on what is buffered until the session wants more input or is done.
    auto drive = [&] {
        for (;;) {
            check(session.buffered() <= MaxBufferedBytes);
            const Session::Step step = session.next(now, "Thu, 01 Jan 2026 00:00:00 GMT");
            now += std::chrono::milliseconds(1);
            check(session.buffered() <= MaxBufferedBytes);
            for (const Ipv4 address : room.addresses())
                check(mayHold(source, address));
            switch (step.kind) {
            case Session::Step::Kind::NeedInput:
                check(session.readSpace().size() > 0);
                return;
            case Session::Step::Kind::Close:
                closed = true;
                return;
            case Session::Step::Kind::Answer: {
                const std::size_t head = step.output.find("\r\n\r\n");
                check(head != std::string::npos);
                const std::string_view body = std::string_view(step.output).substr(head + 4);
                check((step.status == 200) == (body.substr(0, 2) == "*|"));
                check(body.size() <= MaxAnswerChars);
                if (step.close) {
                    closed = true;
                    return;
                }
                break;
            }
            }
        }
    };

    feedInReads(session,
                std::string_view(reinterpret_cast<const char *>(input.data()), input.size()), cuts,
                drive, closed);
    check(closed);
    return 0;
}
