/*
 * Host-name services for tests that answer from public fields the test sets before the code under
 * test runs. WSAStartup, gethostname, gethostbyname and WSACleanup each append their name to
 * calls, WSAStartup together with the version it was asked for; WSAGetLastError only returns
 * lastError and is not recorded. gethostbyname also keeps the name it was asked to resolve in
 * resolvedName. addressBytes builds the four raw bytes of an address, the form resolveTo lists for
 * a four-byte entry.
 */
#pragma once

#include "hostnameservices.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <optional>

namespace murmelo::testing {

/// Host-name services answering from fields the test sets; every call is recorded by name.
class ScriptedHostNames : public net::HostNameServices
{
public:
    int startupResult = 0;
    quint16 version = 0x0101;
    qint32 maxSockets = 32767;
    int hostNameResult = 0;
    QByteArray hostName = "testhost";
    int lastError = 0;
    std::optional<net::HostEntry> entry;
    int cleanupResult = 0;

    QStringList calls;
    QByteArray resolvedName;

    /// Resolves to these dotted addresses, in order.
    void resolveTo(const QList<QByteArray> &addresses)
    {
        net::HostEntry e;
        // Each entry in the list is taken as four bytes, the size addressBytes produces.
        e.h_length = 4;
        e.h_addr_list = addresses;
        entry = e;
    }

    int WSAStartup(quint16 requestedVersion, net::SocketStartupData &data) override
    {
        calls << QStringLiteral("WSAStartup %1").arg(requestedVersion);
        data.wVersion = version;
        data.iMaxSockets = maxSockets;
        return startupResult;
    }
    int gethostname(QByteArray &name) override
    {
        calls << QStringLiteral("gethostname");
        // On a nonzero result the caller's buffer is left as it was.
        if (hostNameResult == 0)
            name = hostName;
        return hostNameResult;
    }
    int WSAGetLastError() override { return lastError; }
    std::optional<net::HostEntry> gethostbyname(const QByteArray &name) override
    {
        calls << QStringLiteral("gethostbyname");
        resolvedName = name;
        // Until resolveTo has been called, entry is empty and every lookup fails.
        return entry;
    }
    int WSACleanup() override
    {
        calls << QStringLiteral("WSACleanup");
        return cleanupResult;
    }
};

/// The four bytes of a dotted address.
inline QByteArray addressBytes(int a, int b, int c, int d)
{
    const char bytes[4] = {char(a), char(b), char(c), char(d)};
    return QByteArray(bytes, 4);
}

} // namespace murmelo::testing
