#include "datagramcheck.h"

#include <cstring>

// What the endpoint lets through, on the bytes of a peer datagram (the chat's own format names
// the four fields and gives them meaning):
//
//   datagram = field [ SEP field [ SEP field [ SEP field ] ] ] *SEP   ; at most 32,767 bytes
//   field    = *( any byte except SEP )
//   SEP      = %x01
//
// and the second field, the sender's address, is byte for byte the dotted source address (an
// ASCII text, so comparing bytes is comparing the decoded characters). Missing fields are empty,
// so a datagram with fewer than two fields names no sender and is never admitted.

namespace murmelo::net {

Admission admitDatagram(QByteArrayView payload, QByteArrayView sourceDotted)
{
    if (payload.size() > MaxDatagramBytes)
        return Admission::TooLong;
    const char *const begin = payload.data();
    const char *const end = begin + payload.size();
    const char *fieldStart = begin;
    QByteArrayView sender;
    int separators = 0;
    while (true) {
        const char *sep = fieldStart == end ? nullptr
                                            : static_cast<const char *>(std::memchr(
                                                  fieldStart, '\x01', size_t(end - fieldStart)));
        if (!sep)
            sep = end;
        if (separators == 1)
            sender = QByteArrayView(fieldStart, sep - fieldStart);
        else if (separators >= 4 && sep > fieldStart)
            return Admission::ExtraField;
        if (sep == end)
            break;
        ++separators;
        fieldStart = sep + 1;
    }
    return sender == sourceDotted ? Admission::Admitted : Admission::ForeignSender;
}

bool isDottedIPv4(QStringView text)
{
    int octets = 0;
    qsizetype i = 0;
    while (true) {
        int value = 0;
        int digits = 0;
        for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
            if (++digits > 3)
                return false;
            value = value * 10 + (text[i].unicode() - u'0');
        }
        if (digits == 0 || value > 255)
            return false;
        if (++octets == 4)
            return i == text.size();
        if (i >= text.size() || text[i] != u'.')
            return false;
        ++i;
    }
}

} // namespace murmelo::net
