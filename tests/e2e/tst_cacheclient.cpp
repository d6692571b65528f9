// The client's dialogue with the real IP-cache server over loopback HTTP.
#include "qthttpclient.h"
#include "qtudpendpoint.h"
#include "testpeer.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace murmelo;
using testing::TestPeer;

namespace {

/// The murmelo-cache program, started for one test.
class CacheProcess
{
public:
    ~CacheProcess() { stop(); }

    /// Starts the server on 127.0.0.1 and the given port (0: any free one); returns the port.
    int start(int port = 0)
    {
        m_process.setProgram(QStringLiteral(MURMELO_CACHE_BIN));
        m_process.setArguments({"--listen", QStringLiteral("127.0.0.1:%1").arg(port)});
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return -1;
        QByteArray out;
        const QRegularExpression listening(QStringLiteral("listening on [0-9.]+:([0-9]+)"));
        for (int i = 0; i < 100 && !out.contains('\n'); ++i) {
            m_process.waitForReadyRead(100);
            out += m_process.readAllStandardOutput();
        }
        const auto match = listening.match(QString::fromLatin1(out));
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }

private:
    QProcess m_process;
};

struct CachePeer
{
    CachePeer(int port, const QString &ip, const QString &name)
        : http(new net::QtHttpClient(
              QStringLiteral("http://127.0.0.1:%1/brivet/brivet.php").arg(port))),
          peer(std::make_unique<net::QtUdpEndpoint>(), ip, name, 0, 0, http.get())
    {}
    std::unique_ptr<net::QtHttpClient> http;
    TestPeer peer;
};

} // namespace

class tst_CacheClient : public QObject
{
    Q_OBJECT
private slots:
    void logInRefreshAndLogOut();
    void forceUpdateMidRequest();
    void serverDownThenBack();
};

void tst_CacheClient::logInRefreshAndLogOut()
{
    CacheProcess cache;
    const int port = cache.start();
    QVERIFY(port > 0);

    CachePeer ann(port, "127.0.0.2", "ann");
    ann.peer.load();
    QTRY_COMPARE(ann.peer.client.cacheMode(), QStringLiteral("N"));
    QCOMPARE(ann.peer.window.caption, QStringLiteral("Murmelo"));
    QVERIFY(ann.peer.window.sendOn);
    QTRY_COMPARE(ann.peer.rosterNames(), QStringList{"127.0.0.2=ann"});
    QTRY_VERIFY(ann.peer.window.chatBody.contains(QStringLiteral("Joined")));
    const QStringList status = ann.peer.window.cacheStat;
    QCOMPARE(status.first(), QStringLiteral("Cache Update: Mode L"));
    QCOMPARE(status.last(), QStringLiteral("Response Completed"));
    QCOMPARE(ann.peer.window.cacheStatIndex, status.size() - 1);

    CachePeer bob(port, "127.0.0.3", "bob");
    bob.peer.load();
    QTRY_COMPARE(bob.peer.rosterNames(), (QStringList{"127.0.0.2=ann", "127.0.0.3=bob"}));
    QTRY_COMPARE(ann.peer.rosterNames(), (QStringList{"127.0.0.2=ann", "127.0.0.3=bob"}));

    // A refresh reconciles with the cache: bob's registration is there.
    ann.peer.client.forceUpdate();
    QTRY_COMPARE(ann.peer.window.cacheStat.last(), QStringLiteral("Response Completed"));
    QCOMPARE(ann.peer.rosterNames(), (QStringList{"127.0.0.2=ann", "127.0.0.3=bob"}));

    // Log-out: the program ends on the cache's answer X, and the cache forgets the address.
    ann.peer.client.requestClose();
    QCOMPARE(ann.peer.client.cacheMode(), QStringLiteral("X"));
    QTRY_VERIFY(ann.peer.toolkit.ended());
    QTRY_COMPARE(bob.peer.rosterNames(), QStringList{"127.0.0.3=bob"});
    bob.peer.client.forceUpdate();
    QTRY_COMPARE(bob.peer.window.cacheStat.last(), QStringLiteral("Response Completed"));
    QCOMPARE(bob.peer.rosterNames(), QStringList{"127.0.0.3=bob"});
    QVERIFY(bob.peer.toolkit.msgBoxes().isEmpty());
}

void tst_CacheClient::forceUpdateMidRequest()
{
    CacheProcess cache;
    const int port = cache.start();
    QVERIFY(port > 0);
    CachePeer ann(port, "127.0.0.2", "ann");
    ann.peer.load();
    // Restarted before the first answer: one fresh request, the status list starts over.
    ann.peer.client.forceUpdate();
    QCOMPARE(ann.peer.window.cacheStat, QStringList{"Cache Update: Mode L"});
    QTRY_COMPARE(ann.peer.client.cacheMode(), QStringLiteral("N"));
    QCOMPARE(ann.peer.window.cacheStat.count(QStringLiteral("Response Completed")), 1);
    QCOMPARE(ann.peer.window.cacheStat.first(), QStringLiteral("Cache Update: Mode L"));
    QVERIFY(ann.peer.toolkit.msgBoxes().isEmpty());
}

void tst_CacheClient::serverDownThenBack()
{
    CacheProcess probe;
    const int port = probe.start();
    QVERIFY(port > 0);
    probe.stop();

    CacheProcess cache;
    CachePeer ann(port, "127.0.0.2", "ann");
    // The box reports the failure; the server comes back while the user reads it.
    ann.peer.toolkit.setWhileMsgBoxOpen([&](const auto &) { QCOMPARE(cache.start(port), port); });
    ann.peer.load();
    QTRY_COMPARE(ann.peer.toolkit.msgBoxes().size(), 1);
    const auto box = ann.peer.toolkit.msgBoxes().first();
    QCOMPARE(box.title, QStringLiteral("IP-Cache Access Error"));
    QVERIFY2(!box.text.isEmpty(), "the box says why the request failed");
    QTRY_COMPARE(ann.peer.client.cacheMode(), QStringLiteral("N"));
    QCOMPARE(ann.peer.toolkit.msgBoxes().size(), 1);
    QTRY_COMPARE(ann.peer.rosterNames(), QStringList{"127.0.0.2=ann"});
}

QTEST_GUILESS_MAIN(tst_CacheClient)
#include "tst_cacheclient.moc"
