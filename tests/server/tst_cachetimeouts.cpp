// The server's time-outs, with short limits: a silent connection, and a request that trickles
// in without end, are closed; a client that keeps asking within the idle time is not.
#include "cacheserver.h"
#include "handler.h"
#include "room.h"

#include <QElapsedTimer>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

using namespace murmelo::cache;
using namespace std::chrono_literals;

namespace {

// A server with its own io_context thread, listening on 127.0.0.1.
class RunningServer
{
public:
    explicit RunningServer(ServerLimits limits)
        : m_handler(m_room, {}), m_server(
                                     m_io, m_handler, [](const std::string &) {}, limits)
    {
        m_port =
            m_server
                .listen(boost::asio::ip::tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0))
                .port();
        m_thread = std::thread([this] { m_io.run(); });
    }
    ~RunningServer()
    {
        m_io.stop();
        m_thread.join();
    }
    unsigned short port() const { return m_port; }

private:
    boost::asio::io_context m_io{1};
    Room m_room;
    Handler m_handler;
    CacheServer m_server;
    unsigned short m_port = 0;
    std::thread m_thread;
};

// A blocking client socket whose reads give up after `wait`.
class Client
{
public:
    explicit Client(unsigned short port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    ~Client() { ::close(m_fd); }
    bool connected() const { return m_connected; }

    bool send(const std::string &bytes)
    {
        return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }

    // Bytes that arrive within `wait`: "" on time-out, nullopt once the server has closed.
    std::optional<std::string> receive(std::chrono::milliseconds wait)
    {
        const timeval timeout{long(wait.count() / 1000), long(wait.count() % 1000) * 1000};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        char buffer[4096];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n > 0)
            return std::string(buffer, std::size_t(n));
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return std::string();
        return std::nullopt;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

const std::string Refresh = "POST /brivet/brivet.php HTTP/1.1\r\nHost: cache\r\n"
                            "Content-Type: application/x-www-form-urlencoded\r\n"
                            "Content-Length: 19\r\n\r\nip=127.0.0.1&mode=N";

enum class Behaviour {
    Silent,        // connects and sends nothing
    Trickle,       // starts a request and sends one more byte of its headers every 100 ms
    TrickleBehind, // the same, right behind a whole request in the same packet
    KeepsAsking,   // a refresh every 300 ms
};

} // namespace

Q_DECLARE_METATYPE(Behaviour)

class TestCacheTimeouts : public QObject
{
    Q_OBJECT

private slots:
    void closesConnectionsPastTheirTime_data()
    {
        QTest::addColumn<int>("idleMs");
        QTest::addColumn<int>("requestMs");
        QTest::addColumn<Behaviour>("behaviour");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("earliestMs");

        // The other time-out is long in each row, so only the one named can close it.
        QTest::newRow("silent, closed after the idle time")
            << 1000 << 60000 << Behaviour::Silent << true << 1000;
        QTest::newRow("trickling request, closed after the request time")
            << 60000 << 1000 << Behaviour::Trickle << true << 1000;
        QTest::newRow("trickling behind a whole request, closed after the request time")
            << 60000 << 1000 << Behaviour::TrickleBehind << true << 1000;
        QTest::newRow("refreshing within the idle time, kept open")
            << 1000 << 60000 << Behaviour::KeepsAsking << false << 0;
    }

    void closesConnectionsPastTheirTime()
    {
        QFETCH(int, idleMs);
        QFETCH(int, requestMs);
        QFETCH(Behaviour, behaviour);
        QFETCH(bool, closed);
        QFETCH(int, earliestMs);

        ServerLimits limits;
        limits.idleTimeout = std::chrono::milliseconds(idleMs);
        limits.requestTimeout = std::chrono::milliseconds(requestMs);
        RunningServer server(limits);
        Client client(server.port());
        QVERIFY(client.connected());

        // Acts until the server closes, for at most 8 s (the sweep runs once a second), or
        // for 3 s when the client keeps asking.
        const int actMs = behaviour == Behaviour::KeepsAsking ? 3000 : 8000;
        QElapsedTimer elapsed;
        elapsed.start();
        const std::string started = "POST /brivet/brivet.php HTTP/1.1\r\nX-Padding: ";
        if (behaviour == Behaviour::Trickle)
            QVERIFY(client.send(started));
        if (behaviour == Behaviour::TrickleBehind)
            QVERIFY(client.send(Refresh + started));
        bool wasClosed = false;
        int answers = 0;
        while (!wasClosed && elapsed.elapsed() < actMs) {
            switch (behaviour) {
            case Behaviour::Silent:
                break;
            case Behaviour::Trickle:
            case Behaviour::TrickleBehind:
                client.send("a");
                break;
            case Behaviour::KeepsAsking:
                QVERIFY(client.send(Refresh));
                const std::optional<std::string> answer = client.receive(2s);
                QVERIFY(answer && answer->starts_with("HTTP/1.1 200 "));
                ++answers;
                break;
            }
            const std::optional<std::string> more =
                client.receive(behaviour == Behaviour::KeepsAsking ? 300ms : 100ms);
            wasClosed = !more;
        }
        QCOMPARE(wasClosed, closed);
        if (closed)
            QVERIFY2(elapsed.elapsed() >= earliestMs,
                     qPrintable(QString("closed after %1 ms").arg(elapsed.elapsed())));
        if (behaviour == Behaviour::KeepsAsking)
            QVERIFY(answers >= 5);
    }
};

QTEST_GUILESS_MAIN(TestCacheTimeouts)
#include "tst_cachetimeouts.moc"
