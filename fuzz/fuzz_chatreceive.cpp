// The client's receive path as the program drives it: datagram bytes from a source address,
// decoded as the endpoint decodes them, delivered over the in-memory wire, then split, checked
// against their source and handled, several per input, with answers of the cache to refreshes
// among them. After each, the client's roster and transcript must be what the datagram and answer
// rules make of them (tracked on a roster and a transcript of the test's own), the roster sorted,
// unique by address and within its cap; what it sends (acknowledgements, join lines) must be what
// the rules call for; and the collision warning, the unexpected-answer viewer and the end of the
// program come exactly when the rules say.
#include "cacheprotocol.h"
#include "codepage1252.h"
#include "datagramcheck.h"
#include "markup.h"
#include "memorywire.h"
#include "peerdatagram.h"
#include "roster.h"
#include "testpeer.h"
#include "transcript.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace murmelo;

namespace {

const QString LocalIP = QStringLiteral("10.0.0.1");
const QString UserName = QStringLiteral("ann");
constexpr quint32 NameColor = 0x0000FF;
constexpr quint32 TextColor = 0;

// Everything this target asks of the chat client, kept in one place: start it as "ann" on
// 10.0.0.1 with the main window loaded and the cache's first answer given, give it later
// answers, and read its roster, transcript document, warnings, unexpected answers shown and
// whether it has ended.
struct Client
{
    testing::MemoryWire &wire;
    testing::TestPeer peer;

    Client(testing::MemoryWire &w, const QString &cacheList)
        : wire(w),
          peer(std::make_unique<testing::WireEndpoint>(w), LocalIP, UserName, NameColor, TextColor)
    {
        peer.load();
        peer.http.answer(QStringLiteral("*|") + cacheList + QStringLiteral("N|*"));
    }
    const chat::Roster &roster() const { return peer.client.nodes(); }
    // The view keeps the document: the window's copy of what the client gave it, over the
    // client's colour table.
    QString transcriptDocument() const
    {
        return peer.client.transcript().document(peer.window.chatBody);
    }
    // A refresh (Force Update), and the cache's answer to it.
    void cacheAnswers(const QString &body)
    {
        peer.client.forceUpdate();
        peer.http.answer(body);
    }
    qsizetype collisionWarnings() const { return peer.toolkit.msgBoxes().size(); }
    qsizetype unexpectedAnswersShown() const { return peer.window.shown.size(); }
    bool ended() const { return peer.toolkit.ended(); }
    const QStringList &shownNames() const { return peer.window.nodes; }
};

const QString Sources[] = {
    LocalIP,
    QStringLiteral("10.0.0.2"),
    QStringLiteral("10.0.0.3"),
    QStringLiteral("10.0.0.9"),
    QStringLiteral("127.0.0.1"),
    QStringLiteral("192.168.7.20"),
};
const QString CacheLists[] = {
    QString(),
    QStringLiteral("10.0.0.1|10.0.0.2|"),
    QStringLiteral("10.0.0.2|10.0.0.3|10.0.0.9|"),
    QStringLiteral("10.0.0.1|"),
};

void checkRoster(const Client &client, const chat::Roster &expected)
{
    const chat::Roster &roster = client.roster();
    if (roster.upperIndex() != expected.upperIndex() ||
        roster.upperIndex() >= chat::Roster::MaxNodes)
        std::abort();
    QStringList names;
    for (int i = 0; i <= roster.upperIndex(); ++i) {
        const chat::NodeRecord &node = roster.Nodes(i);
        const chat::NodeRecord &want = expected.Nodes(i);
        if (node.IP != want.IP || node.Name != want.Name || roster.FindNode(node.IP) != i)
            std::abort();
        if (i > 0 && roster.Nodes(i - 1).Name.toUpper() > node.Name.toUpper())
            std::abort();
        names.append(node.Name);
    }
    // The users list shows the roster as it stands.
    if (client.shownNames() != names)
        std::abort();
}

// Splits the input at every "\0\0": each record is a kind byte and its bytes. Below 0xE0 the
// kind picks a source address and the bytes are a datagram from it; 0xF0 and up, the next four
// bytes are the source address; 0xE0 to 0xEF, the bytes are the cache's answer to a refresh.
QList<QByteArray> records(const std::uint8_t *data, std::size_t size)
{
    QList<QByteArray> out;
    const QByteArray all(reinterpret_cast<const char *>(data), qsizetype(size));
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = all.indexOf(QByteArrayView("\0\0", 2), start);
        out.append(all.mid(start, end < 0 ? -1 : end - start));
        if (end < 0)
            break;
        start = end + 2;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static int argc = 1;
    static char name[] = "fuzz_chatreceive";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    testing::MemoryWire wire;
    const QString &cacheList = CacheLists[data[0] % 4];
    Client client(wire, cacheList);

    chat::Roster expectedRoster;
    expectedRoster.ReconcileWithCache(cacheList);
    transcript::Transcript expectedTranscript;
    QString expectedBody;
    qsizetype warnings = client.collisionWarnings();
    qsizetype unexpectedAnswers = client.unexpectedAnswersShown();
    bool ended = false;
    QList<testing::MemoryWire::Sent> expectedSends; // in the order the client must send them
    qsizetype walked = wire.sent.size();
    checkRoster(client, expectedRoster);

    // The rules for one datagram that reaches us.
    const auto receive = [&](const QString &source, const QString &text) {
        const chat::SplitResult split = chat::splitDatagram(text);
        const chat::PeerDatagram &d = split.datagram;
        if (ended || split.status != chat::SplitStatus::Ok || d.SenderIP != source)
            return;
        if (d.Type == u"N") {
            if (expectedRoster.Nodes(expectedRoster.FindNode(d.SenderIP)).Name != d.SenderName) {
                expectedRoster.AddOrUpdateNode(d.SenderIP, d.SenderName);
                expectedRoster.SortNodes();
            }
            expectedBody += expectedTranscript.AppendChat(d.Body).fragment;
        } else if (d.Type == u"X") {
            expectedRoster.RemoveNode(d.SenderIP);
            expectedRoster.SortNodes();
            expectedBody += expectedTranscript.AppendChat(d.Body).fragment;
        } else if (d.Type == u"L") {
            expectedRoster.AddOrUpdateNode(d.SenderIP, d.SenderName);
            expectedRoster.SortNodes();
            expectedBody += expectedTranscript.AppendChat(d.Body).fragment;
            // Acknowledged to its sender alone.
            expectedSends.append(
                {LocalIP, d.SenderIP,
                 chat::joinDatagram({QStringLiteral("A"), LocalIP, UserName, d.SenderIP})});
        } else if (d.Type == u"A") {
            expectedRoster.AddOrUpdateNode(d.SenderIP, d.SenderName);
            expectedRoster.SortNodes();
            if (expectedRoster.NameTaken(UserName, LocalIP))
                ++warnings;
        }
    };

    // The rules for an answer of the cache, as the client reads it.
    const auto answered = [&](const QString &body) {
        if (ended)
            return;
        const chat::CacheAnswer answer = chat::readCacheAnswer(body.left(chat::CacheAnswerChunk));
        if (answer.status != chat::CacheAnswer::Framed) {
            ++unexpectedAnswers;
            return;
        }
        if (answer.code == u'X') {
            ended = true;
            return;
        }
        expectedRoster.ReconcileWithCache(answer.addressList);
        if (answer.code != u'L')
            return;
        // The join line, to every address of the roster as the answer left it.
        using markup::ColorCode;
        using markup::MarkCode;
        const QString join = MarkCode(u'<') + MarkCode(u'B') + ColorCode(0) + QStringLiteral("> ") +
                             ColorCode(NameColor) + UserName + MarkCode(u'b') +
                             ColorCode(TextColor) + QStringLiteral(" Joined the Room.");
        // A socket sends nothing towards what is no IPv4 address.
        for (int i = 0; i <= expectedRoster.upperIndex(); ++i)
            if (net::isDottedIPv4(expectedRoster.Nodes(i).IP))
                expectedSends.append(
                    {LocalIP, expectedRoster.Nodes(i).IP,
                     chat::joinDatagram({QStringLiteral("L"), LocalIP, UserName, join})});
    };

    for (QByteArray record : records(data + 1, size - 1)) {
        if (record.isEmpty())
            continue;
        const auto kind = static_cast<std::uint8_t>(record.at(0));
        record.remove(0, 1);
        qsizetype injected = -1; // the datagram of the input, which our own sends must not match
        if (kind >= 0xE0 && kind < 0xF0) {
            // The cache answers a refresh: the body as the endpoint's code page reads it.
            const QString body = net::fromWire(record);
            client.cacheAnswers(body);
            answered(body);
        } else {
            QString source;
            if (kind < 0xF0 || record.size() < 4) {
                source = Sources[kind % 6];
            } else {
                source = QStringLiteral("%1.%2.%3.%4")
                             .arg(quint8(record.at(0)))
                             .arg(quint8(record.at(1)))
                             .arg(quint8(record.at(2)))
                             .arg(quint8(record.at(3)));
                record.remove(0, 4);
            }
            injected = wire.sent.size();
            wire.deliver(source, LocalIP, net::fromWire(record));
        }
        // Datagrams to ourselves (a join we sent, its acknowledgement) arrive one after the other.
        for (int round = 0; round < 4; ++round)
            QCoreApplication::processEvents();

        // Everything that went over the wire since, in order: what the client sent must be what
        // the rules call for, and what reached us is taken in by the rules.
        for (; walked < wire.sent.size(); ++walked) {
            const testing::MemoryWire::Sent s = wire.sent.at(walked);
            if (s.from == LocalIP && walked != injected) {
                if (expectedSends.isEmpty() || expectedSends.first().to != s.to ||
                    expectedSends.first().text != s.text)
                    std::abort();
                expectedSends.removeFirst();
            }
            if (s.to == LocalIP)
                receive(s.from, s.text);
        }
        if (!expectedSends.isEmpty())
            std::abort();

        checkRoster(client, expectedRoster);
        if (client.transcriptDocument() != expectedTranscript.document(expectedBody) ||
            client.collisionWarnings() != warnings ||
            client.unexpectedAnswersShown() != unexpectedAnswers || client.ended() != ended)
            std::abort();
    }
    return 0;
}
