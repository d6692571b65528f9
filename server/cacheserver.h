#pragma once

#include "handler.h"

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <string>

namespace murmelo::cache {

class Connection;

struct ServerLimits
{
    /// Connections open at once; the descriptors left below RLIMIT_NOFILE are the reserve
    /// that lets the server accept, and close, one more.
    std::size_t maxConnections = 1024;
    /// Connections open at once from one source address.
    std::size_t maxPerSource = 256;
    /// How long a connection may wait for its next request, or for its answer to be taken.
    std::chrono::milliseconds idleTimeout = std::chrono::seconds(30);
    /// How long a request may take to arrive whole once its first byte is in.
    std::chrono::milliseconds requestTimeout = std::chrono::seconds(10);
    /// How long what still arrives after a refusal is read and dropped before closing.
    std::chrono::milliseconds lingerTime = std::chrono::seconds(2);
};

/// The network shell around a Handler: accepts TCP connections and moves bytes between each
/// socket and its Session, which reads the requests and says what to answer. Keeps at most
/// maxConnections open: when that many are open, the connection that has waited longest for
/// its next request is closed to make room, and a source at its own cap makes room among its
/// own connections the same way. A sweep once a second closes every connection that has waited
/// past its time-out, so a time-out may run up to a second longer. Runs on one io_context
/// thread.
class CacheServer
{
public:
    using Log = std::function<void(const std::string &line)>;

    CacheServer(boost::asio::io_context &io, Handler &handler, Log log, ServerLimits limits = {});
    ~CacheServer();

    /// Binds and listens; throws boost::system::system_error when that fails. Returns the
    /// bound endpoint (with the chosen port when the port asked for was 0).
    boost::asio::ip::tcp::endpoint listen(const boost::asio::ip::tcp::endpoint &endpoint);

    /// Stops accepting and stops the expiry sweep; open connections end with the io_context.
    void stop();

    /// The value of the Date header, renewed every second.
    const std::string &date() const { return m_date; }
    Handler &handler() { return m_handler; }
    const ServerLimits &limits() const { return m_limits; }
    void log(const std::string &line) const { m_log(line); }

private:
    friend class Connection;
    using SourceKey = std::array<unsigned char, 16>;
    struct Source
    {
        std::size_t open = 0;
        std::list<Connection *> idle; // longest waiting first
    };

    void accept();
    bool admit(const boost::asio::ip::address &peer);
    std::size_t perSourceCap() const;
    void scheduleSweep();
    void closeExpired(Clock::time_point now);
    void renewDate();

    // Book-keeping called by the connections.
    void opened(Connection &connection);
    void closed(Connection &connection);
    void becameIdle(Connection &connection);
    void becameBusy(Connection &connection);

    boost::asio::io_context &m_io;
    Handler &m_handler;
    Log m_log;
    ServerLimits m_limits;
    boost::asio::ip::tcp::acceptor m_acceptor;
    boost::asio::steady_timer m_sweepTimer;
    boost::asio::steady_timer m_acceptRetryTimer;
    std::string m_date;
    std::list<Connection *> m_connections; // every open one
    std::list<Connection *> m_idle;        // longest waiting first
    std::map<SourceKey, Source> m_sources;
};

} // namespace murmelo::cache
