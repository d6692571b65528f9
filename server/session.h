#pragma once

#include "handler.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murmelo::cache {

/// Most bytes of input one connection keeps at any time, whatever the framing: the largest
/// request line with headers plus the largest body. Nothing a client sends can grow it.
inline constexpr std::size_t MaxBufferedBytes = MaxHeaderBytes + MaxBodyBytes;

/// The reading side of one connection, free of sockets: takes the bytes that arrive, parses
/// HTTP/1.x requests from them under the size limits, hands each whole request to the handler
/// and says what to send back. The connection only moves bytes: it reads into readSpace(),
/// reports what it read, and acts on next() until next() asks for more input.
class Session
{
public:
    struct Step
    {
        enum class Kind {
            NeedInput, ///< read more into readSpace(), then call next() again
            Answer,    ///< send `output`; then close when `close`, else call next() again
            Close,     ///< nothing more to send: the peer ended or the session was refused
        };
        Kind kind = Kind::NeedInput;
        std::string output; ///< a whole HTTP answer, headers and body
        bool close = false;
        unsigned status = 0;
        std::vector<std::string> changes; ///< registrations the request changed, for the log
    };

    Session(Handler &handler, std::optional<Ipv4> source);

    /// Room to read into; never empty while next() asks for input. What stays buffered never
    /// exceeds MaxBufferedBytes.
    boost::asio::mutable_buffer readSpace();
    /// `n` bytes were read into readSpace().
    void received(std::size_t n);
    /// The peer will send nothing more.
    void receivedEnd() { m_ended = true; }

    /// Parses what is buffered and says what to do. `date` is the Date header's value.
    Step next(Clock::time_point now, std::string_view date);

    std::size_t buffered() const { return m_buffer.size(); }
    /// True between requests: nothing of the next request has arrived yet.
    bool idle() const { return m_buffer.size() == 0 && !m_parser->got_some() && !m_closed; }
    std::optional<Ipv4> source() const { return m_source; }

    /// The HTTP/1.1 answer carrying `response`; `version` is the request's (11 for 1.1).
    static std::string serialize(const Response &response, unsigned version, bool keepAlive,
                                 std::string_view date);

private:
    void resetParser();
    Step refuse(const Response &response, std::string_view date);

    Handler &m_handler;
    std::optional<Ipv4> m_source;
    boost::beast::flat_buffer m_buffer{MaxBufferedBytes};
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> m_parser;
    bool m_ended = false;
    bool m_closed = false;
};

} // namespace murmelo::cache
