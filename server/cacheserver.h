#pragma once

#include "handler.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <functional>
#include <string>

namespace murmelo::cache {

/// The network shell around a Handler: accepts TCP connections, reads HTTP/1.x requests
/// with Beast under size limits and idle time-outs, hands each to the handler and writes its
/// answer back, keeping connections alive as the client asks. Runs on one io_context thread.
class CacheServer
{
public:
    using Log = std::function<void(const std::string &line)>;

    CacheServer(boost::asio::io_context &io, Handler &handler, Log log);

    /// Binds and listens; throws boost::system::system_error when that fails. Returns the
    /// bound endpoint (with the chosen port when the port asked for was 0).
    boost::asio::ip::tcp::endpoint listen(const boost::asio::ip::tcp::endpoint &endpoint);

    /// Stops accepting and stops the expiry sweep; open connections end with the io_context.
    void stop();

    /// The value of the Date header, renewed every second.
    const std::string &date() const { return m_date; }
    Handler &handler() { return m_handler; }
    void log(const std::string &line) const { m_log(line); }

private:
    void accept();
    void scheduleSweep();
    void renewDate();

    boost::asio::io_context &m_io;
    Handler &m_handler;
    Log m_log;
    boost::asio::ip::tcp::acceptor m_acceptor;
    boost::asio::steady_timer m_sweepTimer;
    boost::asio::steady_timer m_acceptRetryTimer;
    std::string m_date;
};

} // namespace murmelo::cache
