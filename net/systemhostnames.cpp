/*
 * Implements the host-name services on libc and Qt. Start-up reports fixed values, gethostname
 * reads the machine's name, and gethostbyname gathers IPv4 addresses as four-byte strings: the
 * resolver's answers first, then those of interfaces that are up, with appendOnce dropping
 * repeats. A failing call leaves its code in m_lastError for WSAGetLastError.
 */
#include "systemhostnames.h"

#include <QHostAddress>
#include <QNetworkInterface>

#include <cerrno>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace murmelo::net {

namespace {

// Stores the address most significant byte first, so 0xC0A80005 becomes the bytes C0 A8 00 05; a
// byte string already in the list is not added again, so the first position is kept.
void appendOnce(QList<QByteArray> &addresses, quint32 hostOrder)
{
    const char raw[4] = {static_cast<char>(hostOrder >> 24), static_cast<char>(hostOrder >> 16),
                         static_cast<char>(hostOrder >> 8), static_cast<char>(hostOrder)};
    const QByteArray bytes(raw, sizeof raw);
    if (!addresses.contains(bytes))
        addresses.append(bytes);
}

} // namespace

int SystemHostNames::WSAStartup(quint16 requestedVersion, SocketStartupData &data)
{
    Q_UNUSED(requestedVersion);
    data.wVersion = 0x0101;
    data.iMaxSockets = 32767;
    return 0;
}

int SystemHostNames::gethostname(QByteArray &name)
{
    char buffer[256] = {};
    // Passing one less than the buffer size keeps the zeroed last byte as a terminator even when
    // the name is cut short.
    if (::gethostname(buffer, sizeof buffer - 1) != 0) {
        m_lastError = errno;
        return -1;
    }
    name = QByteArray(buffer);
    return 0;
}

std::optional<HostEntry> SystemHostNames::gethostbyname(const QByteArray &name)
{
    HostEntry entry;

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM; // one answer per address, not one per socket type
    addrinfo *found = nullptr;
    const int status = ::getaddrinfo(name.constData(), nullptr, &hints, &found);
    if (status == 0) {
        for (const addrinfo *ai = found; ai != nullptr; ai = ai->ai_next) {
            if (ai->ai_family != AF_INET || ai->ai_addrlen < sizeof(sockaddr_in))
                continue;
            const auto *in = reinterpret_cast<const sockaddr_in *>(ai->ai_addr);
            appendOnce(entry.h_addr_list, ntohl(in->sin_addr.s_addr));
        }
        ::freeaddrinfo(found);
    } else {
        // EAI_SYSTEM puts the real reason in errno; other statuses are stored as getaddrinfo's own
        // codes. The interface scan below still runs, so a failed look-up can still return
        // addresses.
        m_lastError = status == EAI_SYSTEM ? errno : status;
    }

    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        if (!iface.flags().testFlag(QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry &address : iface.addressEntries()) {
            if (address.ip().protocol() == QAbstractSocket::IPv4Protocol)
                appendOnce(entry.h_addr_list, address.ip().toIPv4Address());
        }
    }

    if (entry.h_addr_list.isEmpty())
        return std::nullopt;
    return entry;
}

} // namespace murmelo::net
