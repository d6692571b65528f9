// The wire code page, both ways: any bytes read and written back, any UTF-16 text written and
// read back.
#include "codepage1252.h"

#include <cstdint>
#include <cstdlib>

using namespace murmelo;

namespace {

// The 32 characters of bytes 0x80..0x9F, from the code page's own table; the five bytes it
// leaves undefined keep the C1 control of their number.
constexpr char16_t High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

int byteOf(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i) {
        if (High[i] == c)
            return 0x80 + i;
    }
    return -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Bytes: one character each, and back to the same bytes.
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = net::fromWire(bytes);
    if (text.size() != bytes.size() || net::toWire(text) != bytes)
        std::abort();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (byteOf(text.at(i).unicode()) != static_cast<unsigned char>(bytes[i]))
            std::abort();
    }

    // The same input as UTF-16 code units: a character the code page holds is one byte of its
    // own; anything else, a surrogate pair as a whole, is one "?".
    QString utf16;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        utf16.append(QChar(char16_t(data[i] | data[i + 1] << 8)));
    const QByteArray wire = net::toWire(utf16);
    QByteArray expected;
    for (qsizetype i = 0; i < utf16.size(); ++i) {
        const char16_t c = utf16.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < utf16.size() && utf16.at(i + 1).isLowSurrogate()) {
            expected.append('?');
            ++i;
            continue;
        }
        const int b = byteOf(c);
        expected.append(b < 0 ? '?' : char(b));
    }
    if (wire != expected)
        std::abort();
    // Written text reads back as the characters the code page kept.
    if (net::toWire(net::fromWire(wire)) != wire)
        std::abort();
    return 0;
}
