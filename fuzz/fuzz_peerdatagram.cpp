// A received datagram: bytes off the wire, split into the four fields.
#include "codepage1252.h"
#include "markup.h"
#include "peerdatagram.h"

#include <cstdint>
#include <cstdlib>

using namespace murmelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text =
        net::fromWire(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    const chat::SplitResult r = chat::splitDatagram(text);
    if (r.status != chat::SplitStatus::Ok)
        return 0;
    const chat::PeerDatagram &d = r.datagram;
    for (const QString *field : {&d.Type, &d.SenderIP, &d.SenderName, &d.Body}) {
        if (field->contains(markup::FieldSepChar))
            std::abort();
    }
    // Joined again, the fields read back the same.
    if (!(chat::splitDatagram(chat::joinDatagram(d)).datagram == d))
        std::abort();
    return 0;
}
