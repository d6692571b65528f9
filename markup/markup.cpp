#include "markup.h"

namespace murmelo::markup {

QString MarkCode(QChar code)
{
    return QString(CodeMarkChar) + code;
}

QString ColorCode(quint32 color)
{
    // Six upper-case digits BBGGRR, padded on the left, then the pairs reordered to RRGGBB.
    const QString bbggrr =
        QStringLiteral("%1").arg(color & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
    return QString(CodeMarkChar) + QLatin1Char('C') + bbggrr.mid(4, 2) + bbggrr.mid(2, 2) +
           bbggrr.mid(0, 2);
}

} // namespace murmelo::markup
