#pragma once

#include <QByteArrayView>
#include <QStringView>

namespace murmelo::net {

/// Longest datagram a peer accepts, in bytes (one character each).
inline constexpr qsizetype MaxDatagramBytes = 32767;

enum class Admission {
    Admitted,
    TooLong,       // more than MaxDatagramBytes
    ExtraField,    // text after a fourth field separator
    ForeignSender, // the sender field is not the dotted source address
};

/// Decides whether a received datagram may reach the chat at all, from its bytes and the dotted
/// address it came from, before it is decoded or queued: a flood of datagrams that the chat would
/// drop costs no more than reading them.
Admission admitDatagram(QByteArrayView payload, QByteArrayView sourceDotted);

/// Whether `text` is an IPv4 address in dotted form, four decimal octets ("127.0.0.2"); the only
/// form the endpoint binds or sends to.
bool isDottedIPv4(QStringView text);

} // namespace murmelo::net
