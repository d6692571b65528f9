// A received datagram's text, split into its four fields, against the format read the slow way;
// and the fields joined again.
#include "codepage1252.h"
#include "markup.h"
#include "peerdatagram.h"

#include <QStringList>

#include <cstdint>
#include <cstdlib>

using namespace murmelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = net::fromWire(bytes);
    const chat::SplitResult r = chat::splitDatagram(text);

    // The format: at most 32,767 characters; the pieces between separators are the fields, and
    // every piece after the fourth must be empty.
    const QStringList pieces = text.split(markup::FieldSepChar);
    bool extra = false;
    for (qsizetype i = 4; i < pieces.size(); ++i)
        extra = extra || !pieces.at(i).isEmpty();
    const chat::SplitStatus expected = text.size() > chat::MaxDatagramLength
                                           ? chat::SplitStatus::TooLong
                                       : extra ? chat::SplitStatus::ExtraField
                                               : chat::SplitStatus::Ok;
    if (r.status != expected)
        std::abort();
    if (r.status != chat::SplitStatus::Ok) {
        if (!(r.datagram == chat::PeerDatagram{}))
            std::abort();
        return 0;
    }
    const chat::PeerDatagram &d = r.datagram;
    const QString *fields[] = {&d.Type, &d.SenderIP, &d.SenderName, &d.Body};
    for (qsizetype i = 0; i < 4; ++i) {
        if (*fields[i] != pieces.value(i))
            std::abort();
    }

    // Joined again: the text without the separators that only trailed it, and the same fields.
    const QString joined = chat::joinDatagram(d);
    QString trimmed = text;
    qsizetype separators = pieces.size() - 1;
    while (separators > 3 && trimmed.endsWith(markup::FieldSepChar)) {
        trimmed.chop(1);
        --separators;
    }
    if (separators == 3 && joined != trimmed)
        std::abort();
    // Fields that were never reached are empty: joined, they are only their separators.
    if (separators < 3 && joined != text + QString(3 - separators, markup::FieldSepChar))
        std::abort();
    // A datagram of the greatest length that came in short of fields gains their separators
    // when joined, and so grows past the limit; any other splits back to the same fields.
    const chat::SplitResult again = chat::splitDatagram(joined);
    if (joined.size() > chat::MaxDatagramLength) {
        if (separators == 3 || again.status != chat::SplitStatus::TooLong)
            std::abort();
    } else if (again.status != chat::SplitStatus::Ok || !(again.datagram == d)) {
        std::abort();
    }
    // What a sender writes for these fields is the datagram that came in.
    if (separators == 3 && net::toWire(joined) != bytes.first(trimmed.size()))
        std::abort();
    return 0;
}
