/*
 * Starts the socket library, checks what it grants, and lists the local host's addresses.
 * SocketsInitialize and SocketsCleanup bracket every use. FillLocalAddresses returns at once if
 * starting fails, because the failure paths have already cleaned up; otherwise it calls cleanup on
 * every path, whether the host lookups succeed or not. Each failure is reported in an Ok-only
 * message box through the toolkit.
 */
#include "localaddresses.h"

#include "hostnameservices.h"
#include "listcontrol.h"
#include "toolkit.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace murmelo::ui {

using net::HostEntry;
using net::SocketStartupData;

namespace {

constexpr quint16 RequestedVersion = 0x0101; // 1.1: major in the low byte, minor in the high byte
// Least socket count and version (1.1) that SocketsInitialize accepts.
constexpr int MinSockets = 1;
constexpr int MinMajor = 1;
constexpr int MinMinor = 1;

void report(platform::Toolkit &toolkit, const QString &text)
{
    toolkit.MsgBox(text, platform::MsgStyle::OkOnly);
}

// A number with its sign position: a blank for zero and positive numbers, "-" for negative ones.
QString withSignPosition(int number)
{
    // Example: 10035 gives " 10035" and -1 gives "-1".
    return number < 0 ? QString::number(number) : QLatin1Char(' ') + QString::number(number);
}

// The first `length` bytes of an address, each in plain decimal, joined by ".".
QString addressText(const QByteArray &bytes, int length)
{
    QStringList parts;
    // Example: a negative length lists nothing, and a length of 4 on a 16-byte address lists only
    // its first 4 bytes.
    const qsizetype count = qMin<qsizetype>(qMax(length, 0), bytes.size());
    for (qsizetype i = 0; i < count; ++i)
        parts << QString::number(quint8(bytes.at(i)));
    return parts.join(QLatin1Char('.'));
}

} // namespace

bool SocketsInitialize(HostNameServices &services, platform::Toolkit &toolkit)
{
    SocketStartupData data;
    if (services.WSAStartup(RequestedVersion, data) != 0) {
        report(toolkit, QStringLiteral("The 32-bit Windows Socket is not responding."));
        return false;
    }
    // The library reports the count in a 16-bit field: 32768 and more read as negative.
    const qint16 maxSockets = qint16(quint16(quint32(data.iMaxSockets) & 0xFFFFu));
    if (maxSockets < MinSockets) {
        report(toolkit, QStringLiteral("This application requires a minimum of ") +
                            QString::number(MinSockets) + QStringLiteral(" supported sockets."));
        SocketsCleanup(services, toolkit);
        return false;
    }
    // Example: wVersion 0x0201 gives major 1, minor 2 and passes; 0x0001 gives 1.0 and is refused.
    const int major = LoByte(data.wVersion);
    const int minor = HiByte(data.wVersion);
    if (major < MinMajor || (major == MinMajor && minor < MinMinor)) {
        report(toolkit, QStringLiteral("Sockets version ") + QString::number(major) +
                            QLatin1Char('.') + QString::number(minor) +
                            QStringLiteral(" is not supported by 32-bit Windows Sockets."));
        SocketsCleanup(services, toolkit);
        return false;
    }
    return true;
}

void SocketsCleanup(HostNameServices &services, platform::Toolkit &toolkit)
{
    if (services.WSACleanup() != 0)
        report(toolkit, QStringLiteral("Socket error occurred in Cleanup."));
}

void FillLocalAddresses(HostNameServices &services, platform::Toolkit &toolkit,
                        platform::ListControl &list)
{
    if (!SocketsInitialize(services, toolkit))
        return;

    QByteArray hostName;
    // On failure the error number is looked up at once, before any other socket call is made.
    if (services.gethostname(hostName) == -1) {
        report(toolkit, QStringLiteral("Windows Sockets error ") +
                            withSignPosition(services.WSAGetLastError()) +
                            QStringLiteral(" has occurred. Unable to successfully get Host Name."));
    } else {
        // The name is the text before the terminating zero byte.
        const qsizetype end = hostName.indexOf('\0');
        if (end >= 0)
            hostName.truncate(end);
        const std::optional<HostEntry> entry = services.gethostbyname(hostName);
        if (!entry) {
            report(toolkit, QStringLiteral("Windows Sockets are not responding. ") +
                                QStringLiteral("Unable to successfully get Host Name."));
        } else {
            // Each entry of the list becomes one item, cut to h_length bytes.
            for (const QByteArray &address : entry->h_addr_list)
                list.AddItem(addressText(address, entry->h_length));
        }
    }
    SocketsCleanup(services, toolkit);
}

} // namespace murmelo::ui
