#include "qtudpendpoint.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

using namespace murmelo::net;

namespace {

// Loopback addresses of this test alone: the end-to-end tests bind 127.0.0.2 and up on the chat
// port, and CTest may run both at once.
const QString AddressA = QStringLiteral("127.0.21.2");
const QString AddressB = QStringLiteral("127.0.21.3");
const QString AddressC = QStringLiteral("127.0.21.4");

struct Received
{
    QString text;
    QString source;
    qint64 announced = 0;
    bool secondReadRefused = false;
};

// Records what a chat receiver would read: GetData with the announced size, then the source.
class Recorder : public QObject
{
public:
    explicit Recorder(QtUdpEndpoint &endpoint) : m_endpoint(endpoint)
    {
        QObject::connect(&endpoint, &UdpEndpoint::DataArrival, this, &Recorder::onArrival);
    }

    QList<Received> received;
    std::function<void(const Received &)> afterRead;

private:
    void onArrival(qint64 bytes)
    {
        Received r;
        r.announced = bytes;
        if (!m_endpoint.GetData(r.text, bytes))
            return;
        r.source = m_endpoint.sourceAddress();
        QString again;
        r.secondReadRefused = !m_endpoint.GetData(again, bytes);
        received.append(r);
        if (afterRead)
            afterRead(received.last());
    }

    QtUdpEndpoint &m_endpoint;
};

std::unique_ptr<QtUdpEndpoint> boundEndpoint(const QString &address)
{
    auto endpoint = std::make_unique<QtUdpEndpoint>();
    if (!endpoint->Bind(endpoint->LocalPort(), address)) {
        qWarning("bind %s failed: %s", qPrintable(address), qPrintable(endpoint->bindError()));
        return nullptr;
    }
    return endpoint;
}

} // namespace

class TestQtUdpEndpoint : public QObject
{
    Q_OBJECT
private slots:
    void exchange_data();
    void exchange();
    void bindFailures_data();
    void bindFailures();
    void unusableDestinationSendsNothing();
    void burstWhileStalledArrivesComplete();
    void answersSentFromHandlersKeepFlowing();
    void nestedLoopReceivesLaterDatagramsOnceInOrder();
};

void TestQtUdpEndpoint::exchange_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("datagram fields") << QStringLiteral("N\u0001"
                                                       "127.0.0.2\u0001ann\u0001\u0002<Hi");
    QTest::newRow("upper half") << QStringLiteral("é € Ÿ \u0081 ÿ");
    QTest::newRow("empty") << QString();
    QTest::newRow("larger than the chat's limit") << QString(60000, QLatin1Char('x'));
}

void TestQtUdpEndpoint::exchange()
{
    QFETCH(QString, text);
    auto a = boundEndpoint(AddressA);
    auto b = boundEndpoint(AddressB);
    QVERIFY(a && b);
    QCOMPARE(a->LocalPort(), quint16(48621));
    Recorder atA(*a), atB(*b);

    a->setRemoteHost(AddressB);
    a->SendData(text);
    QTRY_COMPARE(atB.received.size(), 1);
    b->setRemoteHost(AddressA);
    b->SendData(text + QStringLiteral("|back"));
    QTRY_COMPARE(atA.received.size(), 1);

    QCOMPARE(atB.received[0].text, text);
    QCOMPARE(atB.received[0].announced, text.size());
    QCOMPARE(atB.received[0].source, AddressA);
    QVERIFY(atB.received[0].secondReadRefused);
    QCOMPARE(atA.received[0].text, text + QStringLiteral("|back"));
    QCOMPARE(atA.received[0].source, AddressB);

    QString outside;
    QVERIFY(!b->GetData(outside, 10));
}

void TestQtUdpEndpoint::bindFailures_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("holdFirst");

    QTest::newRow("address and port in use") << AddressC << true;
    QTest::newRow("not an address") << QStringLiteral("localhost") << false;
    QTest::newRow("short form") << QStringLiteral("127.1") << false;
    QTest::newRow("octet out of range") << QStringLiteral("127.0.0.256") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("not this machine's") << QStringLiteral("198.51.100.7") << false;
}

void TestQtUdpEndpoint::bindFailures()
{
    QFETCH(QString, address);
    QFETCH(bool, holdFirst);
    std::unique_ptr<QtUdpEndpoint> first;
    if (holdFirst) {
        first = boundEndpoint(address);
        QVERIFY(first);
    }
    QtUdpEndpoint second;
    QVERIFY(!second.Bind(ChatPort, address));
    QVERIFY2(second.bindError().size() > 5, qPrintable(second.bindError()));
    qInfo("%s", qPrintable(second.bindError()));
}

void TestQtUdpEndpoint::unusableDestinationSendsNothing()
{
    auto a = boundEndpoint(AddressA);
    auto b = boundEndpoint(AddressB);
    QVERIFY(a && b);
    QSignalSpy arrivals(b.get(), &UdpEndpoint::DataArrival);
    for (const QString &host :
         {QString(), QStringLiteral("no.such.host"), QStringLiteral("127.0.3")}) {
        a->setRemoteHost(host);
        a->SendData(QStringLiteral("x"));
    }
    a->setRemoteHost(AddressB);
    a->SendData(QStringLiteral("last"));
    QVERIFY(arrivals.wait(5000));
    QTest::qWait(50);
    QCOMPARE(arrivals.size(), 1);
}

void TestQtUdpEndpoint::burstWhileStalledArrivesComplete()
{
    constexpr int Count = 2000;
    auto a = boundEndpoint(AddressA);
    auto b = boundEndpoint(AddressB);
    QVERIFY(a && b);
    Recorder atB(*b);

    a->setRemoteHost(AddressB);
    const QString padding(40, QLatin1Char('.'));
    for (int i = 0; i < Count; ++i)
        a->SendData(QString::number(i) + padding);
    QThread::msleep(1000); // the receiver's event loop is busy elsewhere

    QTRY_COMPARE_WITH_TIMEOUT(atB.received.size(), Count, 20000);
    for (int i = 0; i < Count; ++i)
        QCOMPARE(atB.received[i].text, QString::number(i) + padding);
}

void TestQtUdpEndpoint::answersSentFromHandlersKeepFlowing()
{
    // A handler that sends, to its own address as a join does, makes a datagram arrive while
    // earlier ones still wait to be announced; later datagrams must still be noticed.
    auto a = boundEndpoint(AddressA);
    auto b = boundEndpoint(AddressB);
    QVERIFY(a && b);
    a->setRemoteHost(AddressB);
    b->setRemoteHost(AddressB);
    Recorder atB(*b);
    atB.afterRead = [&](const Received &r) {
        if (r.text.startsWith(QLatin1String("to self")))
            b->SendData(QStringLiteral("from self"));
    };

    for (int round = 0; round < 20; ++round) {
        atB.received.clear();
        a->SendData(QStringLiteral("to self"));
        a->SendData(QStringLiteral("second"));
        QTRY_COMPARE_WITH_TIMEOUT(atB.received.size(), 3, 5000);
        a->SendData(QStringLiteral("later"));
        QTRY_COMPARE_WITH_TIMEOUT(atB.received.size(), 4, 5000);
        QCOMPARE(atB.received.last().text, QStringLiteral("later"));
    }
}

void TestQtUdpEndpoint::nestedLoopReceivesLaterDatagramsOnceInOrder()
{
    auto a = boundEndpoint(AddressA);
    auto b = boundEndpoint(AddressB);
    QVERIFY(a && b);
    a->setRemoteHost(AddressB);
    Recorder atB(*b);

    int depth = 0;
    QStringList readNested;
    bool nestedLoopTimedOut = false;
    atB.afterRead = [&](const Received &r) {
        if (depth > 0)
            readNested.append(r.text);
        if (r.text != QLatin1String("1"))
            return;
        // A modal box: its own event loop, open until the later datagrams have been read.
        ++depth;
        QEventLoop modal;
        QTimer::singleShot(0, a.get(), [&] {
            for (const char *text : {"4", "5", "6"})
                a->SendData(QString::fromLatin1(text));
        });
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &modal, [&] {
            if (readNested.size() >= 5)
                modal.quit();
        });
        check.start(5);
        QTimer::singleShot(10000, &modal, [&] {
            nestedLoopTimedOut = true;
            modal.quit();
        });
        modal.exec();
        --depth;
    };

    // 2 and 3 are read from the socket together with 1, so they wait in the endpoint's queue
    // while 1's handler sits in its nested loop.
    for (const char *text : {"1", "2", "3"})
        a->SendData(QString::fromLatin1(text));

    QTRY_VERIFY_WITH_TIMEOUT(atB.received.size() >= 6 && depth == 0, 15000);
    QVERIFY(!nestedLoopTimedOut);
    QTest::qWait(100);

    QStringList order;
    for (const Received &r : std::as_const(atB.received)) {
        order.append(r.text);
        QVERIFY(r.secondReadRefused);
    }
    QCOMPARE(order, QStringList({"1", "2", "3", "4", "5", "6"}));
    QCOMPARE(readNested, QStringList({"2", "3", "4", "5", "6"}));
}

QTEST_GUILESS_MAIN(TestQtUdpEndpoint)
#include "tst_qtudpendpoint.moc"
