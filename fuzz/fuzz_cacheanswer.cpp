// An answer of the IP cache as the client reads it (its first 32,000 bytes), checked against the
// frame's grammar, and the roster reconciled with the address list it gives.
#include "cacheprotocol.h"
#include "codepage1252.h"
#include "roster.h"

#include <QSet>

#include <cstdint>
#include <cstdlib>

using namespace murmelo;

namespace {

const QString Open = QStringLiteral("*|");
const QString Close = QStringLiteral("|*");

void checkRoster(const chat::Roster &roster, const QString &list)
{
    // Exactly the addresses listed (every piece before a "|" but the empty ones), each once.
    QSet<QString> listed;
    qsizetype start = 0;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i) == u'|') {
            if (i > start)
                listed.insert(list.mid(start, i - start));
            start = i + 1;
        }
    }
    if (roster.upperIndex() + 1 != qMin<qsizetype>(listed.size(), chat::Roster::MaxNodes))
        std::abort();
    for (int i = 0; i <= roster.upperIndex(); ++i) {
        const chat::NodeRecord &node = roster.Nodes(i);
        if (!listed.contains(node.IP) || roster.FindNode(node.IP) != i || node.Alive != -1)
            std::abort();
        // Peers the list mentions keep their names; new ones have none yet.
        const QString name = node.IP == u"10.0.0.1"   ? QStringLiteral("ann")
                             : node.IP == u"10.0.0.2" ? QStringLiteral("Bob")
                             : node.IP == u"10.0.0.3" ? QStringLiteral("cy")
                                                      : chat::NoReplyName;
        if (node.Name != name)
            std::abort();
        if (i > 0 && roster.Nodes(i - 1).Name.toUpper() > node.Name.toUpper())
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString body =
        net::fromWire(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size))
                          .first(qMin<qsizetype>(qsizetype(size), chat::CacheAnswerChunk)));
    const chat::CacheAnswer answer = chat::readCacheAnswer(body);

    // answer = *text "*|" *( address "|" ) code "|*" *text, read at the first "*|" and the
    // first "|*" of the whole body.
    const qsizetype open = body.indexOf(Open);
    const qsizetype close = body.indexOf(Close);
    if (open < 0) {
        if (answer.status != chat::CacheAnswer::NoFrame)
            std::abort();
        return 0;
    }
    if (close < open + 3) {
        if (answer.status != chat::CacheAnswer::Unreadable)
            std::abort();
        return 0;
    }
    if (answer.status != chat::CacheAnswer::Framed)
        std::abort();
    const QString frame = Open + answer.addressList + answer.code + Close;
    // After the first "*|" come the list, the code and "|*", and no "|*" stands before that.
    if (QStringView(body).mid(open, frame.size()) != frame)
        std::abort();
    if ((answer.addressList + answer.code).contains(Close) || body.left(open + 2).contains(Close))
        std::abort();
    // The frame alone reads the same.
    const chat::CacheAnswer again = chat::readCacheAnswer(frame);
    if (again.status != chat::CacheAnswer::Framed || again.code != answer.code ||
        again.addressList != answer.addressList)
        std::abort();

    chat::Roster roster;
    roster.AddOrUpdateNode(QStringLiteral("10.0.0.1"), QStringLiteral("ann"));
    roster.AddOrUpdateNode(QStringLiteral("10.0.0.2"), QStringLiteral("Bob"));
    roster.AddOrUpdateNode(QStringLiteral("10.0.0.3"), QStringLiteral("cy"));
    roster.SortNodes();
    roster.ReconcileWithCache(answer.addressList);
    checkRoster(roster, answer.addressList);
    return 0;
}
