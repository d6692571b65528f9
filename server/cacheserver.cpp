#include "cacheserver.h"
#include "session.h"

#include <algorithm>
#include <array>
#include <boost/asio/socket_base.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <cerrno>
#include <ctime>
#include <memory>

namespace murmelo::cache {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {

// After refusing a request that was not read to its end, what is still arriving is read and
// dropped for a while (ServerLimits::lingerTime) before closing, so that the close does not
// reset the connection and destroy the refusal before the client has read it. At most this
// much is read meanwhile.
constexpr std::size_t LingerBytes = 64 * 1024;

// The address the handler sees: IPv4 as it is, an IPv4-mapped IPv6 address as its IPv4 form,
// and the IPv6 loopback as 127.0.0.1, since both mean this host.
std::optional<Ipv4> handlerSource(const asio::ip::address &address)
{
    if (address.is_v4())
        return address.to_v4().to_uint();
    const asio::ip::address_v6 v6 = address.to_v6();
    if (v6.is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, v6).to_uint();
    if (v6.is_loopback())
        return asio::ip::address_v4::loopback().to_uint();
    return std::nullopt;
}

std::array<unsigned char, 16> sourceKey(const asio::ip::address &address)
{
    return address.is_v4()
               ? asio::ip::make_address_v6(asio::ip::v4_mapped, address.to_v4()).to_bytes()
               : address.to_v6().to_bytes();
}

} // namespace

/// One connection: moves bytes between its socket and its Session, and tells the server when
/// it waits for a request (and may be closed to make room) and when it is busy.
class Connection : public std::enable_shared_from_this<Connection>
{
public:
    Connection(tcp::socket socket, CacheServer &server, const asio::ip::address &peer)
        : m_socket(std::move(socket)), m_server(&server),
          m_session(server.handler(), handlerSource(peer)), m_key(sourceKey(peer))
    {}

    ~Connection()
    {
        if (m_server)
            m_server->closed(*this);
    }

    void start()
    {
        m_server->opened(*this);
        process();
    }

    /// Closes the socket at once, freeing its descriptor; pending operations end aborted.
    void closeNow()
    {
        if (m_server)
            m_server->closed(*this);
        m_server = nullptr;
        beast::error_code ec;
        m_socket.close(ec);
    }

    /// True when the connection has waited past its deadline.
    bool expired(Clock::time_point now) const { return now > m_deadline; }

private:
    friend class CacheServer;

    void process()
    {
        if (!m_server)
            return;
        Session::Step step = m_session.next(Clock::now(), m_server->date());
        switch (step.kind) {
        case Session::Step::Kind::NeedInput:
            return read();
        case Session::Step::Kind::Answer:
            for (const std::string &line : step.changes)
                m_server->log(line);
            return write(std::move(step.output), step.close);
        case Session::Step::Kind::Close: {
            beast::error_code ec;
            m_socket.shutdown(tcp::socket::shutdown_send, ec);
            return;
        }
        }
    }

    void read()
    {
        if (m_session.idle()) {
            if (!m_waiting) {
                m_server->becameIdle(*this);
                m_deadline = Clock::now() + m_server->limits().idleTimeout;
            }
        } else if (!m_requestTimed) {
            // The first bytes of a request (perhaps sent right behind the last one): from now
            // on it must arrive whole in time.
            m_server->becameBusy(*this);
            m_deadline = Clock::now() + m_server->limits().requestTimeout;
            m_requestTimed = true;
        }
        m_socket.async_read_some(m_session.readSpace(), [self = shared_from_this()](
                                                            beast::error_code ec, std::size_t n) {
            if (ec == asio::error::eof) {
                self->m_session.receivedEnd();
            } else if (ec) {
                return; // time-out, reset, or closed to make room: just drop it
            } else {
                self->m_session.received(n);
            }
            self->process();
        });
    }

    void write(std::string output, bool close)
    {
        if (m_waiting)
            m_server->becameBusy(*this);
        m_out = std::move(output);
        m_deadline = Clock::now() + m_server->limits().idleTimeout;
        m_requestTimed = false;
        asio::async_write(m_socket, asio::buffer(m_out),
                          [self = shared_from_this(), close](beast::error_code ec, std::size_t) {
                              if (ec || !self->m_server)
                                  return;
                              if (close)
                                  return self->linger();
                              self->process();
                          });
    }

    void linger()
    {
        beast::error_code ec;
        m_socket.shutdown(tcp::socket::shutdown_send, ec);
        m_deadline = Clock::now() + m_server->limits().lingerTime;
        m_server->becameIdle(*this); // nothing more to answer: first to go when room is short
        readAndDrop();
    }

    void readAndDrop()
    {
        m_socket.async_read_some(asio::buffer(m_scratch),
                                 [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                     self->m_lingered += n;
                                     if (!ec && self->m_lingered < LingerBytes)
                                         self->readAndDrop();
                                 });
    }

    tcp::socket m_socket;
    CacheServer *m_server; // null once closed
    Clock::time_point m_deadline = Clock::now() + m_server->limits().idleTimeout;
    bool m_requestTimed = false; // the request being read has its deadline
    Session m_session;
    std::string m_out;
    std::array<char, 4096> m_scratch;
    std::size_t m_lingered = 0;

    // The server's book-keeping.
    CacheServer::SourceKey m_key;
    std::list<Connection *>::iterator m_all;
    bool m_waiting = false; // in the idle lists
    std::list<Connection *>::iterator m_idle;
    std::list<Connection *>::iterator m_sourceIdle;
};

CacheServer::CacheServer(asio::io_context &io, Handler &handler, Log log, ServerLimits limits)
    : m_io(io), m_handler(handler), m_log(std::move(log)), m_limits(limits), m_acceptor(io),
      m_sweepTimer(io), m_acceptRetryTimer(io)
{
    renewDate();
}

CacheServer::~CacheServer()
{
    // Connections may outlive the server inside the io_context's pending handlers.
    while (!m_connections.empty())
        m_connections.front()->closeNow();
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

std::size_t CacheServer::perSourceCap() const
{
    // However the limits are set, one source never holds more than half of all connections.
    return std::min(m_limits.maxPerSource, std::max<std::size_t>(1, m_limits.maxConnections / 2));
}

bool CacheServer::admit(const asio::ip::address &peer)
{
    if (const auto it = m_sources.find(sourceKey(peer));
        it != m_sources.end() && it->second.open >= perSourceCap()) {
        if (it->second.idle.empty())
            return false;
        it->second.idle.front()->closeNow();
    }
    if (m_connections.size() >= m_limits.maxConnections) {
        if (m_idle.empty())
            return false;
        m_idle.front()->closeNow();
    }
    return true;
}

void CacheServer::accept()
{
    m_acceptor.async_accept(m_io, [this](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !m_acceptor.is_open())
            return;
        if (ec) {
            // Out of descriptors although the budget keeps a reserve (another part of the
            // process holds some): make room if there is an idle connection, else wait a
            // little rather than spin.
            if ((ec == asio::error::no_descriptors || ec.value() == ENFILE) && !m_idle.empty()) {
                m_idle.front()->closeNow();
                return accept();
            }
            m_acceptRetryTimer.expires_after(std::chrono::milliseconds(100));
            m_acceptRetryTimer.async_wait([this](beast::error_code waitEc) {
                if (!waitEc)
                    accept();
            });
            return;
        }
        const tcp::endpoint peer = socket.remote_endpoint(ec);
        if (!ec && admit(peer.address())) {
            // Small answers must leave at once, not wait for the client's delayed ACK.
            socket.set_option(tcp::no_delay(true), ec);
            std::make_shared<Connection>(std::move(socket), *this, peer.address())->start();
        }
        accept();
    });
}

void CacheServer::opened(Connection &connection)
{
    connection.m_all = m_connections.insert(m_connections.end(), &connection);
    ++m_sources[connection.m_key].open;
}

void CacheServer::closed(Connection &connection)
{
    becameBusy(connection);
    m_connections.erase(connection.m_all);
    const auto source = m_sources.find(connection.m_key);
    if (--source->second.open == 0)
        m_sources.erase(source);
}

void CacheServer::becameIdle(Connection &connection)
{
    if (connection.m_waiting)
        return;
    connection.m_waiting = true;
    connection.m_idle = m_idle.insert(m_idle.end(), &connection);
    auto &idle = m_sources[connection.m_key].idle;
    connection.m_sourceIdle = idle.insert(idle.end(), &connection);
}

void CacheServer::becameBusy(Connection &connection)
{
    if (!connection.m_waiting)
        return;
    connection.m_waiting = false;
    m_idle.erase(connection.m_idle);
    m_sources[connection.m_key].idle.erase(connection.m_sourceIdle);
}

void CacheServer::scheduleSweep()
{
    m_sweepTimer.expires_after(std::chrono::seconds(1));
    m_sweepTimer.async_wait([this](beast::error_code ec) {
        if (ec)
            return;
        renewDate();
        const Clock::time_point now = Clock::now();
        for (const std::string &line : m_handler.sweep(now))
            m_log(line);
        closeExpired(now);
        scheduleSweep();
    });
}

void CacheServer::closeExpired(Clock::time_point now)
{
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        Connection &connection = **it++; // closing erases it from the list
        if (connection.expired(now))
            connection.closeNow();
    }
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
