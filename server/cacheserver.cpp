#include "cacheserver.h"

#include <array>
#include <boost/asio/socket_base.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <ctime>
#include <memory>
#include <optional>

namespace murmelo::cache {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::chrono::seconds IdleTimeout{30};
// After refusing a request that was not read to its end, what is still arriving is read and
// dropped for a while before closing, so that the close does not reset the connection and
// destroy the refusal before the client has read it.
constexpr std::chrono::seconds LingerTime{2};
constexpr std::size_t LingerBytes = 64 * 1024;

std::optional<Ipv4> ipv4Of(const asio::ip::address &address)
{
    if (address.is_v4())
        return address.to_v4().to_uint();
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_uint();
    return std::nullopt;
}

std::string_view toStd(beast::string_view text)
{
    return {text.data(), text.size()};
}

// A request the client sent in full but that does not parse as HTTP/1.x; an end of stream,
// before or inside a message, is no fault of syntax.
bool isHttpSyntaxError(const beast::error_code &ec)
{
    return ec && ec.category() == http::make_error_code(http::error::bad_method).category() &&
           ec != http::error::end_of_stream && ec != http::error::partial_message;
}

/// One connection: moves bytes between the socket and the handler.
class Session : public std::enable_shared_from_this<Session>
{
public:
    Session(tcp::socket socket, CacheServer &server) : m_stream(std::move(socket)), m_server(server)
    {
        beast::error_code ec;
        const tcp::endpoint peer = m_stream.socket().remote_endpoint(ec);
        if (!ec)
            m_source = ipv4Of(peer.address());
    }

    void start() { read(); }

private:
    void read()
    {
        m_parser.emplace();
        m_parser->header_limit(MaxHeaderBytes);
        m_parser->body_limit(MaxBodyBytes);
        m_stream.expires_after(IdleTimeout);
        http::async_read(
            m_stream, m_buffer, *m_parser,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
    }

    void onRead(beast::error_code ec)
    {
        if (ec == http::error::body_limit)
            return refuse(Handler::refusal(413, "request body too large: at most 1024 bytes"));
        if (ec == http::error::header_limit)
            return refuse(Handler::refusal(431, "request headers too large: at most 8192 bytes"));
        if (isHttpSyntaxError(ec))
            return refuse(Handler::refusal(400, "malformed HTTP request"));
        if (ec == http::error::end_of_stream) {
            m_stream.socket().shutdown(tcp::socket::shutdown_send, ec);
            return;
        }
        if (ec)
            return; // time-out or a broken connection: just drop it

        const auto &request = m_parser->get();
        const auto contentType = request.find(http::field::content_type);
        Response response = m_server.handler().handle(
            Request{toStd(request.method_string()), toStd(request.target()),
                    contentType == request.end() ? std::string_view{} : toStd(contentType->value()),
                    request.body()},
            m_source, Clock::now());
        for (const std::string &line : response.changes)
            m_server.log(line);
        write(std::move(response), request.version(), request.keep_alive());
    }

    void refuse(Response response) { write(std::move(response), 11, false); }

    // The answers are a handful of fixed headers and a short text, so they are laid out here
    // in one buffer and leave in one send.
    void write(Response response, unsigned version, bool keepAlive)
    {
        const std::string_view reason =
            toStd(http::obsolete_reason(http::int_to_status(response.status)));
        m_out.clear();
        m_out += "HTTP/1.1 ";
        m_out += std::to_string(response.status);
        m_out += ' ';
        m_out += reason;
        m_out += "\r\nDate: ";
        m_out += m_server.date();
        m_out += "\r\nContent-Type: text/plain\r\nContent-Length: ";
        m_out += std::to_string(response.body.size());
        m_out += "\r\n";
        if (response.allowPost)
            m_out += "Allow: POST\r\n";
        if (version >= 11 && !keepAlive)
            m_out += "Connection: close\r\n";
        else if (version < 11 && keepAlive)
            m_out += "Connection: keep-alive\r\n";
        m_out += "\r\n";
        m_out += response.body;
        m_stream.expires_after(IdleTimeout);
        asio::async_write(m_stream, asio::buffer(m_out),
                          [self = shared_from_this(), keepAlive](
                              beast::error_code ec, std::size_t) { self->onWrite(ec, keepAlive); });
    }

    void onWrite(beast::error_code ec, bool keepAlive)
    {
        if (ec)
            return;
        if (keepAlive)
            return read();
        m_stream.socket().shutdown(tcp::socket::shutdown_send, ec);
        m_stream.expires_after(LingerTime);
        linger();
    }

    void linger()
    {
        m_stream.async_read_some(asio::buffer(m_scratch),
                                 [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                     self->m_lingered += n;
                                     if (!ec && self->m_lingered < LingerBytes)
                                         self->linger();
                                 });
    }

    beast::tcp_stream m_stream;
    CacheServer &m_server;
    std::optional<Ipv4> m_source;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    std::string m_out;
    std::array<char, 4096> m_scratch{};
    std::size_t m_lingered = 0;
};

} // namespace

CacheServer::CacheServer(asio::io_context &io, Handler &handler, Log log)
    : m_io(io), m_handler(handler), m_log(std::move(log)), m_acceptor(io), m_sweepTimer(io),
      m_acceptRetryTimer(io)
{
    renewDate();
}

tcp::endpoint CacheServer::listen(const tcp::endpoint &endpoint)
{
    m_acceptor.open(endpoint.protocol());
    m_acceptor.set_option(asio::socket_base::reuse_address(true));
    m_acceptor.bind(endpoint);
    m_acceptor.listen(asio::socket_base::max_listen_connections);
    accept();
    scheduleSweep();
    return m_acceptor.local_endpoint();
}

void CacheServer::stop()
{
    beast::error_code ec;
    m_acceptor.close(ec);
    m_sweepTimer.cancel();
    m_acceptRetryTimer.cancel();
}

void CacheServer::accept()
{
    m_acceptor.async_accept(m_io, [this](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !m_acceptor.is_open())
            return;
        if (ec) {
            // Out of descriptors or a similar passing shortage: try again shortly rather
            // than spin.
            m_acceptRetryTimer.expires_after(std::chrono::milliseconds(100));
            m_acceptRetryTimer.async_wait([this](beast::error_code waitEc) {
                if (!waitEc)
                    accept();
            });
            return;
        }
        // Small answers must leave at once, not wait for the client's delayed ACK.
        socket.set_option(tcp::no_delay(true), ec);
        std::make_shared<Session>(std::move(socket), *this)->start();
        accept();
    });
}

void CacheServer::scheduleSweep()
{
    m_sweepTimer.expires_after(std::chrono::seconds(1));
    m_sweepTimer.async_wait([this](beast::error_code ec) {
        if (ec)
            return;
        renewDate();
        for (const std::string &line : m_handler.sweep(Clock::now()))
            m_log(line);
        scheduleSweep();
    });
}

void CacheServer::renewDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    m_date.assign(text, length);
}

} // namespace murmelo::cache
