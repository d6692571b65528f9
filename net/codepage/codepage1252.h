#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace murmelo::net {

/// The 8-bit code page of the wire and of the transcript's RTF (Windows-1252): one byte per
/// character, both ways.
///
/// Every byte has a character: the five bytes that Windows-1252 leaves undefined (0x81, 0x8D,
/// 0x8F, 0x90, 0x9D) stand for the control characters of the same number, as Windows' own
/// conversion has them, so any datagram read from the wire can be written back unchanged and an
/// RTF \'81 shows the character that byte 0x81 carries on the wire. A character the code page
/// cannot hold becomes one "?" (a surrogate pair, one character, gives one "?").
QByteArray toWire(QStringView text);
QString fromWire(QByteArrayView bytes);
/// The character of one byte.
QChar fromWire(unsigned char byte);

} // namespace murmelo::net
