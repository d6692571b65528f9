#pragma once

#include <cstddef>
#include <string>

namespace murmelo::cache {

/// Writes log lines to a descriptor without ever blocking or raising SIGPIPE: a line that
/// cannot go out at once (a full pipe, a reader that has gone, a broken terminal) is dropped
/// and counted, and the next line that gets through is preceded by one saying how many were
/// lost. The server's one thread must never wait for whoever reads its log.
class Log
{
public:
    /// Logs to `fd` (normally 2). A pipe or terminal is reopened through /proc with its own
    /// non-blocking open file, so the flags of the descriptor shared with the parent stay as
    /// they are; a socket is written with MSG_DONTWAIT; a regular file is written plainly.
    explicit Log(int fd);
    ~Log();
    Log(const Log &) = delete;
    Log &operator=(const Log &) = delete;

    void line(const std::string &text);
    std::size_t dropped() const { return m_dropped; }

private:
    bool write(const std::string &text);

    int m_fd;
    bool m_ownFd = false;
    bool m_socket = false;
    std::size_t m_dropped = 0;
};

} // namespace murmelo::cache
