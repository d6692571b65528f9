#include "cacheprotocol.h"

// IP-cache exchange, one HTTP POST and its answer:
//
//   request body = "ip=" dotted-ipv4 "&mode=" mode      ; ASCII, no percent-encoding needed
//   mode         = "L" (log in) / "N" (refresh) / "X" (log out)
//   answer       = *text "*|" *( address "|" ) code "|*" *text
//
// The client reads at most 32,000 characters of the body. The list starts after the first "*|";
// the frame ends at the first "|*" of the whole body; the code is the character just before that,
// and the address list is the text between the list start and the code. An answer whose first
// "|*" does not begin at least one character after the first "*|" (none at all, one before the
// "*|", a lone "|" between the marks, a frame cut by the read limit) has no reading: the client
// treats it like an answer without a frame.

namespace murmelo::chat {

QString cacheRequestBody(const QString &localIP, const QString &mode)
{
    return QStringLiteral("ip=") + localIP + QStringLiteral("&mode=") + mode;
}

CacheAnswer readCacheAnswer(const QString &body)
{
    CacheAnswer answer;
    const qsizetype open = body.indexOf(QLatin1String("*|"));
    if (open < 0)
        return answer;
    const qsizetype listStart = open + 2;
    const qsizetype frameEnd = body.indexOf(QLatin1String("|*"));
    if (frameEnd < listStart + 1) {
        answer.status = CacheAnswer::Unreadable;
        return answer;
    }
    answer.status = CacheAnswer::Framed;
    answer.code = body.at(frameEnd - 1);
    answer.addressList = body.mid(listStart, frameEnd - 1 - listStart);
    return answer;
}

} // namespace murmelo::chat
