#pragma once

#include <QString>

namespace murmelo::chat {

/// One datagram between peers: four text fields.
struct PeerDatagram
{
    QString Type;       // "N" chat line, "L" join, "A" acknowledgement, "X" leave
    QString SenderIP;   // the sender's chosen local address, dotted IPv4
    QString SenderName; // the sender's user name (the new one in a name change)
    QString Body;       // markup for N, L and X; the acknowledged address for A

    friend bool operator==(const PeerDatagram &, const PeerDatagram &) = default;
};

/// Longest datagram text a receiver accepts, in characters (one byte each on the wire).
inline constexpr qsizetype MaxDatagramLength = 32767;

/// Joins the four fields with the field separator: the text of one datagram.
QString joinDatagram(const PeerDatagram &datagram);

enum class SplitStatus {
    Ok,
    TooLong,    // longer than MaxDatagramLength: dropped
    ExtraField, // text after a fourth separator: dropped
};

struct SplitResult
{
    SplitStatus status = SplitStatus::Ok;
    PeerDatagram datagram;
};

/// Splits a received datagram's text into its four fields. Missing fields are empty, consecutive
/// separators give empty fields, and separators after the fourth field followed by nothing else
/// change nothing.
SplitResult splitDatagram(QStringView text);

} // namespace murmelo::chat
