// clang-format off
// How one connection reads: HTTP/1.x requests, one after the other (pipelined ones too).
//
//   input    = *request
//   request  = request-line *( header CRLF ) CRLF [ body ]
//   limits   : request line with headers <= 8192 bytes (else 431); body <= 1024 bytes, framed
//              by Content-Length (else 413); Transfer-Encoding: chunked is refused with 411,
//              since a chunk's extensions and the trailer escape both limits; anything that
//              does not parse: 400. A refusal closes the connection.
//   buffer   : at most 8192 + 1024 bytes of input are held at once, whatever arrives.
//   answer   = "HTTP/1.1" SP status SP reason CRLF Date CRLF "Content-Type: text/plain" CRLF
//              Content-Length CRLF [ "Allow: POST" CRLF ] [ Connection CRLF ] CRLF body
//              ; "Connection: close" for a 1.1 request that asked to close and on refusals,
//              ; "Connection: keep-alive" for a 1.0 request that asked to be kept
// clang-format on

#include "session.h"

#include <boost/beast/http/error.hpp>
#include <boost/beast/http/status.hpp>

#include <algorithm>

namespace murmelo::cache {

namespace beast = boost::beast;
namespace http = beast::http;

namespace {

std::string_view toStd(beast::string_view text)
{
    return {text.data(), text.size()};
}

Session::Step only(Session::Step::Kind kind)
{
    Session::Step step;
    step.kind = kind;
    return step;
}

} // namespace

Session::Session(Handler &handler, std::optional<Ipv4> source)
    : m_handler(handler), m_source(source)
{
    resetParser();
}

void Session::resetParser()
{
    m_parser.emplace();
    m_parser->header_limit(MaxHeaderBytes);
    m_parser->body_limit(MaxBodyBytes);
}

boost::asio::mutable_buffer Session::readSpace()
{
    return m_buffer.prepare(MaxBufferedBytes - m_buffer.size());
}

void Session::received(std::size_t n)
{
    m_buffer.commit(n);
}

Session::Step Session::refuse(const Response &response, std::string_view date)
{
    m_closed = true;
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    Step step;
    step.kind = Step::Kind::Answer;
    step.close = true;
    step.status = response.status;
    step.output = serialize(response, 11, false, date);
    return step;
}

Session::Step Session::next(Clock::time_point now, std::string_view date)
{
    if (m_closed)
        return only(Step::Kind::Close);
    for (;;) {
        if (m_parser->is_done())
            break;
        beast::error_code ec;
        const std::size_t used = m_parser->put(m_buffer.data(), ec);
        m_buffer.consume(used);
        if (m_parser->is_header_done() && m_parser->chunked())
            return refuse(Handler::refusal(411, "Chunked request bodies are not accepted; send "
                                                "the form with a Content-Length header."),
                          date);
        // Inside a body the parser takes what there is and asks for nothing more explicitly.
        if (!ec && used == 0 && !m_parser->is_done())
            ec = http::error::need_more;
        if (ec == http::error::need_more) {
            if (m_ended) {
                // The peer stopped sending, between requests or inside one: nothing to answer.
                m_closed = true;
                return only(Step::Kind::Close);
            }
            if (m_buffer.size() >= MaxBufferedBytes)
                return refuse(
                    Handler::refusal(
                        431, "The request is longer than the cache accepts; send only the form "
                             "fields ip and mode with a Content-Length header."),
                    date);
            return only(Step::Kind::NeedInput);
        }
        if (ec == http::error::body_limit)
            return refuse(Handler::refusal(413, "The request body is longer than 1024 bytes; "
                                                "send only the form fields ip and mode."),
                          date);
        if (ec == http::error::header_limit)
            return refuse(Handler::refusal(431, "The request headers are longer than 8192 bytes; "
                                                "send fewer or shorter headers."),
                          date);
        if (ec)
            return refuse(Handler::refusal(400, "The request is not valid HTTP/1.1; send a POST "
                                                "request with a Content-Length header."),
                          date);
    }

    const auto &request = m_parser->get();
    const auto contentType = request.find(http::field::content_type);
    const Response response = m_handler.handle(
        Request{toStd(request.method_string()), toStd(request.target()),
                contentType == request.end() ? std::string_view{} : toStd(contentType->value()),
                request.body()},
        m_source, now);
    const bool keepAlive = request.keep_alive();
    Step step;
    step.kind = Step::Kind::Answer;
    step.close = !keepAlive;
    step.status = response.status;
    step.output = serialize(response, request.version(), keepAlive, date);
    step.changes = response.changes;
    if (keepAlive)
        resetParser();
    else
        m_closed = true;
    return step;
}

// The answers are a handful of fixed headers and a short text, so they are laid out here in
// one buffer and leave in one send.
std::string Session::serialize(const Response &response, unsigned version, bool keepAlive,
                               std::string_view date)
{
    const std::string_view reason =
        toStd(http::obsolete_reason(http::int_to_status(response.status)));
    std::string out;
    out.reserve(160 + response.body.size());
    out += "HTTP/1.1 ";
    out += std::to_string(response.status);
    out += ' ';
    out += reason;
    out += "\r\nDate: ";
    out += date;
    out += "\r\nContent-Type: text/plain\r\nContent-Length: ";
    out += std::to_string(response.body.size());
    out += "\r\n";
    if (response.allowPost)
        out += "Allow: POST\r\n";
    if (version >= 11 && !keepAlive)
        out += "Connection: close\r\n";
    else if (version < 11 && keepAlive)
        out += "Connection: keep-alive\r\n";
    out += "\r\n";
    out += response.body;
    return out;
}

} // namespace murmelo::cache
