/*
 * Exercises the name and colour rules with QTest. NameIsValid is checked against a roster holding
 * the user's entry and one other. NameBox is fed typed, composed and pasted text. PickColor is
 * driven by a scripted toolkit that answers colour dialogs from a queue and records every dialog
 * and message box. The remaining slots check the twips arithmetic of centeredOver, the real move
 * done by CenterOver, which window flags make borrowedFrame return a frame, and SelectAllText.
 */
#include "namerule.h"

#include "clicklabel.h"
#include "colorvalue.h"
#include "roster.h"
#include "scriptedtoolkit.h"
#include "toolkit.h"
#include "twips.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTest>

using namespace murmelo;
using platform::ColorDialogState;
using platform::ScriptedToolkit;
using ui::ColorLabel;
using ui::TwipsRect;

class TestNameRule : public QObject
{
    Q_OBJECT

private slots:
    void nameIsValid_data();
    void nameIsValid();
    void typedSpacesBecomeUnderscores();
    void pastedTextIsNotFiltered();
    void pickColor_data();
    void pickColor();
    void refusedColourReopensTheDialogOnIt();
    void customColoursStayInTheRecord();
    void colourLabelLooksPressedWhileHeld();
    void centeredOver_data();
    void centeredOver();
    void centerOverMovesTheWindow();
    void borrowedFrame_data();
    void borrowedFrame();
    void selectAllText();
};

// Each row gives the raw name, whether it is accepted, and what NameIsValid leaves in the string,
// since it trims its argument in place.
void TestNameRule::nameIsValid_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("trimmed");

    QTest::newRow("empty") << QString() << false << QString();
    // Only spaces are trimmed. A string of spaces becomes empty and is refused, while a tab at the
    // end stays and makes the name invalid.
    QTest::newRow("spaces only") << QStringLiteral("   ") << false << QString();
    QTest::newRow("inner space") << QStringLiteral("ann lee") << false << QStringLiteral("ann lee");
    QTest::newRow("inner tab") << QStringLiteral("ann\tlee") << false << QStringLiteral("ann\tlee");
    // Whitespace inside the name is refused, the no-break space included.
    QTest::newRow("inner no-break space")
        << QStringLiteral("ann\u00A0lee") << false << QStringLiteral("ann\u00A0lee");
    // Control characters are refused at both ends of the tested range, U+0001 and U+001F.
    QTest::newRow("field separator")
        << QStringLiteral("ann\u0001") << false << QStringLiteral("ann\u0001");
    QTest::newRow("unit separator U+001F")
        << QStringLiteral("\u001Fann") << false << QStringLiteral("\u001Fann");
    QTest::newRow("leading and trailing spaces trimmed")
        << QStringLiteral("  ann  ") << true << QStringLiteral("ann");
    QTest::newRow("tab at the end is no space")
        << QStringLiteral("ann\t") << false << QStringLiteral("ann\t");
    QTest::newRow("16 printable") << QStringLiteral("abcdefghijklmnop") << true
                                  << QStringLiteral("abcdefghijklmnop");
    // Characters are checked against a code page. ö and € pass, while Ł and a character needing a
    // surrogate pair do not. A literal question mark is accepted.
    QTest::newRow("code page letters")
        << QStringLiteral("J\u00F6rg\u20AC") << true << QStringLiteral("J\u00F6rg\u20AC");
    QTest::newRow("question mark itself")
        << QStringLiteral("who?") << true << QStringLiteral("who?");
    QTest::newRow("outside the code page")
        << QStringLiteral("\u0141ukasz") << false << QStringLiteral("\u0141ukasz");
    QTest::newRow("surrogate pair")
        << QStringLiteral("ann\U0001F600") << false << QStringLiteral("ann\U0001F600");
    // The user's own name is free because taken passes the user's address to NameTaken. Bob's name
    // is still taken when typed with a leading space, because trimming comes before the check. A
    // change of case alone makes it free.
    QTest::newRow("own entry's name") << QStringLiteral("ann") << true << QStringLiteral("ann");
    QTest::newRow("other address's name")
        << QStringLiteral(" bob") << false << QStringLiteral("bob");
    QTest::newRow("differs only in case") << QStringLiteral("Bob") << true << QStringLiteral("Bob");
}

void TestNameRule::nameIsValid()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QFETCH(QString, trimmed);

    // The user is ann on 10.0.0.1; bob is on 10.0.0.2.
    chat::Roster roster;
    roster.AddOrUpdateNode(QStringLiteral("10.0.0.1"), QStringLiteral("ann"));
    roster.AddOrUpdateNode(QStringLiteral("10.0.0.2"), QStringLiteral("bob"));
    const auto taken = [&roster](const QString &candidate) {
        return roster.NameTaken(candidate, QStringLiteral("10.0.0.1"));
    };

    QCOMPARE(ui::NameIsValid(name, taken), valid);
    // The name comes back trimmed even when it is refused.
    QCOMPARE(name, trimmed);
}

void TestNameRule::typedSpacesBecomeUnderscores()
{
    ui::NameBox box;
    QTest::keyClicks(&box, QStringLiteral("a b"));
    // A key event with no key code, carrying only a no-break space as text; it too must become an
    // underscore.
    QKeyEvent noBreak(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("\u00A0"));
    QCoreApplication::sendEvent(&box, &noBreak);
    // Text committed by an input method arrives through a different event, and its spaces must be
    // replaced as well.
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("c d"));
    QCoreApplication::sendEvent(&box, &composed);
    QCOMPARE(box.text(), QStringLiteral("a_b_c_d"));
}

void TestNameRule::pastedTextIsNotFiltered()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("x y\u00A0z"));
    // Skips where the clipboard does not give the text back, since the paste could not be
    // observed.
    if (clipboard->text() != QStringLiteral("x y\u00A0z"))
        QSKIP("no clipboard on this platform");
    ui::NameBox box;
    // Pasting bypasses the typing filter, so spaces and the no-break space stay in the box.
    QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(box.text(), QStringLiteral("x y\u00A0z"));
}

void TestNameRule::pickColor_data()
{
    QTest::addColumn<quint32>("chosen");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("black") << quint32(0) << true;
    // Acceptance depends on the sum of the three channels. 255+255+130 = 640 is accepted and 641
    // is refused, so white's 765 is refused and black's 0 is accepted.
    QTest::newRow("sum 640") << platform::colorFromRgb(255, 255, 130) << true;
    QTest::newRow("sum 641") << platform::colorFromRgb(255, 255, 131) << false;
    QTest::newRow("white") << quint32(0xFFFFFF) << false;
}

void TestNameRule::pickColor()
{
    QFETCH(quint32, chosen);
    QFETCH(bool, accepted);

    ScriptedToolkit toolkit;
    ColorDialogState state;
    state.flags = 3;
    ColorLabel label(QStringLiteral("Name:"));
    const quint32 before = 0x123456;
    label.setForeColor(before);
    toolkit.queueColor(chosen);
    // A refused colour reopens the dialog, so a second answer is queued; cancelling it leaves the
    // label's colour unchanged.
    toolkit.queueColorCancel(); // ends the picking when the colour was refused

    ui::PickColor(label, state, toolkit);

    QCOMPARE(label.ForeColor(), accepted ? chosen : before);
    QCOMPARE(toolkit.colorDialogs().size(), accepted ? 1 : 2);
    // The first dialog opens on the label's current colour, owned by the label's window, with its
    // size field at 36 and the caller's flags passed through unchanged.
    const ColorDialogState &opened = toolkit.colorDialogs().first();
    QCOMPARE(opened.lStructSize, quint32(36));
    QCOMPARE(opened.rgbResult, before);
    QCOMPARE(opened.hwndOwner, static_cast<QObject *>(label.window()));
    QCOMPARE(opened.flags, quint32(3));
    if (accepted) {
        QVERIFY(toolkit.msgBoxes().isEmpty());
    } else {
        QCOMPARE(toolkit.msgBoxes().size(), 1);
        const ScriptedToolkit::MsgBoxCall &warning = toolkit.msgBoxes().first();
        QCOMPARE(warning.text, QStringLiteral("The color you selected is too light to be seen on a "
                                              "white background.\r\nPlease select a darker one."));
        QCOMPARE(warning.title, QStringLiteral("Invalid Color"));
        QCOMPARE(warning.style, platform::MsgStyle::Warning);
    }
}

void TestNameRule::refusedColourReopensTheDialogOnIt()
{
    ScriptedToolkit toolkit;
    ColorDialogState state;
    ColorLabel label;
    const quint32 tooLight = 0xF0F0F0;
    const quint32 dark = 0x800000;
    toolkit.queueColor(tooLight);
    toolkit.queueColor(tooLight);
    toolkit.queueColor(dark);

    ui::PickColor(label, state, toolkit);

    // Two refusals and then an acceptance open three dialogs. Each reopening starts on the colour
    // just refused, and each refusal adds one warning.
    QCOMPARE(toolkit.colorDialogs().size(), 3);
    QCOMPARE(toolkit.colorDialogs().at(1).rgbResult, tooLight);
    QCOMPARE(toolkit.colorDialogs().at(2).rgbResult, tooLight);
    QCOMPARE(toolkit.msgBoxes().size(), 2);
    QCOMPARE(label.ForeColor(), dark);
}

void TestNameRule::customColoursStayInTheRecord()
{
    ScriptedToolkit toolkit;
    ColorDialogState state;
    state.CustomColors.fill(0x808080);
    std::array<quint32, 16> defined = state.CustomColors;
    defined[0] = 0x0000FF;
    // The user defines a custom colour and cancels; the next use offers it again.
    toolkit.queueColorAnswer({false, 0, defined});
    toolkit.queueColorCancel();
    ColorLabel label;

    ui::PickColor(label, state, toolkit);
    ui::PickColor(label, state, toolkit);

    // The second dialog opens with the colours kept from the first, and the state still holds them
    // afterwards.
    QCOMPARE(toolkit.colorDialogs().at(1).CustomColors, defined);
    QCOMPARE(state.CustomColors, defined);
}

void TestNameRule::colourLabelLooksPressedWhileHeld()
{
    ColorLabel label(QStringLiteral("This is How Your Text Will Appear."));
    label.resize(200, 20);
    int clicks = 0;
    connect(&label, &ui::ClickLabel::Click, &label, [&clicks] { ++clicks; });

    // At rest the label is transparent yet already holds the pressed back colour, so a press only
    // has to make it opaque.
    QVERIFY(!label.opaque());
    QCOMPARE(label.BackColor(), ColorLabel::PressedBackColor);
    // Any button press makes the label look pressed until release, but only the left button emits
    // Click.
    for (Qt::MouseButton button : {Qt::RightButton, Qt::LeftButton}) {
        QTest::mousePress(&label, button, {}, QPoint(5, 5));
        QVERIFY(label.opaque());
        QTest::mouseRelease(&label, button, {}, QPoint(5, 5));
        QVERIFY(!label.opaque());
    }
    // Only the left button clicks.
    QCOMPARE(clicks, 1);
}

void TestNameRule::centeredOver_data()
{
    QTest::addColumn<TwipsRect>("window");
    QTest::addColumn<TwipsRect>("over");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("top");

    QTest::newRow("wider than the window under it")
        << TwipsRect{0, 0, 8000, 1000} << TwipsRect{1000, 0, 4000, 1000} << -1000.0 << 0.0;
    QTest::newRow("About box over the main window")
        << TwipsRect{45, 45, 5190, 3015} << TwipsRect{1000, 500, 7980, 3795} << 2395.0 << 890.0;
    QTest::newRow("half twips kept")
        << TwipsRect{0, 0, 101, 11} << TwipsRect{0, 0, 200, 20} << 49.5 << 4.5;
    QTest::newRow("not kept on the screen")
        << TwipsRect{0, 0, 9000, 9000} << TwipsRect{0, 0, 3000, 3000} << -3000.0 << -3000.0;
}

void TestNameRule::centeredOver()
{
    QFETCH(TwipsRect, window);
    QFETCH(TwipsRect, over);
    QFETCH(double, left);
    QFETCH(double, top);

    const TwipsRect placed = ui::centeredOver(window, over);
    QCOMPARE(placed.Left, left);
    QCOMPARE(placed.Top, top);
    QCOMPARE(placed.Width, window.Width);
    QCOMPARE(placed.Height, window.Height);
}

void TestNameRule::centerOverMovesTheWindow()
{
    QWidget over;
    over.setGeometry(150, 90, 300, 200);
    // The widget is shown and exposed so that frameGeometry includes its real decorations.
    over.show();
    QVERIFY(QTest::qWaitForWindowExposed(&over));
    const QRect outer = over.frameGeometry();
    QWidget window;
    window.resize(100, 50);

    ui::CenterOver(window, over);

    // The frame of the shown window is assumed for the unshown one, whose outer size is its own
    // size plus that frame, and the division truncates. With no frame, the expected position would
    // be (250, 165).
    const QSize frame = outer.size() - over.size();
    QCOMPARE(window.pos(), QPoint(outer.x() + (outer.width() - (100 + frame.width())) / 2,
                                  outer.y() + (outer.height() - (50 + frame.height())) / 2));
}

void TestNameRule::borrowedFrame_data()
{
    QTest::addColumn<Qt::WindowFlags>("flags");
    QTest::addColumn<QSize>("borrowed");
    const QSize frame(10, 30);
    // borrowedFrame returns the given frame when the flags have a title bar, whether the system's
    // or one requested with WindowTitleHint, and an empty size otherwise.
    QTest::newRow("window with the system's title bar") << Qt::WindowFlags(Qt::Window) << frame;
    QTest::newRow("name window: own title bar")
        << (Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
            Qt::WindowCloseButtonHint)
        << frame;
    // The About box has no caption, so no frame: it is centred by its own size.
    QTest::newRow("About box: no title bar") << (Qt::Dialog | Qt::CustomizeWindowHint) << QSize();
}

void TestNameRule::borrowedFrame()
{
    QFETCH(Qt::WindowFlags, flags);
    QFETCH(QSize, borrowed);
    QCOMPARE(ui::borrowedFrame(flags, QSize(10, 30)), borrowed);
}

void TestNameRule::selectAllText()
{
    QLineEdit box(QStringLiteral("ann"));
    // The cursor sits inside the text to show that the selection still covers all of it from
    // position 0.
    box.setCursorPosition(1);
    ui::SelectAllText(box);
    QCOMPARE(box.selectedText(), QStringLiteral("ann"));
    QCOMPARE(box.selectionStart(), 0);
}

// QTEST_MAIN is used because these tests create widgets and use the clipboard.
QTEST_MAIN(TestNameRule)
#include "tst_namerule.moc"
