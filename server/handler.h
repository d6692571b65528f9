#pragma once

#include "ipv4.h"
#include "room.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murmelo::cache {

/// The path of the one resource the cache serves.
inline constexpr std::string_view CachePath = "/brivet/brivet.php";
/// Largest request body accepted; a larger one is refused with 413.
inline constexpr std::size_t MaxBodyBytes = 1024;
/// Largest request line plus headers accepted; larger ones are refused with 431.
inline constexpr std::size_t MaxHeaderBytes = 8192;
/// A client reads no more than this many characters of an answer, so no frame is longer.
inline constexpr std::size_t MaxAnswerChars = 32000;

/// What the handler needs of one parsed HTTP request.
struct Request
{
    std::string_view method;
    std::string_view target;      ///< as on the request line, query included
    std::string_view contentType; ///< empty when the header is absent
    std::string_view body;
};

/// The answer to one request. The body is always text/plain.
struct Response
{
    unsigned status = 200;
    std::string body;                 ///< a frame for 200, else one line of reason
    bool allowPost = false;           ///< carry "Allow: POST" (on 405)
    std::vector<std::string> changes; ///< "a.b.c.d L", "a.b.c.d X", "a.b.c.d expired", ...
};

struct HandlerSettings
{
    std::chrono::seconds expire{900};
    bool allowForeignIp = false;
    /// The addresses of this host's own interfaces. A request from loopback comes from this host,
    /// so it may register any of them: a client here that chose its network address reaches a
    /// cache on "localhost" from 127.0.0.1.
    std::vector<Ipv4> hostAddresses;
};

/// The cache's whole behaviour: takes a request, its source address and the time, updates
/// the room and says what to answer and which registrations changed. No I/O.
class Handler
{
public:
    Handler(Room &room, HandlerSettings settings);

    /// `source` is the connection's IPv4 peer address, or nothing for a non-IPv4 peer.
    Response handle(const Request &request, std::optional<Ipv4> source, Clock::time_point now);

    /// Forgets what has expired by `now`; returns the changes to report.
    std::vector<std::string> sweep(Clock::time_point now);

    /// A refusal whose body is `reason`, one sentence saying what is wrong and what to do,
    /// and a line feed.
    static Response refusal(unsigned status, std::string_view reason);

private:
    void expire(Clock::time_point now, std::vector<std::string> &changes);
    /// Empty when `source` may register `ip`, else the refusal's sentence.
    std::string foreignReason(std::optional<Ipv4> source, Ipv4 ip) const;

    Room &m_room;
    HandlerSettings m_settings;
};

} // namespace murmelo::cache
