#include "codepage1252.h"

#include <array>

// Windows-1252: bytes 0x00..0x7F and 0xA0..0xFF are the characters U+0000..U+007F and
// U+00A0..U+00FF; bytes 0x80..0x9F are the table below, where the five bytes the code page leaves
// undefined keep the C1 control character of their own number.

namespace murmelo::net {

namespace {

constexpr std::array<char16_t, 32> HighTable = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char encodeOne(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (std::size_t i = 0; i < HighTable.size(); ++i) {
        if (HighTable[i] == c)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

} // namespace

QByteArray toWire(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            out.append('?');
            continue;
        }
        // A lone surrogate is no character of the code page either; encodeOne gives "?".
        out.append(encodeOne(c));
    }
    return out;
}

QChar fromWire(unsigned char byte)
{
    return (byte >= 0x80 && byte < 0xA0) ? QChar(HighTable[byte - 0x80]) : QChar(byte);
}

QString fromWire(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *dst = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        dst[i] = fromWire(static_cast<unsigned char>(bytes[i]));
    return out;
}

} // namespace murmelo::net
