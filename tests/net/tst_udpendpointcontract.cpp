// One table of what the chat relies on from a UDP endpoint, run against the real endpoint over
// loopback and against the in-memory wire that the chat tests use, so the double cannot drift.
#include "codepage1252.h"
#include "endpointrecorder.h"
#include "memorywire.h"
#include "qtudpendpoint.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <functional>
#include <memory>

using namespace murmelo;
using namespace murmelo::net;
using murmelo::testing::chatLineFrom;
using murmelo::testing::Received;
using murmelo::testing::Recorder;

namespace {

// Loopback addresses of this test alone.
const QString AddressA = QStringLiteral("127.0.22.2");
// AddressA and AddressB bind ChatPort; AddressC appears only as a sender for inject and as the
// address held in bindFailures.
const QString AddressB = QStringLiteral("127.0.22.3");
const QString AddressC = QStringLiteral("127.0.22.4");

// Makes endpoints of one kind, and puts raw bytes on their network from any address.
class Rig
{
public:
    virtual ~Rig() = default;
    virtual std::unique_ptr<UdpEndpoint> make() = 0;
    // Sends the bytes as a raw datagram from one address to ChatPort at another, without going
    // through any endpoint's SendData. This lets the admission tests feed payloads the endpoint
    // would never build itself.
    virtual void inject(const QString &from, const QString &to, const QByteArray &bytes) = 0;
};

class SocketRig : public Rig
{
public:
    // Endpoints of this kind use real sockets, so their rows go over loopback.
    std::unique_ptr<UdpEndpoint> make() override { return std::make_unique<QtUdpEndpoint>(); }
    void inject(const QString &from, const QString &to, const QByteArray &bytes) override
    {
        // Binds a throwaway socket to the given loopback address on any free port, so the
        // datagram's source is `from`. If binding fails it warns and still writes.
        QUdpSocket socket;
        if (!socket.bind(QHostAddress(from), 0))
            qWarning("cannot bind %s", qPrintable(from));
        socket.writeDatagram(bytes, QHostAddress(to), ChatPort);
    }
};

class MemoryRig : public Rig
{
public:
    std::unique_ptr<UdpEndpoint> make() override
    {
        // Every endpoint made by one rig is attached to the same m_wire, which is how two of them
        // reach each other.
        return std::make_unique<testing::WireEndpoint>(m_wire);
    }
    void inject(const QString &from, const QString &to, const QByteArray &bytes) override
    {
        // The wire carries text, not bytes, so the payload is first converted with fromWire.
        // admission uses the same conversion when it checks what arrived.
        m_wire.deliver(from, to, fromWire(bytes));
    }

private:
    testing::MemoryWire m_wire;
};

// Any kind other than "socket" gives the in-memory rig.
std::unique_ptr<Rig> makeRig(const QString &kind)
{
    if (kind == QLatin1String("socket"))
        return std::make_unique<SocketRig>();
    return std::make_unique<MemoryRig>();
}

// Adds the caller's rows once for each implementation; the first column names it.
void forBoth(const std::function<void(const char *kind)> &addRows)
{
    // The kind string is both the row-name prefix and the value of the "kind" column that makeRig
    // reads; socket rows come first.
    addRows("socket");
    addRows("memory");
}

} // namespace

// Each slot builds a new rig and new endpoints, so no endpoint lives on from one row into the
// next.
class TestUdpEndpointContract : public QObject
{
    Q_OBJECT
private slots:
    void exchange_data();
    void exchange();
    void admission_data();
    void admission();
    void bindFailures_data();
    void bindFailures();
    void nothingLeavesBeforeBind_data();
    void nothingLeavesBeforeBind();
    void unusableDestination_data();
    void unusableDestination();
    void nestedLoopReceivesLaterDatagramsOnceInOrder_data();
    void nestedLoopReceivesLaterDatagramsOnceInOrder();
};

void TestUdpEndpointContract::exchange_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("arrives");
    forBoth([](const char *kind) {
        auto row = [kind](const char *name, const QString &body, const QString &arrives) {
            QTest::addRow("%s: %s", kind, name) << QString::fromLatin1(kind) << body << arrives;
        };
        // Control characters in the body arrive unchanged.
        row("markup", QStringLiteral("\u0002<\u0002BHi"), QStringLiteral("\u0002<\u0002BHi"));
        row("code page", QStringLiteral("é € Ÿ \u0081 ÿ"), QStringLiteral("é € Ÿ \u0081 ÿ"));
        row("outside the code page", QStringLiteral("Ā😀x"), QStringLiteral("??x"));
        row("empty body", QString(), QString());
        // Sizes the body so the whole line is exactly 32767 characters. For example, if the line
        // with an empty body were 16 characters, the body would be 32751 'x'.
        const QString longest(32767 - chatLineFrom(AddressA, {}).size(), QLatin1Char('x'));
        row("longest", longest, longest);
    });
}

void TestUdpEndpointContract::exchange()
{
    QFETCH(QString, kind);
    QFETCH(QString, body);
    QFETCH(QString, arrives);
    auto rig = makeRig(kind);
    auto a = rig->make();
    auto b = rig->make();
    // Before Bind, both implementations report 48621 as the local port.
    QCOMPARE(a->LocalPort(), quint16(48621));
    QVERIFY2(a->Bind(ChatPort, AddressA), qPrintable(a->bindError()));
    QVERIFY2(b->Bind(ChatPort, AddressB), qPrintable(b->bindError()));
    // The Recorder keeps what b announces. Each entry holds the text read, the size announced, the
    // source address, and whether a second read of the same datagram was refused.
    Recorder atB(*b);

    a->setRemoteHost(AddressB);
    a->SendData(chatLineFrom(AddressA, body));
    QVERIFY(atB.received.isEmpty()); // announced from the event loop, never from inside SendData
    // Polls the event loop until one datagram has been announced, or times out.
    QTRY_COMPARE(atB.received.size(), 1);
    const Received &r = atB.received.first();
    QCOMPARE(r.text, chatLineFrom(AddressA, arrives));
    QCOMPARE(r.announced, chatLineFrom(AddressA, arrives).size());
    QCOMPARE(r.source, AddressA);
    QVERIFY(r.secondReadRefused);
    QString outside;
    // Outside any announcement there is nothing to read, so GetData fails.
    QVERIFY(!b->GetData(outside, 10));
}

void TestUdpEndpointContract::admission_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("announced");
    forBoth([](const char *kind) {
        auto row = [kind](const char *name, const QByteArray &payload, bool announced) {
            QTest::addRow("%s: %s", kind, name)
                << QString::fromLatin1(kind) << payload << announced;
        };
        // A payload of four \x01-separated fields whose sender field names AddressC, the address
        // inject sends from.
        const QByteArray head = "N\x01" + AddressC.toLatin1() + "\x01mal\x01";
        row("sender is the source", head + "hi", true);
        // Empty fields after the body do not make the payload unacceptable.
        row("trailing separators", head + "hi\x01\x01", true);
        // The sender field names an address other than the datagram's source, so it is dropped.
        row("another sender", "N\x01" + AddressA.toLatin1() + "\x01mal\x01hi", false);
        row("no sender", "N", false);
        // A fifth field that is not empty makes the payload unacceptable.
        row("fifth field", head + "hi\x01x", false);
        // The payload totals 32768 bytes, one more than the longest line in exchange, and is
        // dropped.
        row("too long", head + QByteArray(32768 - head.size(), 'x'), false);
    });
}

void TestUdpEndpointContract::admission()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, payload);
    QFETCH(bool, announced);
    auto rig = makeRig(kind);
    auto a = rig->make();
    auto b = rig->make();
    QVERIFY(a->Bind(ChatPort, AddressA) && b->Bind(ChatPort, AddressB));
    Recorder atB(*b);

    // Injected before the marker is sent. Once the marker from AddressA has been announced, the
    // test takes the injected datagram as already either announced or dropped.
    rig->inject(AddressC, AddressB, payload);
    a->setRemoteHost(AddressB);
    a->SendData(chatLineFrom(AddressA, QStringLiteral("marker")));
    QTRY_VERIFY(!atB.received.isEmpty() && atB.received.last().source == AddressA);
    // 2 means the injected payload was announced ahead of the marker; 1 means only the marker got
    // through.
    QCOMPARE(atB.received.size(), announced ? 2 : 1);
    if (announced) {
        QCOMPARE(atB.received.first().text, fromWire(payload));
        QCOMPARE(atB.received.first().source, AddressC);
    }
}

void TestUdpEndpointContract::bindFailures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("holdFirst");
    forBoth([](const char *kind) {
        auto row = [kind](const char *name, const QString &address, bool holdFirst) {
            QTest::addRow("%s: %s", kind, name)
                << QString::fromLatin1(kind) << address << holdFirst;
        };
        // holdFirst makes another endpoint of the same rig hold AddressC on ChatPort before the
        // second one tries.
        row("address and port in use", AddressC, true);
        // Only a full four-part numeric address is accepted; a host name, the short form, an octet
        // above 255 and an empty string all fail.
        row("host name", QStringLiteral("localhost"), false);
        row("short form", QStringLiteral("127.1"), false);
        row("octet out of range", QStringLiteral("127.0.0.256"), false);
        row("empty", QString(), false);
    });
}

void TestUdpEndpointContract::bindFailures()
{
    QFETCH(QString, kind);
    QFETCH(QString, address);
    QFETCH(bool, holdFirst);
    auto rig = makeRig(kind);
    auto first = rig->make();
    if (holdFirst)
        QVERIFY(first->Bind(ChatPort, address));
    auto second = rig->make();
    QVERIFY(!second->Bind(ChatPort, address));
    // A failed bind leaves an explanation longer than five characters in bindError.
    QVERIFY2(second->bindError().size() > 5, qPrintable(second->bindError()));
}

void TestUdpEndpointContract::nothingLeavesBeforeBind_data()
{
    QTest::addColumn<QString>("kind");
    forBoth([](const char *kind) { QTest::addRow("%s", kind) << QString::fromLatin1(kind); });
}

void TestUdpEndpointContract::nothingLeavesBeforeBind()
{
    QFETCH(QString, kind);
    auto rig = makeRig(kind);
    auto a = rig->make();
    auto b = rig->make();
    QVERIFY(b->Bind(ChatPort, AddressB));
    Recorder atB(*b);

    a->setRemoteHost(AddressB);
    // a is not bound yet. The count staying at 1 after the wait below shows this line never
    // arrives.
    a->SendData(chatLineFrom(AddressA, QStringLiteral("too early")));
    // Sending did not take the port either: the endpoint still binds, and then sends.
    QVERIFY2(a->Bind(ChatPort, AddressA), qPrintable(a->bindError()));
    a->SendData(chatLineFrom(AddressA, QStringLiteral("bound")));
    QTRY_COMPARE(atB.received.size(), 1);
    // Gives a late "too early" datagram 50 ms to show up before the count is checked again.
    QTest::qWait(50);
    QCOMPARE(atB.received.size(), 1);
    QCOMPARE(atB.received.first().text, chatLineFrom(AddressA, QStringLiteral("bound")));
}

void TestUdpEndpointContract::unusableDestination_data()
{
    QTest::addColumn<QString>("kind");
    forBoth([](const char *kind) { QTest::addRow("%s", kind) << QString::fromLatin1(kind); });
}

void TestUdpEndpointContract::unusableDestination()
{
    QFETCH(QString, kind);
    auto rig = makeRig(kind);
    auto a = rig->make();
    auto b = rig->make();
    QVERIFY(a->Bind(ChatPort, AddressA) && b->Bind(ChatPort, AddressB));
    Recorder atB(*b);
    // The destinations are empty, an unresolvable name, a three-part address and an address with a
    // leading space. Nothing sent to any of them arrives, and none of them stops the valid send
    // after them.
    for (const QString &host : {QString(), QStringLiteral("no.such.host"),
                                QStringLiteral("127.0.3"), QStringLiteral(" 127.0.22.3")}) {
        a->setRemoteHost(host);
        a->SendData(chatLineFrom(AddressA, host));
    }
    a->setRemoteHost(AddressB);
    a->SendData(chatLineFrom(AddressA, QStringLiteral("last")));
    QTRY_COMPARE(atB.received.size(), 1);
    QTest::qWait(50);
    QCOMPARE(atB.received.size(), 1);
    QCOMPARE(atB.received.first().text, chatLineFrom(AddressA, QStringLiteral("last")));
}

void TestUdpEndpointContract::nestedLoopReceivesLaterDatagramsOnceInOrder_data()
{
    QTest::addColumn<QString>("kind");
    forBoth([](const char *kind) { QTest::addRow("%s", kind) << QString::fromLatin1(kind); });
}

void TestUdpEndpointContract::nestedLoopReceivesLaterDatagramsOnceInOrder()
{
    QFETCH(QString, kind);
    auto rig = makeRig(kind);
    auto a = rig->make();
    auto b = rig->make();
    QVERIFY(a->Bind(ChatPort, AddressA) && b->Bind(ChatPort, AddressB));
    a->setRemoteHost(AddressB);
    Recorder atB(*b);

    // depth counts how many nested loops the handler is inside. readNested collects the bodies
    // read while depth is above zero.
    int depth = 0;
    QStringList readNested;
    bool outerReadAgain = true;
    atB.afterRead = [&](const Received &r) {
        // section with no end index returns everything from the fourth \x01-separated field on,
        // which is the body. For example, a line with fields A, B, C and "1" gives "1".
        const QString body = r.text.section(QChar(1), 3);
        if (depth > 0)
            readNested.append(body);
        if (body != QLatin1String("1"))
            return;
        // A modal window: its own event loop, open until the later datagrams have been read.
        ++depth;
        QEventLoop modal;
        // The later datagrams are sent from inside the nested loop, once it is running.
        QTimer::singleShot(0, &modal, [&] {
            for (const char *text : {"4", "5", "6"})
                a->SendData(chatLineFrom(AddressA, QString::fromLatin1(text)));
        });
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &modal, [&] {
            // 2 and 3, queued before, plus 4, 5 and 6 make five, so the loop ends once all of them
            // have been read inside it.
            if (readNested.size() >= 5)
                modal.quit();
        });
        check.start(5);
        // Caps the nested loop at 10 s, so a datagram that never comes ends the loop. The
        // comparisons at the end then fail instead of the test hanging.
        QTimer::singleShot(10000, &modal, &QEventLoop::quit);
        modal.exec();
        --depth;
        QString again;
        // Back in the outer handler, datagram "1" must still refuse a second read; outerReadAgain
        // records whether it did not.
        outerReadAgain = b->GetData(again, 1);
    };

    // 2 and 3 wait behind 1 while its handler sits in the nested loop.
    for (const char *text : {"1", "2", "3"})
        a->SendData(chatLineFrom(AddressA, QString::fromLatin1(text)));

    // Waits both for all six datagrams and for the handler to have left the nested loop.
    QTRY_VERIFY_WITH_TIMEOUT(atB.received.size() >= 6 && depth == 0, 15000);
    // 100 ms more, so a duplicate announcement would be counted before the order is checked.
    QTest::qWait(100);
    QStringList order;
    for (const Received &r : std::as_const(atB.received)) {
        order.append(r.text.section(QChar(1), 3));
        QVERIFY(r.secondReadRefused);
    }
    QCOMPARE(order, QStringList({"1", "2", "3", "4", "5", "6"}));
    QCOMPARE(readNested, QStringList({"2", "3", "4", "5", "6"}));
    QVERIFY(!outerReadAgain); // back in the outer handler, its datagram is still read once
}

QTEST_GUILESS_MAIN(TestUdpEndpointContract)
#include "tst_udpendpointcontract.moc"
