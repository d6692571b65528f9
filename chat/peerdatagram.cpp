#include "peerdatagram.h"

#include "markup.h"

// Peer datagram, one UDP payload, one byte per character (Windows-1252):
//
//   datagram = type SEP sender-ip SEP sender-name SEP body
//   SEP      = U+0001
//   type     = "N" / "L" / "A" / "X"        ; any other type is ignored by receivers
//   body     = markup (N, L, X) / dotted IPv4 address (A)
//
// No field contains SEP. Receivers read at most 32,767 characters; they treat missing fields as
// empty, ignore trailing separators, and drop a datagram with text after a fourth separator.

namespace murmelo::chat {

QString joinDatagram(const PeerDatagram &datagram)
{
    const QChar sep = markup::FieldSepChar;
    return datagram.Type + sep + datagram.SenderIP + sep + datagram.SenderName + sep +
           datagram.Body;
}

SplitResult splitDatagram(QStringView text)
{
    SplitResult result;
    if (text.size() > MaxDatagramLength) {
        result.status = SplitStatus::TooLong;
        return result;
    }
    QString *fields[] = {&result.datagram.Type, &result.datagram.SenderIP,
                         &result.datagram.SenderName, &result.datagram.Body};
    int field = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text.at(i) != markup::FieldSepChar)
            continue;
        if (field < 4) {
            *fields[field] = text.mid(start, i - start).toString();
        } else if (i > start) {
            result.status = SplitStatus::ExtraField;
            result.datagram = {};
            return result;
        }
        ++field;
        start = i + 1;
    }
    return result;
}

} // namespace murmelo::chat
