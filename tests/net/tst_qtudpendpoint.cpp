#include "qtudpendpoint.h"

#include "datagramcheck.h"
#include "endpointrecorder.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

using namespace murmelo::net;
using murmelo::testing::chatLineFrom;
using murmelo::testing::Received;
using murmelo::testing::Recorder;

namespace {

// Loopback addresses of this test alone: the end-to-end tests bind 127.0.0.2 and up on the chat
// port, and CTest may run both at once.
const QString AddressA = QStringLiteral("127.0.21.2");
const QString AddressB = QStringLiteral("127.0.21.3");
const QString AddressC = QStringLiteral("127.0.21.4");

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
    // Exchange, admission, bind failures, unusable destinations and nested loops are in the
    // contract test, which holds the in-memory wire to the same table.
    void bindToAnotherMachinesAddressFails();
    void burstWhileStalledArrivesComplete();
    void answersSentFromHandlersKeepFlowing();
    void floodLeavesTheEventLoopTurning();
};

void TestQtUdpEndpoint::bindToAnotherMachinesAddressFails()
{
    QtUdpEndpoint endpoint;
    QVERIFY(!endpoint.Bind(ChatPort, QStringLiteral("198.51.100.7")));
    QVERIFY2(endpoint.bindError().size() > 5, qPrintable(endpoint.bindError()));
    qInfo("%s", qPrintable(endpoint.bindError()));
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
        a->SendData(chatLineFrom(AddressA, QString::number(i) + padding));
    QThread::msleep(1000); // the receiver's event loop is busy elsewhere

    QTRY_COMPARE_WITH_TIMEOUT(atB.received.size(), Count, 20000);
    for (int i = 0; i < Count; ++i)
        QCOMPARE(atB.received[i].text, chatLineFrom(AddressA, QString::number(i) + padding));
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
        if (r.text == chatLineFrom(AddressA, QStringLiteral("to self")))
            b->SendData(chatLineFrom(AddressB, QStringLiteral("from self")));
    };

    for (int round = 0; round < 20; ++round) {
        atB.received.clear();
        a->SendData(chatLineFrom(AddressA, QStringLiteral("to self")));
        a->SendData(chatLineFrom(AddressA, QStringLiteral("second")));
        QTRY_COMPARE_WITH_TIMEOUT(atB.received.size(), 3, 5000);
        a->SendData(chatLineFrom(AddressA, QStringLiteral("later")));
        QTRY_COMPARE_WITH_TIMEOUT(atB.received.size(), 4, 5000);
        QCOMPARE(atB.received.last().text, chatLineFrom(AddressA, QStringLiteral("later")));
    }
}

namespace {

// Sends datagrams from `from` (any port) to the chat port of `to` as fast as it can, from a thread
// of its own, until told to stop; most name another sender, the rest have a fifth field or are too
// long, so none of them may reach a handler.
class Flooder
{
public:
    Flooder(const QString &from, const QString &to) : m_from(from), m_to(to) {}
    ~Flooder() { stop(); }

    void start()
    {
        m_thread = std::thread([this] { run(); });
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    qint64 sent() const { return m_sent; }

private:
    void run()
    {
        // A real flood comes from another machine: here the sender yields the CPU to the
        // receiver, whose event loop is what is measured.
        ::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), 10);
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, qPrintable(m_from), &local.sin_addr);
        ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local);
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(ChatPort);
        ::inet_pton(AF_INET, qPrintable(m_to), &target.sin_addr);
        const QByteArray spoofed = "N\x01"
                                   "127.0.21.9\x01mal\x01" +
                                   QByteArray(60, 'x');
        const QByteArray fifth = "N\x01" + m_from.toLatin1() + "\x01mal\x01x\x01y";
        const QByteArray oversize =
            "N\x01" + m_from.toLatin1() + "\x01mal\x01" + QByteArray(MaxDatagramBytes, 'x');
        for (qint64 i = 0; !m_stop; ++i) {
            const QByteArray &payload = i % 64 == 0 ? oversize : i % 8 == 0 ? fifth : spoofed;
            if (::sendto(fd, payload.constData(), size_t(payload.size()), 0,
                         reinterpret_cast<sockaddr *>(&target), sizeof target) > 0)
                ++m_sent;
        }
        ::close(fd);
    }

    QString m_from;
    QString m_to;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_sent{0};
};

} // namespace

void TestQtUdpEndpoint::floodLeavesTheEventLoopTurning()
{
    auto receiver = boundEndpoint(AddressB);
    auto peer = boundEndpoint(AddressA);
    QVERIFY(receiver && peer);
    Recorder atB(*receiver);
    peer->setRemoteHost(AddressB);

    // A 10 ms timer stands for everything else the window does: its longest gap is how long the
    // flood held the event loop.
    QElapsedTimer sinceTick;
    qint64 longestGapMs = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longestGapMs = qMax(longestGapMs, sinceTick.restart()); });

    Flooder flood(AddressC, AddressB);
    flood.start();
    sinceTick.start();
    ticker.start(10);
    QElapsedTimer elapsed;
    elapsed.start();
    bool lineSent = false;
    while (elapsed.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!lineSent && elapsed.elapsed() >= 1000) {
            peer->SendData(chatLineFrom(AddressA, QStringLiteral("during the flood")));
            lineSent = true;
        }
    }
    const qint64 gapDuringFlood = longestGapMs;
    ticker.stop();
    flood.stop();

    QTRY_COMPARE_WITH_TIMEOUT(atB.received.size(), 1, 10000);
    QCOMPARE(atB.received[0].text, chatLineFrom(AddressA, QStringLiteral("during the flood")));
    QTest::qWait(200);
    QCOMPARE(atB.received.size(), 1); // nothing of the flood reached a handler
    qInfo("%lld datagrams in 2 s; the timer's longest gap was %lld ms", flood.sent(),
          gapDuringFlood);
    QVERIFY2(gapDuringFlood < 100, qPrintable(QString::number(gapDuringFlood)));
    QVERIFY(flood.sent() > 1000);
}

QTEST_GUILESS_MAIN(TestQtUdpEndpoint)
#include "tst_qtudpendpoint.moc"
