/*
 * Chooses once, by the descriptor's type, a way to write log lines without blocking, then writes
 * each line in one call and counts the lines that fail.
 */
#include "log.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace murmelo::cache {

Log::Log(int fd) : m_fd(fd)
{
    struct stat info
    {};
    // If fstat fails, lines go out with plain write on the given descriptor.
    if (fstat(fd, &info) != 0)
        return;
    if (S_ISSOCK(info.st_mode)) {
        m_socket = true;
    } else if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        // Opening the /proc link creates a new open file, so O_NONBLOCK set here leaves the flags
        // of the inherited descriptor alone.
        const int own = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (own >= 0) {
            m_fd = own;
            m_ownFd = true;
        } else {
            // Without /proc the shared descriptor itself must not block.
            const int flags = fcntl(fd, F_GETFL);
            if (flags >= 0)
                fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        }
    }
}

Log::~Log()
{
    if (m_ownFd)
        ::close(m_fd);
}

bool Log::write(const std::string &text)
{
    // Lines are far shorter than PIPE_BUF, so a pipe takes each write whole or not at all.
    const ssize_t n = m_socket ? ::send(m_fd, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                               : ::write(m_fd, text.data(), text.size());
    return n == ssize_t(text.size());
}

void Log::line(const std::string &text)
{
    std::string out;
    // The note travels in the same write as the line; if that write fails, the count grows and the
    // note comes again with the next line.
    if (m_dropped > 0)
        out = "murmelo-cache: " + std::to_string(m_dropped) +
              " log lines dropped while the log could not take them\n";
    out += text;
    out += '\n';
    if (write(out))
        m_dropped = 0;
    else
        ++m_dropped;
}

} // namespace murmelo::cache
