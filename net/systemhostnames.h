#pragma once

#include "hostnameservices.h"

namespace murmelo::net {

/// The host-name services on libc. Start-up and release always succeed (nothing to start on
/// Linux). gethostbyname serves the list of the machine's own addresses: after the resolver's
/// IPv4 addresses for the name, in its order, it adds the IPv4 addresses of the interfaces that are
/// up and were not given, since a host name that resolves to 127.0.1.1 alone reaches no peer.
class SystemHostNames final : public HostNameServices
{
public:
    int WSAStartup(quint16 requestedVersion, SocketStartupData &data) override;
    int gethostname(QByteArray &name) override;
    int WSAGetLastError() override { return m_lastError; }
    std::optional<HostEntry> gethostbyname(const QByteArray &name) override;
    int WSACleanup() override { return 0; }

private:
    int m_lastError = 0;
};

} // namespace murmelo::net
