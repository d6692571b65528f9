// Three clients in one process, each on its own loopback address, over real UDP.
#include "codepage1252.h"
#include "qtudpendpoint.h"
#include "testpeer.h"

#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>

using namespace murmelo;
using testing::TestPeer;

namespace {
QString wire(QString s)
{
    return s.replace(QLatin1Char('|'), QChar(0x0001)).replace(QLatin1Char('^'), QChar(0x0002));
}

std::unique_ptr<TestPeer> makePeer(const QString &ip, const QString &name, quint32 nameColor = 0,
                                   quint32 textColor = 0)
{
    return std::make_unique<TestPeer>(std::make_unique<net::QtUdpEndpoint>(), ip, name, nameColor,
                                      textColor);
}
} // namespace

class tst_PeersUdp : public QObject
{
    Q_OBJECT
private slots:
    void roomOverUdp();
    void spoofedDatagramDropped();
};

void tst_PeersUdp::roomOverUdp()
{
    auto ann = makePeer("127.0.0.2", "ann", 0x0000FF, 0);
    auto bob = makePeer("127.0.0.3", "bob");
    auto cy = makePeer("127.0.0.4", "ann"); // takes a name already in the room

    // A plain socket in the room records the bytes on the wire.
    QUdpSocket tap;
    QVERIFY(tap.bind(QHostAddress("127.0.0.5"), net::ChatPort));

    ann->login("127.0.0.2|127.0.0.5|");
    bob->login("127.0.0.2|127.0.0.3|127.0.0.5|");
    QTRY_COMPARE(ann->rosterNames(),
                 (QStringList{"127.0.0.5=<No Reply>", "127.0.0.2=ann", "127.0.0.3=bob"}));
    QTRY_COMPARE(bob->rosterNames(),
                 (QStringList{"127.0.0.5=<No Reply>", "127.0.0.2=ann", "127.0.0.3=bob"}));
    QVERIFY(bob->window.chatBody.contains(QStringLiteral("bob\\b0 \\cf0 \\ Joined")));

    // The newcomer takes ann's name: only it is warned.
    // The name window announces the free name the user picks.
    cy->window.onChange = [&] { cy->client.changeNameAndColors("cy", 0, 0); };
    cy->login("127.0.0.2|127.0.0.3|127.0.0.4|");
    QTRY_COMPARE(cy->window.changeOpened, 1);
    QCOMPARE(cy->toolkit.msgBoxes().size(), 1);
    QCOMPARE(cy->toolkit.msgBoxes().first().text,
             QStringLiteral("Username Collision! Choose a New Name."));
    QTRY_COMPARE(cy->client.nodes().upperIndex(), 2);
    QVERIFY(ann->toolkit.msgBoxes().isEmpty());
    QVERIFY(bob->toolkit.msgBoxes().isEmpty());

    // The chosen name reaches the others with the name-change line.
    QTRY_VERIFY(bob->rosterNames().contains("127.0.0.4=cy"));

    // A chat line: the exact bytes on the wire, and Windows-1252 text shown as typed.
    while (tap.hasPendingDatagrams())
        tap.receiveDatagram();
    ann->window.send(QStringLiteral("Hello caf\u00e9 \u20ac5"));
    QTRY_VERIFY(tap.hasPendingDatagrams());
    const QNetworkDatagram d = tap.receiveDatagram();
    QCOMPARE(d.senderAddress().toString(), QStringLiteral("127.0.0.2"));
    QCOMPARE(d.senderPort(), int(net::ChatPort));
    QCOMPARE(d.data(), QByteArray("N\x01"
                                  "127.0.0.2\x01"
                                  "ann\x01\x02<\x02"
                                  "B\x02"
                                  "CFF0000ann\x02"
                                  "b: \x02"
                                  "C000000Hello caf\xe9 \x80"
                                  "5"));
    QTRY_VERIFY(bob->window.chatBody.contains(QStringLiteral("caf\u00e9\\ \u20ac\\5")));
    QTRY_VERIFY(ann->window.chatBody.contains(QStringLiteral("caf\u00e9")));

    ann->window.send(QStringLiteral("/me waves"));
    QTRY_VERIFY(cy->window.chatBody.contains(QStringLiteral("*\\ \\b0 ann\\ waves")));

    // A leave removes the sender everywhere.
    bob->client.requestClose();
    QTRY_VERIFY(!ann->rosterNames().contains("127.0.0.3=bob"));
    QTRY_VERIFY(!cy->rosterNames().contains("127.0.0.3=bob"));
    QTRY_VERIFY(ann->window.chatBody.contains(QStringLiteral("Left\\ the\\ Room.")));
}

void tst_PeersUdp::spoofedDatagramDropped()
{
    auto ann = makePeer("127.0.0.2", "ann");
    ann->login("127.0.0.2|");
    QTRY_COMPARE(ann->rosterNames(), QStringList{"127.0.0.2=ann"});

    QUdpSocket mallory;
    QVERIFY(mallory.bind(QHostAddress("127.0.0.6"), net::ChatPort));
    const QByteArray spoof = net::toWire(wire("L|127.0.0.3|bob|^<hi"));
    mallory.writeDatagram(spoof, QHostAddress("127.0.0.2"), net::ChatPort);
    const QByteArray honest = net::toWire(wire("N|127.0.0.6|mal|^<hi"));
    mallory.writeDatagram(honest, QHostAddress("127.0.0.2"), net::ChatPort);

    QTRY_VERIFY(ann->rosterNames().contains("127.0.0.6=mal"));
    QVERIFY(!ann->rosterNames().join(' ').contains("127.0.0.3"));
    QVERIFY(!mallory.hasPendingDatagrams()); // no acknowledgement to the spoofer
}

QTEST_GUILESS_MAIN(tst_PeersUdp)
#include "tst_peers_udp.moc"
