// The client's receive path as the program drives it: datagram bytes from a source address,
// decoded as the endpoint decodes them, delivered over the in-memory wire, then split, checked
// against their source and handled, several per input. After each, the client's roster and
// transcript must be what the datagram rules make of them (tracked on a roster and a transcript
// of the test's own), the roster sorted, unique by address and within its cap, an acknowledgement
// sent for every join, and the collision warning shown exactly when a peer takes our name.
#include "codepage1252.h"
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

// Everything this target asks of the chat client, kept in one place: start it as "ann" on
// 10.0.0.1 with the main window loaded and the cache's first answer given, and read its roster
// and its transcript document.
struct Client
{
    testing::MemoryWire &wire;
    testing::TestPeer peer;

    Client(testing::MemoryWire &w, const QString &cacheList)
        : wire(w), peer(std::make_unique<testing::WireEndpoint>(w), LocalIP, UserName, 0x0000FF, 0)
    {
        peer.load();
        peer.http.answer(QStringLiteral("*|") + cacheList + QStringLiteral("N|*"));
    }
    const chat::Roster &roster() const { return peer.client.Nodes; }
    QString transcriptDocument() const { return peer.client.Transcript.document(); }
    qsizetype collisionWarnings() const { return peer.toolkit.msgBoxes().size(); }
    const QStringList &shownNames() const { return peer.window.nodes.items(); }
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

// Splits the input at every "\0\0": each record is a source byte (or 0xF0 and up, then four
// bytes of address) and the datagram's bytes.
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
    qsizetype warnings = client.collisionWarnings();
    checkRoster(client, expectedRoster);

    // The rules for one datagram from `source`; true when it calls for an acknowledgement.
    const auto handle = [&](const chat::PeerDatagram &d, const QString &source) {
        if (d.SenderIP != source)
            return false;
        if (d.Type == u"N") {
            if (expectedRoster.Nodes(expectedRoster.FindNode(d.SenderIP)).Name != d.SenderName) {
                expectedRoster.AddOrUpdateNode(d.SenderIP, d.SenderName);
                expectedRoster.SortAndShowNodes();
            }
            expectedTranscript.AppendChat(d.Body);
        } else if (d.Type == u"X") {
            expectedRoster.RemoveNode(d.SenderIP);
            expectedRoster.SortAndShowNodes();
            expectedTranscript.AppendChat(d.Body);
        } else if (d.Type == u"L") {
            expectedRoster.AddOrUpdateNode(d.SenderIP, d.SenderName);
            expectedRoster.SortAndShowNodes();
            expectedTranscript.AppendChat(d.Body);
            return true;
        } else if (d.Type == u"A") {
            expectedRoster.AddOrUpdateNode(d.SenderIP, d.SenderName);
            expectedRoster.SortAndShowNodes();
            if (expectedRoster.NameTaken(UserName, LocalIP))
                ++warnings;
        }
        return false;
    };

    for (QByteArray record : records(data + 1, size - 1)) {
        if (record.isEmpty())
            continue;
        const auto sourceByte = static_cast<std::uint8_t>(record.at(0));
        record.remove(0, 1);
        QString source;
        if (sourceByte < 0xF0 || record.size() < 4) {
            source = Sources[sourceByte % 6];
        } else {
            source = QStringLiteral("%1.%2.%3.%4")
                         .arg(quint8(record.at(0)))
                         .arg(quint8(record.at(1)))
                         .arg(quint8(record.at(2)))
                         .arg(quint8(record.at(3)));
            record.remove(0, 4);
        }
        const QString text = net::fromWire(record);
        const qsizetype sentBefore = wire.sent.size();
        wire.deliver(source, LocalIP, text);
        QCoreApplication::processEvents();

        // What the datagram rules make of it.
        const chat::SplitResult split = chat::splitDatagram(text);
        const chat::PeerDatagram &d = split.datagram;
        const bool acknowledged = split.status == chat::SplitStatus::Ok && handle(d, source);
        checkRoster(client, expectedRoster);
        if (client.transcriptDocument() != expectedTranscript.document())
            std::abort();
        if (client.collisionWarnings() != warnings)
            std::abort();

        // A join is acknowledged to its sender alone; nothing else is sent.
        const qsizetype sent = wire.sent.size() - sentBefore - 1;
        if (sent != (acknowledged ? 1 : 0))
            std::abort();
        if (acknowledged) {
            const testing::MemoryWire::Sent &ack = wire.sent.constLast();
            if (ack.from != LocalIP || ack.to != d.SenderIP ||
                ack.text !=
                    chat::joinDatagram({QStringLiteral("A"), LocalIP, UserName, d.SenderIP}))
                std::abort();
            // An acknowledgement to ourselves comes back to us: take it in as the rules say.
            if (ack.to == LocalIP) {
                QCoreApplication::processEvents();
                handle(chat::splitDatagram(ack.text).datagram, LocalIP);
                checkRoster(client, expectedRoster);
                if (client.collisionWarnings() != warnings)
                    std::abort();
            }
        }
    }
    return 0;
}
