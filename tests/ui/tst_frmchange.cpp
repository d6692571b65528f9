/*
 * Tests the name-and-colour window frmChange, opened over a main window whose room holds ann and
 * bob. ChangeFixture logs ann in, feeds the cache answer and both acknowledgements, and then
 * records how many datagrams had gone out. sentSince therefore shows only what the window itself
 * sends. The tests cover the opening state, a change with no edits, a change of colours only, a
 * rename that changes only letter case, the disabled Change button while the name is taken, and
 * closing with and without a taken name.
 */
#include "frmchange.h"

#include "chatlines.h"
#include "clicklabel.h"
#include "frmmain.h"
#include "namerule.h"
#include "peerdatagram.h"
#include "qtcolor.h"
#include "uifixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace murmelo;
using testing::MemoryWire;
using testing::UiFixture;
using ui::frmChange;

namespace {

// ann on 10.0.0.1 is in the room with bob on 10.0.0.2; the name window is open over the main
// window (shown modeless here, so the test can work in it).
struct ChangeFixture : UiFixture
{
    // mainWindow is built from the fixture's parts before the body runs. connectAs then makes ann
    // the user, with name colour 0x0000FF and text colour 0x800000.
    ChangeFixture() : mainWindow(parts())
    {
        client.connectAs(QStringLiteral("ann"), QStringLiteral("10.0.0.1"), 0x0000FF, 0x800000);
        mainWindow.Form_Load();
        http.answer(QStringLiteral("*|10.0.0.1|10.0.0.2|L|*"));
        // The acknowledgements name both peers.
        client.HandleDatagram(QStringLiteral("A"), QStringLiteral("10.0.0.1"),
                              QStringLiteral("ann"), QStringLiteral("10.0.0.1"));
        client.HandleDatagram(QStringLiteral("A"), QStringLiteral("10.0.0.2"),
                              QStringLiteral("bob"), QStringLiteral("10.0.0.1"));
        // This marks the end of the log-in traffic, so later checks count only the window's own
        // datagrams.
        sentBefore = wire.sent.size();
    }

    QList<MemoryWire::Sent> sentSince() const { return wire.sent.mid(sentBefore); }
    // Flattens the settings log to key=value, with colours in decimal: 0x0000FF is written as 255.
    QStringList writes() const
    {
        QStringList out;
        for (const auto &w : settings.writes())
            out << w.key + QLatin1Char('=') + w.value;
        return out;
    }

    ui::frmMain mainWindow;
    qsizetype sentBefore = 0;
};

} // namespace

class TestFrmChange : public QObject
{
    Q_OBJECT

private slots:
    void opensOnTheCurrentState();
    void changeWithoutEdits();
    void changeColoursOnly();
    void changeNameCaseOnly();
    void takenNameKeepsChangeDisabled();
    void closeRefusedWhileTaken();
    void closeBoxChangesNothing();
};

void TestFrmChange::opensOnTheCurrentState()
{
    ChangeFixture f;
    // The window is built but not shown. The whole name is preselected, so typing replaces it.
    frmChange window(f.parts(), f.mainWindow);
    QCOMPARE(window.windowTitle(), QStringLiteral("Change Name / Color"));
    QCOMPARE(window.txtName()->text(), QStringLiteral("ann"));
    QCOMPARE(window.txtName()->selectedText(), QStringLiteral("ann"));
    QCOMPARE(window.txtName()->maxLength(), 16);
    QCOMPARE(window.focusWidget(), static_cast<QWidget *>(window.txtName()));
    QCOMPARE(window.lblNameCol()->ForeColor(), quint32(0x0000FF));
    QCOMPARE(window.lblTextCol()->ForeColor(), quint32(0x800000));
    QVERIFY(window.cmdChange()->isEnabled());
    QVERIFY(window.cmdChange()->isDefault());
}

void TestFrmChange::changeWithoutEdits()
{
    ChangeFixture f;
    frmChange window(f.parts(), f.mainWindow);
    window.show();
    // Return in the name box presses Change, the default button.
    QTest::keyClick(window.txtName(), Qt::Key_Return);

    QVERIFY(!window.isVisible());
    // The colours are written even when unchanged: 0x0000FF is 255 and 0x800000 is 8388608.
    // Nothing is sent, because the name did not change.
    QCOMPARE(f.writes(), (QStringList{"NameCol=255", "TextCol=8388608"}));
    QVERIFY(f.sentSince().isEmpty());
    QCOMPARE(f.client.userName(), QStringLiteral("ann"));
}

void TestFrmChange::changeColoursOnly()
{
    ChangeFixture f;
    frmChange window(f.parts(), f.mainWindow);
    window.show();
    // The new colours are set on the labels, and clicking Change applies what the labels hold.
    window.lblNameCol()->setForeColor(0x008000);
    window.lblTextCol()->setForeColor(0x000080);
    window.cmdChange()->click();

    QCOMPARE(f.client.nameColor(), quint32(0x008000));
    QCOMPARE(f.client.textColor(), quint32(0x000080));
    // The new text colour also reaches the main window's input box.
    QCOMPARE(f.mainWindow.txtSend()->palette().color(QPalette::Active, QPalette::Text),
             platform::toQColor(0x000080));
    // 0x008000 is 32768 and 0x000080 is 128.
    QCOMPARE(f.writes(), (QStringList{"NameCol=32768", "TextCol=128"}));
    QVERIFY(f.sentSince().isEmpty());
    QVERIFY(!window.isVisible());
}

void TestFrmChange::changeNameCaseOnly()
{
    ChangeFixture f;
    frmChange window(f.parts(), f.mainWindow);
    window.show();
    window.lblNameCol()->setForeColor(0x008000);
    // The typed "Ann" replaces the preselected "ann".
    QTest::keyClicks(window.txtName(), QStringLiteral("Ann"));
    // Built with the new colours and the old name.
    const QString expectedBody =
        chat::nameChangeBody(f.client.systemPrefix(), QStringLiteral("ann"), QStringLiteral("Ann"),
                             0x008000, f.client.textColor());
    window.cmdChange()->click();

    const QList<MemoryWire::Sent> sent = f.sentSince();
    // One datagram goes to each member of the room, the user's own address included, in roster
    // order.
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(0).to, QStringLiteral("10.0.0.1"));
    QCOMPARE(sent.at(1).to, QStringLiteral("10.0.0.2"));
    const chat::PeerDatagram d = chat::splitDatagram(sent.at(0).text).datagram;
    QCOMPARE(d.Type, QStringLiteral("N"));
    QCOMPARE(d.SenderIP, QStringLiteral("10.0.0.1"));
    // The datagram carries the new name as sender, while its body names the old one.
    QCOMPARE(d.SenderName, QStringLiteral("Ann"));
    QCOMPARE(d.Body, expectedBody);
    QVERIFY(d.Body.contains(QStringLiteral("ann")));
    QCOMPARE(f.client.userName(), QStringLiteral("Ann"));
    QVERIFY(!window.isVisible());
}

void TestFrmChange::takenNameKeepsChangeDisabled()
{
    ChangeFixture f;
    frmChange window(f.parts(), f.mainWindow);
    window.txtName()->setText(QStringLiteral("bob"));
    QVERIFY(!window.cmdChange()->isEnabled());
    // The typed space becomes an underscore, giving bob_2, which nobody holds.
    QTest::keyClicks(window.txtName(), QStringLiteral(" 2"));
    QCOMPARE(window.txtName()->text(), QStringLiteral("bob_2"));
    QVERIFY(window.cmdChange()->isEnabled());
}

void TestFrmChange::closeRefusedWhileTaken()
{
    ChangeFixture f;
    // A collision: bob on 10.0.0.2 had the name first.
    f.client.connectAs(QStringLiteral("bob"), QStringLiteral("10.0.0.1"), 0x0000FF, 0x800000);
    // The window opens on the taken name "bob", so Change is off from the start.
    frmChange window(f.parts(), f.mainWindow);
    window.show();
    QVERIFY(!window.cmdChange()->isEnabled());
    // Neither the close box nor Escape closes the window while the name is taken.
    window.close();
    QVERIFY(window.isVisible());
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(window.isVisible());

    // A free name turns Change on; the rename then goes out to both peers and closes the window.
    window.txtName()->setText(QStringLiteral("carl"));
    window.cmdChange()->click();
    QCOMPARE(f.client.userName(), QStringLiteral("carl"));
    QCOMPARE(f.sentSince().size(), 2);
    QVERIFY(!window.isVisible());
}

void TestFrmChange::closeBoxChangesNothing()
{
    ChangeFixture f;
    frmChange window(f.parts(), f.mainWindow);
    window.show();
    // Edits made before the close box are discarded: no setting, colour, name or datagram changes.
    window.txtName()->setText(QStringLiteral("zed"));
    window.lblNameCol()->setForeColor(0x000080);
    window.close();

    QVERIFY(!window.isVisible());
    QCOMPARE(f.client.userName(), QStringLiteral("ann"));
    QCOMPARE(f.client.nameColor(), quint32(0x0000FF));
    QVERIFY(f.settings.writes().isEmpty());
    QVERIFY(f.sentSince().isEmpty());
}

QTEST_MAIN(TestFrmChange)
#include "tst_frmchange.moc"
