/*
 * Checks FillLocalAddresses against scripted host-name services. Each data row starts from a run
 * that resolves two addresses and changes one answer. The test then compares the list's items, the
 * message boxes shown and the ordered calls made on the services. The expected calls always begin
 * with start-up, and every row whose start-up succeeds ends with Cleanup. A separate slot checks
 * that the host name is cut at its first zero byte and that addresses are appended to what the
 * list already holds.
 */
#include "localaddresses.h"

#include "listcontrol.h"
#include "scriptedhostnames.h"
#include "scriptedtoolkit.h"

#include <QTest>

using murmelo::platform::MemoryListControl;
using murmelo::platform::MsgStyle;
using murmelo::platform::ScriptedToolkit;
using murmelo::testing::addressBytes;
using murmelo::testing::ScriptedHostNames;
using murmelo::ui::FillLocalAddresses;

// The low byte is bits 0..7 and the high byte is bits 8..15. So 0x0201 gives 1 and 2, and 0xFFFF
// gives 255 for both, which shows neither half is sign-extended.
static_assert(murmelo::ui::LoByte(0x0201) == 1 && murmelo::ui::HiByte(0x0201) == 2);
static_assert(murmelo::ui::LoByte(0xFFFF) == 255 && murmelo::ui::HiByte(0xFFFF) == 255);

class TestLocalAddresses : public QObject
{
    Q_OBJECT

private slots:
    void fill_data();
    void fill();
    void hostNameBeforeZeroByte();
};

namespace {
const QString Startup = QStringLiteral("WSAStartup 257");
const QString HostName = QStringLiteral("gethostname");
const QString Resolve = QStringLiteral("gethostbyname");
const QString Cleanup = QStringLiteral("WSACleanup");
const QString NoHostName = QStringLiteral("Windows Sockets are not responding. Unable to "
                                          "successfully get Host Name.");
const QString TooFewSockets =
    QStringLiteral("This application requires a minimum of 1 supported sockets.");
const QString CleanupFailed = QStringLiteral("Socket error occurred in Cleanup.");
} // namespace

// Each row changes one answer of the host-name services from a run that succeeds.
using Setup = std::function<void(ScriptedHostNames &)>;
// Registers the std::function type so that QTest can use it as a data column and QFETCH can read
// it back.
Q_DECLARE_METATYPE(Setup)

void TestLocalAddresses::fill_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("calls");

    const QStringList all{Startup, HostName, Resolve, Cleanup};
    const QStringList two{QStringLiteral("10.0.0.1"), QStringLiteral("192.168.100.254")};

    QTest::newRow("two addresses in resolver order")
        << Setup([](ScriptedHostNames &) {}) << two << QStringList() << all;
    QTest::newRow("no leading zeros")
        << Setup([](ScriptedHostNames &h) { h.resolveTo({addressBytes(10, 0, 0, 1)}); })
        << QStringList{QStringLiteral("10.0.0.1")} << QStringList() << all;
    QTest::newRow("empty address list") << Setup([](ScriptedHostNames &h) { h.resolveTo({}); })
                                        << QStringList() << QStringList() << all;
    // The version word reads as low byte major and high byte minor: 0x0002 is 2.0, 0x0001 is 1.0
    // and 0x0900 is 0.9. Only the last two are refused, and a refusal still calls Cleanup.
    QTest::newRow("version 2.0 accepted")
        << Setup([](ScriptedHostNames &h) { h.version = 0x0002; }) << two << QStringList() << all;

    // When start-up fails, the expected calls end after Startup and nothing is released.
    QTest::newRow("start-up fails: one message, no release")
        << Setup([](ScriptedHostNames &h) { h.startupResult = 10091; }) << QStringList()
        << QStringList{QStringLiteral("The 32-bit Windows Socket is not responding.")}
        << QStringList{Startup};
    QTest::newRow("no sockets") << Setup([](ScriptedHostNames &h) { h.maxSockets = 0; })
                                << QStringList() << QStringList{TooFewSockets}
                                << QStringList{Startup, Cleanup};
    // 32768 read as a signed 16-bit count is -32768, which is below the minimum of 1, so it fails
    // the same way 0 does.
    QTest::newRow("32768 sockets read as negative")
        << Setup([](ScriptedHostNames &h) { h.maxSockets = 32768; }) << QStringList()
        << QStringList{TooFewSockets} << QStringList{Startup, Cleanup};
    QTest::newRow("version 1.0 refused")
        << Setup([](ScriptedHostNames &h) { h.version = 0x0001; }) << QStringList()
        << QStringList{QStringLiteral(
               "Sockets version 1.0 is not supported by 32-bit Windows Sockets.")}
        << QStringList{Startup, Cleanup};
    QTest::newRow("version 0.9 refused")
        << Setup([](ScriptedHostNames &h) { h.version = 0x0900; }) << QStringList()
        << QStringList{QStringLiteral(
               "Sockets version 0.9 is not supported by 32-bit Windows Sockets.")}
        << QStringList{Startup, Cleanup};
    // The expected text has two spaces before 10093 and one before -5, so the code is formatted
    // with a leading space where a minus sign would go.
    QTest::newRow("host name error 10093 after two blanks")
        << Setup([](ScriptedHostNames &h) {
               h.hostNameResult = -1;
               h.lastError = 10093;
           })
        << QStringList()
        << QStringList{QStringLiteral("Windows Sockets error  10093 has occurred. "
                                      "Unable to successfully get Host Name.")}
        << QStringList{Startup, HostName, Cleanup};
    QTest::newRow("negative host name error")
        << Setup([](ScriptedHostNames &h) {
               h.hostNameResult = -1;
               h.lastError = -5;
           })
        << QStringList()
        << QStringList{QStringLiteral("Windows Sockets error -5 has occurred. "
                                      "Unable to successfully get Host Name.")}
        << QStringList{Startup, HostName, Cleanup};
    // A name that does not resolve still reaches Cleanup and shows only the host-name message,
    // with no items.
    QTest::newRow("host name does not resolve")
        << Setup([](ScriptedHostNames &h) { h.entry.reset(); }) << QStringList()
        << QStringList{NoHostName} << all;
    QTest::newRow("release fails: the addresses stay")
        << Setup([](ScriptedHostNames &h) { h.cleanupResult = 1; }) << two
        << QStringList{CleanupFailed} << all;
    // A socket shortage followed by a failed release shows both boxes, in that order.
    QTest::newRow("two messages at most") << Setup([](ScriptedHostNames &h) {
        h.maxSockets = 0;
        h.cleanupResult = 1;
    }) << QStringList() << QStringList{TooFewSockets, CleanupFailed}
                                          << QStringList{Startup, Cleanup};
}

void TestLocalAddresses::fill()
{
    QFETCH(Setup, setup);
    QFETCH(QStringList, items);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, calls);

    // Every row starts from two resolved addresses and setup then overrides one answer, so
    // resolveTo must come before setup.
    ScriptedHostNames hostNames;
    hostNames.resolveTo({addressBytes(10, 0, 0, 1), addressBytes(192, 168, 100, 254)});
    setup(hostNames);
    ScriptedToolkit toolkit;
    MemoryListControl list;

    FillLocalAddresses(hostNames, toolkit, list);

    QCOMPARE(list.items(), items);
    // -1 means no row is selected after filling, even when items were added.
    QCOMPARE(list.ListIndex(), -1); // nothing is selected
    QStringList shown;
    for (const ScriptedToolkit::MsgBoxCall &box : toolkit.msgBoxes()) {
        shown << box.text;
        QCOMPARE(box.style, MsgStyle::OkOnly);
        QCOMPARE(box.shownTitle, QStringLiteral("Murmelo"));
    }
    QCOMPARE(shown, messages);
    QCOMPARE(hostNames.calls, calls);
}

void TestLocalAddresses::hostNameBeforeZeroByte()
{
    ScriptedHostNames hostNames;
    // A buffer with a zero byte in the middle; only the bytes before it may reach the resolver.
    hostNames.hostName = QByteArray("box\0junk", 8);
    hostNames.resolveTo({addressBytes(127, 0, 1, 1)});
    ScriptedToolkit toolkit;
    MemoryListControl list;
    // An item added beforehand shows that filling appends to the list rather than clearing it.
    list.AddItem(QStringLiteral("already there"));

    FillLocalAddresses(hostNames, toolkit, list);

    QCOMPARE(hostNames.resolvedName, QByteArray("box"));
    // Appended, never cleared.
    QCOMPARE(list.items(),
             (QStringList{QStringLiteral("already there"), QStringLiteral("127.0.1.1")}));
}

// A GUI-less application is enough here because the toolkit and the list are scripted doubles and
// no window is shown.
QTEST_GUILESS_MAIN(TestLocalAddresses)
#include "tst_localaddresses.moc"
