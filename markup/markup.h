#pragma once

// Chat markup: the text form of every line that peers exchange and the transcript shows.
//
//   markup  = *( code / char )
//   code    = MARK "<"              ; new line
//           / MARK "B"              ; bold on
//           / MARK "b"              ; bold off
//           / MARK "C" 6HEXDIG      ; colour RRGGBB (writers use upper-case digits)
//   char    = any character but MARK
//   MARK    = U+0002
//
// A code lasts until another changes it; a new line changes neither bold nor colour. MARK followed
// by any other character, or ending the text, is no code and readers drop it. There is no escape.

#include <QString>

namespace murmelo::markup {

/// Separates the four fields of a peer datagram.
inline constexpr QChar FieldSepChar = QChar(0x0001);
/// Introduces a markup code.
inline constexpr QChar CodeMarkChar = QChar(0x0002);

/// The mark followed by the code letter: two characters.
QString MarkCode(QChar code);
inline QString MarkCode(const QString &code)
{
    return QString(CodeMarkChar) + code;
}

/// The colour code for a colour 0x00BBGGRR: the mark, "C" and RRGGBB in upper-case hexadecimal.
/// Bits above the low 24 are ignored.
QString ColorCode(quint32 color);

} // namespace murmelo::markup
