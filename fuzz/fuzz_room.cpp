// The cache's room behind its request handler, with the modes, sources, addresses and times of a
// whole session taken from the input, against a plain model of registration, refresh, log-out
// and expiry.
#include "fuzzinput.h"
#include "handler.h"
#include "room.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace murmelo::cache;
using namespace std::chrono_literals;

namespace {

// Named as one of the host's own interfaces in the settings, so a request from a loopback source
// may register it.
const Ipv4 HostAddress = 0xC0A8010A; // 192.168.1.10, one of the host's own interfaces

// Six of the ten choices land on only six 10.0.0.x addresses, so the same address comes up again
// often enough to reach refresh, log-out and a full room. For example, choice 17 gives 17 % 10 =
// 7, which is 10.0.0.4.
Ipv4 address(std::uint8_t choice, std::uint8_t extra)
{
    switch (choice % 10) {
    case 0:
        return 0x7F000001; // 127.0.0.1
    case 1:
        return 0x7F000002;
    case 2:
        return HostAddress;
    case 3:
        return 0x0A000001 + (extra % 254); // 10.0.0.1..254
    default:
        return 0x0A000001 + (choice % 10 - 4); // 10.0.0.1..6
    }
}

struct Entry
{
    Ipv4 ip;
    Clock::time_point lastRefresh;
    // Expired entries are reported in ascending order, oldest refresh first, while the model
    // itself stays in registration order.
    std::uint64_t order; // refreshes happen in time order, so this orders them by time too
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput in{data, size};
    const std::uint8_t setup = in.next();
    // A capacity of 1 to 8 lets a few requests fill the room and reach the 503 case. Setup bytes
    // of 240 and up use the room's default instead.
    const std::size_t capacity = setup >= 240 ? Room::DefaultCapacity : 1 + setup % 8;
    HandlerSettings settings;
    // From 1 s (byte 0) to 1021 s (byte 255), at steps of 4 s.
    settings.expire = std::chrono::seconds(1 + in.next() * 4);
    // Foreign addresses are allowed for only one setup value in sixteen, so the 403 path is the
    // usual one.
    settings.allowForeignIp = setup % 16 == 15;
    settings.hostAddresses = {HostAddress};
    Room room(capacity);
    Handler handler(room, settings);

    std::vector<Entry> model; // registration order
    std::uint64_t order = 0;
    Clock::time_point now{};
    const auto expire = [&](std::vector<std::string> &changes) {
        std::vector<Entry> gone;
        for (const Entry &e : model) {
            // The bound includes equality. With expire 5 s, an entry refreshed at 0 s is gone at
            // exactly 5 s.
            if (e.lastRefresh <= now - settings.expire)
                gone.push_back(e);
        }
        std::sort(gone.begin(), gone.end(),
                  [](const Entry &a, const Entry &b) { return a.order < b.order; });
        for (const Entry &e : gone) {
            changes.push_back(formatIpv4(e.ip) + " expired");
            std::erase_if(model, [&](const Entry &m) { return m.ip == e.ip; });
        }
    };

    while (in.more()) {
        const std::uint8_t op = in.next();
        // Time never runs backwards: up to 12.7 s in tenths, or whole minutes up to two hours.
        const std::uint8_t step = in.next();
        now += step < 128 ? std::chrono::milliseconds(step * 100)
                          : std::chrono::milliseconds((step - 127) * 60000);
        std::vector<std::string> expected;
        // Expiry is worked out before the operation, so both a sweep and a request must list any
        // expirations ahead of their own change.
        expire(expected);

        // op values 7, 15, … sweep. Every other op picks its mode by op % 10, so an op of 9
        // requests mode "x".
        if (op % 8 == 7) {
            if (handler.sweep(now) != expected)
                std::abort();
        } else {
            static const char *const modes[] = {"L", "N", "X", "L", "N", "X", "l", "", "LN", "x"};
            const std::string mode = modes[op % 10];
            const std::uint8_t ipChoice = in.next();
            const Ipv4 ip = address(ipChoice, in.next());
            const std::uint8_t sourceChoice = in.next();
            // Most requests come from the address they name; the rest from elsewhere, or from no
            // IPv4 peer at all.
            std::optional<Ipv4> source = ip;
            if (sourceChoice % 4 == 1)
                source = address(sourceChoice / 4, in.next());
            else if (sourceChoice % 4 == 2)
                source.reset();
            const std::string dotted = formatIpv4(ip);
            // The high bit of the source choice swaps the order of the two form fields.
            const std::string body = sourceChoice & 0x80 ? "mode=" + mode + "&ip=" + dotted
                                                         : "ip=" + dotted + "&mode=" + mode;
            // Snapshot taken before the request, so the check below can tell which addresses it
            // newly registered.
            const std::vector<Ipv4> before = room.addresses();
            const Response r = handler.handle(
                {"POST", CachePath, "application/x-www-form-urlencoded", body}, source, now);

            // The checks run in this order: a bad mode is 400 before any address test, and the 403
            // test comes before any change to the model.
            unsigned status = 200;
            const bool sameHost =
                source && isLoopback(*source) && (isLoopback(ip) || ip == HostAddress);
            const auto known = std::find_if(model.begin(), model.end(),
                                            [&](const Entry &e) { return e.ip == ip; });
            if (mode != "L" && mode != "N" && mode != "X") {
                status = 400;
            } else if (!settings.allowForeignIp && !(source && (*source == ip || sameHost))) {
                status = 403;
            } else if (mode == "X") {
                // Logging out an unknown address still gets 200, with no change line.
                if (known != model.end()) {
                    model.erase(known);
                    expected.push_back(dotted + " X");
                }
            } else if (known != model.end()) {
                known->lastRefresh = now;
                known->order = ++order;
            } else if (model.size() >= capacity) {
                status = 503;
            } else {
                model.push_back({ip, now, ++order});
                expected.push_back(dotted + ' ' + mode);
            }
            if (r.status != status || r.changes != expected)
                std::abort();
            if (status == 200) {
                std::string frame = "*|";
                for (const Entry &e : model)
                    frame += formatIpv4(e.ip) + '|';
                frame += mode + "|*";
                if (r.body != frame)
                    std::abort();
            } else if (r.body.rfind("*|", 0) == 0 || r.body.empty() || r.body.back() != '\n') {
                std::abort();
            }
            // A request from A registers A, or, from this host's loopback, a loopback address or
            // one of the host's own; nothing else.
            if (!settings.allowForeignIp) {
                for (const Ipv4 a : room.addresses()) {
                    const bool isNew = std::find(before.begin(), before.end(), a) == before.end();
                    if (isNew &&
                        !(source && (a == *source ||
                                     (isLoopback(*source) && (isLoopback(a) || a == HostAddress)))))
                        std::abort();
                }
            }
        }

        // Checked after every operation, sweeps included.
        if (room.size() != model.size() || room.size() > capacity)
            std::abort();
        const std::vector<Ipv4> held = room.addresses();
        // The room's address list must follow the model's registration order.
        for (std::size_t i = 0; i < model.size(); ++i) {
            if (held[i] != model[i].ip || !room.contains(model[i].ip))
                std::abort();
        }
    }
    return 0;
}
