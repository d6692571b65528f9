#include "systemhostnames.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QSet>
#include <QTest>

using namespace murmelo::net;

namespace {

// Writes each byte as an unsigned decimal, so a byte 0xC0 prints as 192 and not -64. Each raw
// address becomes one text.
QStringList dotted(const HostEntry &entry)
{
    QStringList texts;
    for (const QByteArray &bytes : entry.h_addr_list) {
        QStringList parts;
        for (char b : bytes)
            parts.append(QString::number(static_cast<unsigned char>(b)));
        texts.append(parts.join(QLatin1Char('.')));
    }
    return texts;
}

// Keeps the order QNetworkInterface enumerates in, and keeps duplicates; callers that need them
// unique remove them.
QStringList upInterfaceAddresses()
{
    QStringList texts;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        if (!iface.flags().testFlag(QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry &address : iface.addressEntries()) {
            if (address.ip().protocol() == QAbstractSocket::IPv4Protocol)
                texts.append(address.ip().toString());
        }
    }
    return texts;
}

} // namespace

class TestSystemHostNames : public QObject
{
    Q_OBJECT
private slots:
    void startupAndCleanupSucceed();
    void hostName();
    void resolverAddressesComeFirstThenInterfaces();
    void unresolvableNameGivesInterfacesOnly();
};

void TestSystemHostNames::startupAndCleanupSucceed()
{
    SystemHostNames names;
    SocketStartupData data;
    // 257 is 0x0101, the same value the test expects back in wVersion.
    QCOMPARE(names.WSAStartup(257, data), 0);
    QCOMPARE(data.wVersion, quint16(0x0101));
    // Read as a signed 16-bit value, so a count with its top bit set would come out negative and
    // fail.
    QVERIFY(qint16(data.iMaxSockets) >= 1);
    QCOMPARE(names.WSACleanup(), 0);
}

void TestSystemHostNames::hostName()
{
    SystemHostNames names;
    QByteArray name;
    QCOMPARE(names.gethostname(name), 0);
    QVERIFY(!name.isEmpty());
    // The name must not carry a terminator or any embedded NUL byte.
    QVERIFY(!name.contains('\0'));
}

void TestSystemHostNames::resolverAddressesComeFirstThenInterfaces()
{
    SystemHostNames names;
    const auto entry = names.gethostbyname("localhost");
    QVERIFY(entry);
    QCOMPARE(entry->h_length, 4);
    const QStringList addresses = dotted(*entry);
    // value(0) gives an empty string rather than asserting, so an empty list fails here as a plain
    // mismatch.
    QCOMPARE(addresses.value(0), QStringLiteral("127.0.0.1"));
    // A set of the texts is as large as the list only when no address appears twice.
    QCOMPARE(QSet<QString>(addresses.begin(), addresses.end()).size(), addresses.size());
    for (const QByteArray &bytes : entry->h_addr_list)
        QCOMPARE(bytes.size(), 4);
    // Only membership is checked here; the order of interface addresses is pinned down by the next
    // test.
    for (const QString &address : upInterfaceAddresses())
        QVERIFY2(addresses.contains(address), qPrintable(address));
}

void TestSystemHostNames::unresolvableNameGivesInterfacesOnly()
{
    SystemHostNames names;
    const auto entry = names.gethostbyname("no-such-host.invalid");
    QStringList expected = upInterfaceAddresses();
    expected.removeDuplicates();
    // With no up IPv4 interface, an unresolvable name gives no entry at all, not an empty one.
    if (expected.isEmpty()) {
        QVERIFY(!entry);
        return;
    }
    QVERIFY(entry);
    // An exact comparison: the entry must hold only the interface addresses, once each, in
    // enumeration order, with nothing from the resolver ahead of them.
    QCOMPARE(dotted(*entry), expected);
}

QTEST_GUILESS_MAIN(TestSystemHostNames)
#include "tst_systemhostnames.moc"
