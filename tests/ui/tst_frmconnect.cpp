/*
 * Tests the connect window frmConnect. It fills its address list from the host-name services and
 * reads the stored colours and address index. Connect is on only for a usable name together with a
 * selected address. Connecting stores the settings, hands name, address and colours to the client,
 * and opens the main window centred over the connect window. writes() flattens the settings log to
 * app/section/key=value. Closing before connecting ends the program without writing anything. A
 * host-name startup failure gives one message box and an empty list.
 */
#include "frmconnect.h"

#include "clicklabel.h"
#include "frmmain.h"
#include "listwidgetadapter.h"
#include "namerule.h"
#include "twips.h"
#include "uifixture.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

using namespace murmelo;
using testing::UiFixture;
using ui::frmConnect;

class TestFrmConnect : public QObject
{
    Q_OBJECT

private slots:
    void firstRun();
    void storedSettings_data();
    void storedSettings();
    void connectNeedsNameAndAddress_data();
    void connectNeedsNameAndAddress();
    void typedSpaceBecomesUnderscore();
    void connectStoresAndOpensTheMainWindow();
    void closingBeforeConnectEndsTheProgram();
    void addressListFailure();
};

namespace {
// Unlike the name window's fixture, this keeps the app name and section in each entry.
QStringList writes(const platform::MemorySettingsStore &store)
{
    QStringList out;
    for (const auto &w : store.writes())
        out << w.appName + QLatin1Char('/') + w.section + QLatin1Char('/') + w.key +
                   QLatin1Char('=') + w.value;
    return out;
}
} // namespace

void TestFrmConnect::firstRun()
{
    UiFixture f;
    frmConnect window(f.parts(), f.hostNames);

    QCOMPARE(window.windowTitle(), QStringLiteral("Connect to Murmelo"));
    // px converts twips to pixels: the window is 3765 by 2085 twips.
    QCOMPARE(window.size(), QSize(ui::px(3765), ui::px(2085)));
    QCOMPARE(window.cboLocalIPList().ListCount(), 2);
    QCOMPARE(window.cboLocalIP()->currentText(), QStringLiteral("10.0.0.1"));
    // With no stored colours, both labels read 0.
    QCOMPARE(window.lblNameCol()->ForeColor(), quint32(0));
    QCOMPARE(window.lblTextCol()->ForeColor(), quint32(0));
    QVERIFY(window.txtName()->text().isEmpty());
    QCOMPARE(window.focusWidget(), static_cast<QWidget *>(window.txtName()));
    QVERIFY(!window.cmdConnect()->isEnabled());
    QVERIFY(window.cmdConnect()->isDefault());
    // Opening the window writes nothing and shows no message.
    QVERIFY(f.settings.writes().isEmpty());
    QVERIFY(f.toolkit.msgBoxes().isEmpty());
}

void TestFrmConnect::storedSettings_data()
{
    QTest::addColumn<QString>("nameCol");
    QTest::addColumn<QString>("textCol");
    QTest::addColumn<QString>("ipIndex");
    QTest::addColumn<quint32>("nameColor");
    QTest::addColumn<quint32>("textColor");
    QTest::addColumn<int>("selected");

    // "255" reads as 0xFF, "16711680" as 0xFF0000, and index 1 selects the second address.
    QTest::newRow("red name, blue text, second address")
        << "255"
        << "16711680"
        << "1" << quint32(0xFF) << quint32(0xFF0000) << 1;
    // Index 3 is a readable number but lies past the two entries, so the list is left with no
    // selection (-1).
    QTest::newRow("index 3 with two addresses selects nothing")
        << "0"
        << "0"
        << "3" << quint32(0) << quint32(0) << -1;
    QTest::newRow("index -1 selects nothing") << "0"
                                              << "0"
                                              << "-1" << quint32(0) << quint32(0) << -1;
    // "red" and "x" cannot be read and give 0. 16777216, one above 0xFFFFFF, also gives 0 as a
    // colour. Index 0 then selects the first address.
    QTest::newRow("unreadable values read as defaults") << "red"
                                                        << "16777216"
                                                        << "x" << quint32(0) << quint32(0) << 0;
    // A readable index out of range selects nothing, while an unreadable one (previous row) falls
    // back to 0 and selects the first.
    QTest::newRow("index above 32767 selects nothing") << "0"
                                                       << "0"
                                                       << "40000" << quint32(0) << quint32(0) << -1;
    QTest::newRow("index below -1 selects nothing") << "0"
                                                    << "0"
                                                    << "-2" << quint32(0) << quint32(0) << -1;
    // A number too large for any integer type is treated like an out-of-range index, not like
    // unreadable text.
    QTest::newRow("index beyond any integer selects nothing")
        << "0"
        << "0"
        << "99999999999999999999" << quint32(0) << quint32(0) << -1;
    // Extra text around a number makes the whole value unreadable: "255x" and " 1" give colour 0,
    // and "1.0" gives index 0.
    QTest::newRow("text after the number") << "255x"
                                           << " 1"
                                           << "1.0" << quint32(0) << quint32(0) << 0;
}

void TestFrmConnect::storedSettings()
{
    QFETCH(QString, nameCol);
    QFETCH(QString, textCol);
    QFETCH(QString, ipIndex);
    QFETCH(quint32, nameColor);
    QFETCH(quint32, textColor);
    QFETCH(int, selected);

    UiFixture f;
    // The values are stored before the window is built, because it reads them when it opens.
    f.settings.set(platform::settings::NameCol, nameCol);
    f.settings.set(platform::settings::TextCol, textCol);
    f.settings.set(platform::settings::IPIndex, ipIndex);
    frmConnect window(f.parts(), f.hostNames);

    QCOMPARE(window.lblNameCol()->ForeColor(), nameColor);
    QCOMPARE(window.lblTextCol()->ForeColor(), textColor);
    QCOMPARE(window.cboLocalIPList().ListIndex(), selected);
}

void TestFrmConnect::connectNeedsNameAndAddress_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("address");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("name and address") << "ann" << 0 << true;
    // Spaces around the name are ignored for the check, but a space inside, set here without
    // typing, keeps Connect off.
    QTest::newRow("spaces around the name") << "  ann " << 1 << true;
    QTest::newRow("no name") << "" << 0 << false;
    QTest::newRow("spaces only") << "   " << 0 << false;
    QTest::newRow("pasted inner space") << "ann lee" << 0 << false;
    QTest::newRow("no address") << "ann" << -1 << false;
}

void TestFrmConnect::connectNeedsNameAndAddress()
{
    QFETCH(QString, name);
    QFETCH(int, address);
    QFETCH(bool, enabled);

    UiFixture f;
    frmConnect window(f.parts(), f.hostNames);
    // Index -1 clears the selection.
    window.cboLocalIPList().setListIndex(address);
    window.txtName()->setText(name);
    QCOMPARE(window.cmdConnect()->isEnabled(), enabled);
    // The box itself is left as typed.
    QCOMPARE(window.txtName()->text(), name);
    // Clearing the box turns Connect off again, so the check runs on every change of text.
    window.txtName()->clear();
    QVERIFY(!window.cmdConnect()->isEnabled());
}

void TestFrmConnect::typedSpaceBecomesUnderscore()
{
    UiFixture f;
    frmConnect window(f.parts(), f.hostNames);
    // Only typed spaces are converted, unlike the pasted space in the rows above.
    QTest::keyClicks(window.txtName(), QStringLiteral("ann lee"));
    QCOMPARE(window.txtName()->text(), QStringLiteral("ann_lee"));
    QVERIFY(window.cmdConnect()->isEnabled());
}

void TestFrmConnect::connectStoresAndOpensTheMainWindow()
{
    UiFixture f;
    // 32768 is 0x8000. The name colour is then set to 0xFF on its label before connecting.
    f.settings.set(platform::settings::TextCol, QStringLiteral("32768"));
    frmConnect window(f.parts(), f.hostNames);
    window.move(300, 200);
    window.show();
    // The window must be mapped so that its frame geometry is real for the centring check below.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.txtName()->setText(QStringLiteral("  ann  "));
    window.cboLocalIPList().setListIndex(1);
    window.lblNameCol()->setForeColor(0x0000FF);

    QTest::keyClick(&window, Qt::Key_Return); // Connect is the default button

    // The name is stored trimmed, and index 1 gives the address 10.0.0.5.
    QCOMPARE(f.client.userName(), QStringLiteral("ann"));
    QCOMPARE(f.client.localIP(), QStringLiteral("10.0.0.5"));
    QCOMPARE(f.client.nameColor(), quint32(0xFF));
    QCOMPARE(f.client.textColor(), quint32(0x8000));
    // The colours are written in decimal, in the order name colour, text colour, address index.
    QCOMPARE(writes(f.settings), (QStringList{QStringLiteral("Wrenfold/Murmelo/NameCol=255"),
                                              QStringLiteral("Wrenfold/Murmelo/TextCol=32768"),
                                              QStringLiteral("Wrenfold/Murmelo/IPIndex=1")}));

    ui::frmMain *main = window.mainWindow();
    QVERIFY(main);
    QVERIFY(main->isVisible());
    // The connect window hides, but the program keeps running.
    QVERIFY(!window.isVisible());
    QVERIFY(!f.toolkit.ended());
    QCOMPARE(main->Caption(), QStringLiteral("Murmelo - Logging In..."));
    // The UDP socket is bound to the chosen address, and the first cache request announces it with
    // mode L.
    QCOMPARE(f.udp.boundAddress(), QStringLiteral("10.0.0.5"));
    QCOMPARE(f.http.requests.size(), 1);
    QCOMPARE(f.http.requests.first().data, QStringLiteral("ip=10.0.0.5&mode=L"));

    // Centred over where the connect window was, by the outer rectangles.
    const ui::TwipsRect placed = ui::centeredOver(ui::outerTwips(*main), ui::outerTwips(window));
    // One pixel of slack covers rounding when twips are turned back into pixels.
    QVERIFY(qAbs(main->frameGeometry().x() - placed.Left / ui::TwipsPerPixel) <= 1);
    QVERIFY(qAbs(main->frameGeometry().y() - placed.Top / ui::TwipsPerPixel) <= 1);

    // The log-in goes on in the main window: the cache's answer brings the user into the room.
    f.http.answer(QStringLiteral("*|10.0.0.5|L|*"));
    QCOMPARE(main->Caption(), QStringLiteral("Murmelo"));
    QVERIFY(main->sendEnabled());
}

void TestFrmConnect::closingBeforeConnectEndsTheProgram()
{
    UiFixture f;
    frmConnect window(f.parts(), f.hostNames);
    window.show();
    window.txtName()->setText(QStringLiteral("ann"));
    window.lblNameCol()->setForeColor(0xFF);

    window.close();

    // End runs exactly once, and nothing is stored, requested or sent. No main window is made.
    QCOMPARE(f.toolkit.endCount(), 1);
    QVERIFY(f.settings.writes().isEmpty());
    QVERIFY(f.http.requests.isEmpty());
    QVERIFY(f.wire.sent.isEmpty());
    QVERIFY(!window.mainWindow());
}

void TestFrmConnect::addressListFailure()
{
    UiFixture f;
    // A nonzero startup result makes the address lookup fail before the list is filled.
    f.hostNames.startupResult = 1;
    frmConnect window(f.parts(), f.hostNames);
    window.txtName()->setText(QStringLiteral("ann"));

    // One message box reports the failure.
    QCOMPARE(f.toolkit.msgBoxes().size(), 1);
    QCOMPARE(window.cboLocalIPList().ListCount(), 0);
    // Nothing to bind to: Connect waits for an address.
    QVERIFY(!window.cmdConnect()->isEnabled());
}

QTEST_MAIN(TestFrmConnect)
#include "tst_frmconnect.moc"
