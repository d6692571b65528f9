#pragma once

#include <QByteArray>
#include <QList>
#include <optional>

namespace murmelo::net {

/// What the socket library's start-up reports.
struct SocketStartupData
{
    quint16 wVersion = 0;   // version in use: major in the low byte, minor in the high byte
    qint32 iMaxSockets = 0; // read by callers as a signed 16-bit number
};

/// A resolved host: the length of one address and the addresses, bytes in network order.
struct HostEntry
{
    int h_length = 4;
    QList<QByteArray> h_addr_list;
};

/// The host-name services of the socket library, used to list the machine's own addresses.
class HostNameServices
{
public:
    virtual ~HostNameServices() = default;
    /// 0 on success; fills `data`.
    virtual int WSAStartup(quint16 requestedVersion, SocketStartupData &data) = 0;
    /// 0 and the host name on success, -1 on failure.
    virtual int gethostname(QByteArray &name) = 0;
    virtual int WSAGetLastError() = 0;
    /// The host's IPv4 addresses, or nothing when the name does not resolve.
    virtual std::optional<HostEntry> gethostbyname(const QByteArray &name) = 0;
    /// 0 on success.
    virtual int WSACleanup() = 0;
};

} // namespace murmelo::net
