/*
 * Tests the main chat window frmMain, wired to the client, toolkit, cache HTTP and wire from
 * UiFixture. MainFixture connects ann with text colour 0x008000, runs Form_Load and shows the
 * window, which sends the first cache request. login() then feeds the cache answer that puts ann
 * and bob in the room; that answer is what turns sending on. sentSince sums up datagrams as
 * destination:type. The tests cover layout, tab order and the manual cache update, when Send is
 * enabled and what Enter sends, refills of the users list, the CLS and /NICK commands, the modal
 * name and about windows, the address label, the server message, the log-out sequence, the raw RTF
 * viewer and desktop alerts.
 */
#include "frmmain.h"

#include "chatlines.h"
#include "clicklabel.h"
#include "frmabout.h"
#include "frmchange.h"
#include "frmdisplay.h"
#include "peerdatagram.h"
#include "qtcolor.h"
#include "rtfview.h"
#include "twips.h"
#include "uifixture.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace murmelo;
using testing::UiFixture;
using testing::whenModalOpens;
using ui::frmMain;

namespace {

// A main window loaded as the connect window leaves it: ann on 10.0.0.1.
struct MainFixture : UiFixture
{
    MainFixture() : window(parts())
    {
        // Name colour 0, text colour 0x008000.
        client.connectAs(QStringLiteral("ann"), QStringLiteral("10.0.0.1"), 0, 0x008000);
        window.Form_Load();
        window.show();
    }

    /// The cache's first answer: the room holds ann and bob.
    void login() { http.answer(QStringLiteral("*|10.0.0.1|10.0.0.2|L|*")); }

    /// The datagrams sent since `from`, as "to:type" for each.
    QStringList sentSince(qsizetype from) const
    {
        QStringList out;
        for (qsizetype i = from; i < wire.sent.size(); ++i)
            out << wire.sent.at(i).to + QLatin1Char(':') + wire.sent.at(i).text.left(1);
        return out;
    }

    // Actions are found by object name, so a renamed action yields null.
    QAction *action(const char *name) { return window.findChild<QAction *>(QLatin1String(name)); }

    frmMain window;
};

} // namespace

class TestFrmMain : public QObject
{
    Q_OBJECT

private slots:
    void layoutAndStart();
    void sendEnabling_data();
    void sendEnabling();
    void enterSendsTheLine_data();
    void enterSendsTheLine();
    void usersListSelectsTheFirstAfterEachRefill();
    void longUsersListRefillsInOneStep();
    void commands();
    void nameWindowIsModalAndSingle();
    void addressLabel();
    void serverInfo();
    void closeRequests_data();
    void closeRequests();
    void closeWithEmptyRosterEnds();
    void rawRtfViewer();
    void aboutBox();
    void peerLinesAskForAttention_data();
    void peerLinesAskForAttention();
};

void TestFrmMain::layoutAndStart()
{
    MainFixture f;
    QCOMPARE(f.window.Caption(), QStringLiteral("Murmelo - Logging In..."));
    // The central area is 7980 by 3795 twips.
    QCOMPARE(f.window.centralWidget()->size(), QSize(ui::px(7980), ui::px(3795)));
    // Sending stays off until the cache answer puts the user in the room.
    QVERIFY(!f.window.sendEnabled());
    QVERIFY(!f.window.cmdSend()->isEnabled());
    QCOMPARE(f.window.txtSend()->maxLength(), 1024);
    QCOMPARE(f.window.txtSend()->palette().color(QPalette::Active, QPalette::Text),
             platform::toQColor(0x008000));
    QCOMPARE(f.http.requests.size(), 1);
    QVERIFY(f.client.tmrGetCache().isActive());
    QCOMPARE(f.window.findChild<QListWidget *>(QStringLiteral("lstNodes"))->toolTip(),
             QStringLiteral("This shows all the users in the room.  <No Reply> means one of the "
                            "Murmelo clients is either not running or not responding."));
    QCOMPARE(f.window.findChild<QPushButton *>(QStringLiteral("cmdManual"))->toolTip(),
             QStringLiteral("Force an IP-Cache Update, or restart the current one."));
    QCOMPARE(f.action("mnuHelpAbout")->shortcut(), QKeySequence(Qt::Key_F1));
    // QVERIFY2 reports the name of any child that is missing.
    for (const char *name :
         {"Frame1", "Frame2", "Frame3", "rtfChat", "lblShowNodeIP", "lstCacheStat", "cmdSend",
          "mnuChange", "mnuChatClear", "mnuChatExit", "mnuHelpServer"})
        QVERIFY2(f.window.findChild<QObject *>(QLatin1String(name)), name);

    // Tab order: txtSend, cmdSend, lstNodes, lstCacheStat, cmdManual.
    f.login();
    QStringList order;
    QWidget *w = f.window.txtSend();
    for (int i = 0; i < 5; ++i, w = w->nextInFocusChain()) {
        // Widgets that take no Tab focus are skipped, so only five stops are counted.
        while (w->focusPolicy() == Qt::NoFocus || (w->focusPolicy() & Qt::TabFocus) == 0)
            w = w->nextInFocusChain();
        order << w->objectName();
    }
    QCOMPARE(order, (QStringList{"txtSend", "cmdSend", "lstNodes", "lstCacheStat", "cmdManual"}));

    // The manual button sends another cache request, this time with mode N.
    QTest::mouseClick(f.window.findChild<QPushButton *>(QStringLiteral("cmdManual")),
                      Qt::LeftButton);
    QCOMPARE(f.http.requests.size(), 2);
    QCOMPARE(f.http.requests.last().data, QStringLiteral("ip=10.0.0.1&mode=N"));
}

void TestFrmMain::sendEnabling_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("empty") << "" << false;
    QTest::newRow("spaces only") << "   " << false;
    // Only spaces count as blank: a tab or the field separator alone is enough to turn Send on.
    QTest::newRow("tab") << "\t" << true;
    QTest::newRow("field separator only") << "\u0001" << true;
    QTest::newRow("separator within spaces") << " \u0001 " << true;
    QTest::newRow("word") << " hi " << true;
}

void TestFrmMain::sendEnabling()
{
    QFETCH(QString, text);
    QFETCH(bool, enabled);

    MainFixture f;
    f.login();
    f.window.txtSend()->setText(text);
    QCOMPARE(f.window.cmdSend()->isEnabled(), enabled);

    // Enter presses Send only while it is enabled.
    const qsizetype before = f.wire.sent.size();
    QTest::keyClick(f.window.txtSend(), Qt::Key_Return);
    // An enabled send goes out once to each of the two members of the room.
    QCOMPARE(f.sentSince(before).size(), enabled ? 2 : 0);
}

void TestFrmMain::enterSendsTheLine_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("main keyboard") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
    // Keypad Enter arrives with the keypad modifier set, and sends just like Return.
    QTest::newRow("keypad") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier);
}

void TestFrmMain::enterSendsTheLine()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    MainFixture f;
    f.login();
    QVERIFY(f.window.sendEnabled());
    const qsizetype before = f.wire.sent.size();
    QTest::keyClicks(f.window.txtSend(), QStringLiteral("Hello"));
    QTest::keyClick(f.window.txtSend(), Qt::Key(key), modifiers);

    QCOMPARE(f.sentSince(before), (QStringList{"10.0.0.1:N", "10.0.0.2:N"}));
    const chat::SplitResult split = chat::splitDatagram(f.wire.sent.at(before).text);
    // The body carries ann's colours, name colour 0 and text colour 0x008000.
    QCOMPARE(split.datagram.Body,
             chat::chatLineBody(QStringLiteral("ann"), 0, 0x008000, QStringLiteral("Hello")));
    QVERIFY(f.window.txtSend()->text().isEmpty());
    // After sending, the box is emptied, which turns Send off again.
    QVERIFY(!f.window.cmdSend()->isEnabled());
}

void TestFrmMain::usersListSelectsTheFirstAfterEachRefill()
{
    MainFixture f;
    f.client.HandleDatagram("N", "10.0.0.9", "zed", QString());
    f.client.HandleDatagram("N", "10.0.0.1", "amy", QString());
    QCOMPARE(f.window.lblShowNodeIPWidget()->text(), QStringLiteral("10.0.0.1"));

    // The user picks the second; a refill selects the first in name order again.
    QListWidget *list = f.window.lstNodes();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    QCOMPARE(f.window.lblShowNodeIPWidget()->text(), QStringLiteral("10.0.0.9"));
    // bea sorts after amy, so the refill selects row 0, amy, again, not the row the user picked.
    f.client.HandleDatagram("N", "10.0.0.5", "bea", QString());
    QCOMPARE(list->currentRow(), 0);
    QCOMPARE(list->selectedItems().size(), 1);
    QCOMPARE(f.window.lblShowNodeIPWidget()->text(), QStringLiteral("10.0.0.1"));

    // An empty room selects nothing and leaves the address shown.
    f.http.answer(QStringLiteral("*|N|*"));
    QCOMPARE(list->count(), 0);
    QCOMPARE(f.window.lblShowNodeIPWidget()->text(), QStringLiteral("10.0.0.1"));
}

void TestFrmMain::longUsersListRefillsInOneStep()
{
    // A cache answer holds at most 32,000 characters, so a room this large is reported as the
    // client reports any roster: a refill per change.
    MainFixture f;
    QList<chat::NodeRecord> room;
    for (int i = 0; i < 16000; ++i)
        room.append(
            {-1, QStringLiteral("10.%1.%2.1").arg(i / 256).arg(i % 256), chat::NoReplyName});
    QElapsedTimer clock;
    clock.start();
    // The roster signal is emitted directly: one full fill followed by 20 refills of 16000 rows
    // each.
    emit f.client.rosterChanged(room, 0);
    for (int i = 0; i < 20; ++i) {
        room[i].Name = QStringLiteral("u%1").arg(i);
        emit f.client.rosterChanged(room, 0);
    }
    // A bound on behaviour, not a timing: emptied item by item from the front, the list took over
    // five seconds here under the sanitizers; refilled at once, about one.
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(f.window.lstNodes()->count(), 16000);
    // Row 19 holds the name given at index 19, so the list keeps the order of the records it was
    // given.
    QCOMPARE(f.window.lstNodes()->item(19)->text(), QStringLiteral("u19"));
    QCOMPARE(f.window.lblShowNodeIPWidget()->text(), QStringLiteral("10.0.0.1"));
}

void TestFrmMain::commands()
{
    MainFixture f;
    f.login();
    QTRY_VERIFY(!f.window.rtfChat().Text().isEmpty()); // the own join line came back
    const qsizetype before = f.wire.sent.size();

    // CLS replaces the chat text with the cleared marker and sends nothing.
    f.window.txtSend()->setText(QStringLiteral("CLS"));
    f.window.cmdSend()->click();
    QCOMPARE(f.window.rtfChat().Text(), QStringLiteral("< Window Cleared >"));
    QVERIFY(f.window.txtSend()->text().isEmpty());

    int opened = 0;
    // The handler runs when the name window opens modally; closing it lets the click return.
    whenModalOpens<ui::frmChange>([&](ui::frmChange *change) {
        ++opened;
        // The line stays in the box until the name window has closed.
        QCOMPARE(f.window.txtSend()->text(), QStringLiteral("  /NICK "));
        change->close();
    });
    // The command is still recognised with spaces around it.
    f.window.txtSend()->setText(QStringLiteral("  /NICK "));
    f.window.cmdSend()->click();
    QCOMPARE(opened, 1);
    QVERIFY(f.window.txtSend()->text().isEmpty());
    // Neither command sends a datagram.
    QVERIFY(f.sentSince(before).isEmpty());
}

void TestFrmMain::nameWindowIsModalAndSingle()
{
    MainFixture f;
    f.login();
    QVERIFY(f.window.Enabled());
    bool checked = false;
    whenModalOpens<ui::frmChange>([&](ui::frmChange *change) {
        QVERIFY(f.window.nameWindowOpen());
        QVERIFY(!f.window.Enabled());
        // A second request (another collision) opens nothing and returns at once.
        f.window.mnuChange_Click();
        QCOMPARE(f.window.findChildren<ui::frmChange *>().size(), 1);
        checked = true;
        change->close();
    });
    f.action("mnuChange")->trigger();
    QVERIFY(checked);
    QVERIFY(!f.window.nameWindowOpen());
    // The main window is enabled again once the name window has closed.
    QVERIFY(f.window.Enabled());
}

void TestFrmMain::addressLabel()
{
    MainFixture f;
    ui::ClickLabel *label = f.window.lblShowNodeIPWidget();
    QCOMPARE(label->toolTip(), QStringLiteral("Click to Copy IP Address"));
    QCOMPARE(label->textFormat(), Qt::PlainText); // a peer's address text is never markup
    const quint32 normal = f.window.IpLabelBackColor();
    QCOMPARE(label->BackColor(), normal);

    // Empty before anybody is listed: an empty text goes on the clipboard.
    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(f.toolkit.clipboardCalls(), (QStringList{"clear", "set:"}));

    f.login();
    QCOMPARE(label->text(), QStringLiteral("10.0.0.1"));
    // A left press shows the pressed colour. The release restores the normal colour and copies the
    // text, adding two more clipboard calls, for four in all.
    QTest::mousePress(label, Qt::LeftButton);
    QCOMPARE(label->BackColor(), frmMain::PressedIpBackColor);
    QTest::mouseRelease(label, Qt::LeftButton);
    QCOMPARE(label->BackColor(), normal);
    QCOMPARE(f.toolkit.clipboardText(), QStringLiteral("10.0.0.1"));
    QCOMPARE(f.toolkit.clipboardCalls().size(), 4);

    // The right button neither changes the colour nor copies anything.
    QTest::mousePress(label, Qt::RightButton);
    QCOMPARE(label->BackColor(), normal);
    QTest::mouseRelease(label, Qt::RightButton);
    QCOMPARE(f.toolkit.clipboardCalls().size(), 4);
}

void TestFrmMain::serverInfo()
{
    MainFixture f;
    f.action("mnuHelpServer")->trigger();
    QCOMPARE(f.toolkit.msgBoxes().size(), 1);
    const platform::ScriptedToolkit::MsgBoxCall &box = f.toolkit.msgBoxes().first();
    QCOMPARE(box.title, QStringLiteral("Server"));
    QCOMPARE(box.style, platform::MsgStyle::Information);
    // The text uses CRLF line breaks and names the cache URL and the UDP port.
    QCOMPARE(box.text, QStringLiteral("Current Murmelo Server:\r\n\r\n"
                                      "http://cache.test/brivet/brivet.php\r\n\r\n"
                                      "Note: The only way to change your server is by downloading "
                                      "a\r\nnew version of Murmelo from download.test, if one is "
                                      "available.\r\n\r\n"
                                      "This program receives UDP messages on port 48621."));
}

void TestFrmMain::closeRequests_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("close box") << "close";
    QTest::newRow("Exit") << "exit";
    QTest::newRow("/quit") << "quit";
}

void TestFrmMain::closeRequests()
{
    QFETCH(QString, how);
    MainFixture f;
    f.login();
    const qsizetype before = f.wire.sent.size();

    // The three ways to ask to close, chosen by the row.
    auto request = [&] {
        if (how == QLatin1String("close"))
            f.window.close();
        else if (how == QLatin1String("exit"))
            f.action("mnuChatExit")->trigger();
        else {
            f.window.txtSend()->setText(QStringLiteral("/Quit"));
            f.window.cmdSend()->click();
        }
    };
    request();

    // The first request starts the log-out rather than closing: X datagrams go to both members,
    // the cache hears mode X, and the window stays open.
    QVERIFY(f.window.isVisible());
    QCOMPARE(f.window.Caption(), QStringLiteral("Murmelo - Logging Out..."));
    QVERIFY(!f.window.sendEnabled());
    QCOMPARE(f.sentSince(before), (QStringList{"10.0.0.1:X", "10.0.0.2:X"}));
    QCOMPARE(f.http.requests.last().data, QStringLiteral("ip=10.0.0.1&mode=X"));
    QVERIFY(!f.toolkit.ended());

    // Asked again during the log-out: the question; No keeps everything as it was.
    f.window.close();
    QCOMPARE(f.toolkit.msgBoxes().last().title, QStringLiteral("Logout"));
    QVERIFY(f.window.isVisible());
    QVERIFY(!f.toolkit.ended());
    // The queued Yes answers the next question, so this close ends the program.
    f.toolkit.queueAnswer(platform::vbYes);
    f.window.close();
    QVERIFY(f.toolkit.ended());
}

void TestFrmMain::closeWithEmptyRosterEnds()
{
    MainFixture f;
    // Without log-in the room is empty, so closing ends at once, with no X datagrams and no second
    // cache request.
    f.window.close();
    QCOMPARE(f.toolkit.endCount(), 1);
    QVERIFY(f.wire.sent.isEmpty());
    QCOMPARE(f.http.requests.size(), 1);
}

void TestFrmMain::rawRtfViewer()
{
    MainFixture f;
    f.login();
    QTRY_VERIFY(!f.window.rtfChat().Text().isEmpty());
    QString caption;
    QString shown;
    whenModalOpens<ui::frmDisplay>([&](ui::frmDisplay *viewer) {
        caption = viewer->windowTitle();
        shown = viewer->txtStatus()->toPlainText();
        viewer->close();
    });
    auto *rtf = f.window.findChild<QPlainTextEdit *>(QStringLiteral("rtfChat"));
    // A double-click on the chat opens the raw RTF of what it shows.
    QTest::mouseDClick(rtf->viewport(), Qt::LeftButton);
    QCOMPARE(caption, QStringLiteral("Raw RTF"));
    QCOMPARE(shown, f.window.rtfChat().TextRTF());
    QVERIFY(shown.startsWith(QStringLiteral("{\\rtf1")));
}

void TestFrmMain::aboutBox()
{
    MainFixture f;
    // The window is moved and made active so that the about box can be placed over a real frame.
    f.window.move(100, 80);
    f.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    bool checked = false;
    whenModalOpens<ui::frmAbout>([&](ui::frmAbout *about) {
        QVERIFY(!f.window.Enabled());
        QVERIFY(about->windowTitle().isEmpty());
        QVERIFY(!(about->windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(about->lblVersion()->text(), QStringLiteral("Version 1.14"));
        QCOMPARE(about->lblUrl()->text(), QStringLiteral("http://home.test/"));
        QCOMPARE(about->lblUrl()->ForeColor(), quint32(0xFF0000));
        QVERIFY(about->lblUrl()->font().underline());
        // It has no frame: it is centred by its own size over the main window's outer edges.
        const ui::TwipsRect own{0, 0, double(about->width()) * ui::TwipsPerPixel,
                                double(about->height()) * ui::TwipsPerPixel};
        const ui::TwipsRect placed = ui::centeredOver(own, ui::outerTwips(f.window));
        QVERIFY(qAbs(about->frameGeometry().x() - placed.Left / ui::TwipsPerPixel) <= 1);
        QVERIFY(qAbs(about->frameGeometry().y() - placed.Top / ui::TwipsPerPixel) <= 1);

        // Clicking the link opens the URL through the toolkit and leaves the about box open.
        QTest::mouseClick(about->lblUrl(), Qt::LeftButton);
        QCOMPARE(f.toolkit.openedUrls(), QStringList{QStringLiteral("http://home.test/")});
        QVERIFY(about->isVisible());
        // Escape does not close it; Ok does.
        QTest::keyClick(about, Qt::Key_Escape);
        QVERIFY(about->isVisible());
        checked = true;
        about->cmdOk()->click();
    });
    // F1 opens the about box modally; the main window is enabled again once it closes.
    QTest::keyClick(&f.window, Qt::Key_F1);
    QVERIFY(checked);
    QVERIFY(f.window.Enabled());
}

// A line somebody else says nudges the desktop while the window is not in use; the user's own
// lines and the room's system lines never do.
void TestFrmMain::peerLinesAskForAttention_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("alerts");

    QTest::newRow("chat line, window in the back") << false << "chat"
                                                   << "10.0.0.2" << 1;
    QTest::newRow("action line, window in the back") << false << "action"
                                                     << "10.0.0.2" << 1;
    QTest::newRow("chat line, window in use") << true << "chat"
                                              << "10.0.0.2" << 0;
    QTest::newRow("own chat line") << false << "chat"
                                   << "10.0.0.1" << 0;
    QTest::newRow("own action line") << false << "action"
                                     << "10.0.0.1" << 0;
    QTest::newRow("join") << false << "join"
                          << "10.0.0.2" << 0;
    QTest::newRow("leave") << false << "leave"
                           << "10.0.0.2" << 0;
    QTest::newRow("name change") << false << "name change"
                                 << "10.0.0.2" << 0;
}

void TestFrmMain::peerLinesAskForAttention()
{
    QFETCH(bool, active);
    QFETCH(QString, line);
    QFETCH(QString, from);
    QFETCH(int, alerts);

    MainFixture f;
    f.login(); // in the room: the input box took the focus, and the window with it
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    QWidget other;
    other.resize(200, 100);
    // When the window should not be in use, another window is brought to the front instead.
    QWidget *front = active ? static_cast<QWidget *>(&f.window) : &other;
    front->show();
    QVERIFY(QTest::qWaitForWindowExposed(front));
    front->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(front));
    // Confirms that the setup reached the intended active state before the line arrives.
    QCOMPARE(f.window.isActiveWindow(), active);

    const QString prefix = f.client.systemPrefix();
    const QString name = QStringLiteral("bob");
    QString type = QStringLiteral("N");
    QString body;
    if (line == QLatin1String("chat")) {
        // bob's chat line, with name colour 0xFF.
        body = chat::chatLineBody(name, 0xFF, 0, QStringLiteral("hi"));
    } else if (line == QLatin1String("action")) {
        body = chat::actionLineBody(name, QStringLiteral(" waves"));
    } else if (line == QLatin1String("join")) {
        // Joins arrive as type L and leaves as X; system lines are built with the room's system
        // prefix.
        type = QStringLiteral("L");
        body = chat::systemLineBody(prefix, name, 0xFF, 0, chat::JoinMessage);
    } else if (line == QLatin1String("leave")) {
        type = QStringLiteral("X");
        body = chat::systemLineBody(prefix, name, 0xFF, 0, chat::LeaveMessage);
    } else {
        body = chat::nameChangeBody(prefix, name, QStringLiteral("rob"), 0xFF, 0);
    }
    const qsizetype before = f.window.rtfChat().textLength();
    f.client.HandleDatagram(type, from, name, body);
    QVERIFY(f.window.rtfChat().textLength() > before); // the line is shown either way
    QCOMPARE(f.toolkit.alerts().size(), alerts);
    // The alert is raised for the main window.
    if (alerts > 0)
        QCOMPARE(f.toolkit.alerts().first(), static_cast<QObject *>(&f.window));
}

QTEST_MAIN(TestFrmMain)
#include "tst_frmmain.moc"
