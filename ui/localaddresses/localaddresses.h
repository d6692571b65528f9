#pragma once

#include <QtGlobal>

namespace murmelo::platform {
class ListControl;
class Toolkit;
} // namespace murmelo::platform

namespace murmelo::net {
class HostNameServices;
}

namespace murmelo::ui {

using net::HostNameServices;

/// Bits 0 to 7 of a 16-bit value.
constexpr int LoByte(quint16 value)
{
    return value & 0xFF;
}
/// Bits 8 to 15 of a 16-bit value.
constexpr int HiByte(quint16 value)
{
    return (value >> 8) & 0xFF;
}

/// Starts the socket library (version 1.1) and checks what it grants: at least one socket and
/// version 1.1 or later. On false a message has been shown and the library is not left in use.
bool SocketsInitialize(HostNameServices &services, platform::Toolkit &toolkit);

/// Releases the socket library; a failure is reported in a message box.
void SocketsCleanup(HostNameServices &services, platform::Toolkit &toolkit);

/// Appends the addresses of the local host name, as dotted text in the resolver's order, to
/// `list` (never cleared, nothing selected). Each failure is reported in a message box and ends
/// the listing; what was added until then stays.
void FillLocalAddresses(HostNameServices &services, platform::Toolkit &toolkit,
                        platform::ListControl &list);

} // namespace murmelo::ui
