/*
 * Tests the Qt toolkit against real Qt widgets: colour-value conversions, the message box's look,
 * answers and parent, the colour dialog's round trip of current and custom colours, the clipboard,
 * URL opening and ending the program. Each modal dialog blocks inside the toolkit call, so a test
 * first arms whenOpen. Its timer fires from the dialog's nested event loop, copies what the dialog
 * shows into locals captured by reference, and then closes the dialog. After the call returns, the
 * test checks the found flag and those locals. Two tests run helper processes so that process-wide
 * effects, such as files written and the program's exit, are seen from outside.
 */
#include "qttoolkit.h"

#include "colorvalue.h"
#include "qtcolor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>

using namespace murmelo::platform;

// Needed so QTest::addColumn and QFETCH can hold MsgStyle values in the QVariant-based test data
// table.
Q_DECLARE_METATYPE(murmelo::platform::MsgStyle)

namespace {
// Runs `act` on the modal dialog of type T from inside its nested event loop, once it is open.
// Returns a flag that tells whether the dialog was found.
template<typename T> std::shared_ptr<bool> whenOpen(std::function<void(T *)> act, int delayMs = 0)
{
    // Shared with the timer lambda, so the flag stays valid even if the lambda runs after the
    // caller's frame is gone.
    auto found = std::make_shared<bool>(false);
    // The caller opens its dialog right after arming this, so the timer's first chance to run is
    // inside the dialog's own event loop; delayMs lets that loop handle other events first.
    QTimer::singleShot(delayMs, [found, act] {
        // qobject_cast yields null both when no modal widget is active and when the active one is
        // not a T.
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            *found = true;
            act(dialog);
        } else if (QWidget *other = QApplication::activeModalWidget()) {
            other->close(); // not the dialog expected: do not leave the test waiting
        }
    });
    // Stays false if the timer fired with no matching dialog, so every caller checks *found after
    // its blocking call.
    return found;
}
} // namespace

// Each private slot is one test function and each _data slot supplies its rows; all tests share
// one toolkit instance.
class TestQtToolkit : public QObject
{
    Q_OBJECT
public slots:
    // Looked up by the name "handleUrl" when openUrl registers this object with QDesktopServices,
    // so it must stay a slot with this signature.
    void handleUrl(const QUrl &url) { m_openedUrls.append(url); }

private slots:
    void colorConversion_data();
    void colorConversion();
    void msgBoxLooks_data();
    void msgBoxLooks();
    void msgBoxAnswers_data();
    void msgBoxAnswers();
    void msgBoxKeepsEventsRunning();
    void msgBoxOverTheActiveWindow();
    void msgBoxWhoseParentDiesWhileOpen();
    void chooseColor_data();
    void chooseColor();
    void colorPickerWritesNoFile();
    void clipboard();
    void openUrl();
    void endProgramStopsAtOnce();

private:
    QtToolkit m_toolkit;
    // Filled only while openUrl's http handler is registered.
    QList<QUrl> m_openedUrls;
};

// The rows fix the packing: red in bits 0–7, green in bits 8–15, blue in bits 16–23. For example,
// 0x123456 gives red 0x56, green 0x34 and blue 0x12.
void TestQtToolkit::colorConversion_data()
{
    QTest::addColumn<quint32>("value");
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("blue");

    QTest::newRow("red is the low byte") << 0xFFu << 255 << 0 << 0;
    QTest::newRow("green") << 0xFF00u << 0 << 255 << 0;
    QTest::newRow("blue is the third byte") << 0xFF0000u << 0 << 0 << 255;
    QTest::newRow("mixed") << 0x123456u << 0x56 << 0x34 << 0x12;
    QTest::newRow("black") << 0u << 0 << 0 << 0;
    QTest::newRow("white") << 0xFFFFFFu << 255 << 255 << 255;
}

void TestQtToolkit::colorConversion()
{
    QFETCH(quint32, value);
    QFETCH(int, red);
    QFETCH(int, green);
    QFETCH(int, blue);

    QCOMPARE(colorRed(value), red);
    QCOMPARE(colorGreen(value), green);
    QCOMPARE(colorBlue(value), blue);
    // Packing the three channels again must give back the exact 24-bit value.
    QCOMPARE(colorFromRgb(red, green, blue), value);
    QCOMPARE(toQColor(value), QColor(red, green, blue));
    QCOMPARE(toColorValue(QColor(red, green, blue)), value);
    // An extra top byte, 0xAB, must not reach the QColor.
    QCOMPARE(toQColor(value | 0xAB000000u), QColor(red, green, blue));
    // An alpha of 10 must not leak into the packed value, so toColorValue results stay within 24
    // bits.
    QCOMPARE(toColorValue(QColor(red, green, blue, 10)), value);
}

// Each row gives the arguments passed in and what the open box must show. A null title shows the
// program's title, "\r\n" is shown as "\n", and markup appears literally.
void TestQtToolkit::msgBoxLooks_data()
{
    QTest::addColumn<MsgStyle>("style");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shownTitle");
    QTest::addColumn<QString>("shownText");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::addColumn<QMessageBox::StandardButtons>("buttons");
    QTest::addColumn<QMessageBox::StandardButton>("defaultButton");

    // QString() is a null title, so the box falls back to the program's title.
    QTest::newRow("OK alone, program title")
        << MsgStyle::OkOnly << QString() << "Bind failed."
        << "Murmelo"
        << "Bind failed." << QMessageBox::NoIcon << QMessageBox::StandardButtons(QMessageBox::Ok)
        << QMessageBox::Ok;
    // The "\r\n" in the text must reach the box as a single "\n".
    QTest::newRow("information, own title, line break")
        << MsgStyle::Information << "Server"
        << "IP-Cache URL:\r\nhttp://h/p"
        << "Server"
        << "IP-Cache URL:\nhttp://h/p" << QMessageBox::Information
        << QMessageBox::StandardButtons(QMessageBox::Ok) << QMessageBox::Ok;
    // The markup stays as typed because msgBoxLooks also requires Qt::PlainText for every row.
    QTest::newRow("warning, markup shown as typed")
        << MsgStyle::Warning << "Error"
        << "<b>name</b> & co"
        << "Error"
        << "<b>name</b> & co" << QMessageBox::Warning
        << QMessageBox::StandardButtons(QMessageBox::Ok) << QMessageBox::Ok;
    // Only the question style has two buttons, and Yes must be its default.
    QTest::newRow("question, Yes the default")
        << MsgStyle::YesNoQuestion << "Logout"
        << "Trying to log out.\r\nTerminate now?"
        << "Logout"
        << "Trying to log out.\nTerminate now?" << QMessageBox::Question
        << (QMessageBox::Yes | QMessageBox::No) << QMessageBox::Yes;
}

void TestQtToolkit::msgBoxLooks()
{
    QFETCH(MsgStyle, style);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, shownTitle);
    QFETCH(QString, shownText);
    QFETCH(QMessageBox::Icon, icon);
    QFETCH(QMessageBox::StandardButtons, buttons);
    QFETCH(QMessageBox::StandardButton, defaultButton);

    QString seenTitle, seenText;
    Qt::TextFormat seenFormat = Qt::AutoText;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons seenButtons;
    QAbstractButton *seenDefault = nullptr;
    QAbstractButton *expectedDefault = nullptr;
    // The callback records what the box shows, then clicks its default button so that MsgBox
    // returns. The captured references stay valid because MsgBox blocks until the callback has
    // run.
    const auto found = whenOpen<QMessageBox>([&](QMessageBox *box) {
        seenTitle = box->windowTitle();
        seenText = box->text();
        seenFormat = box->textFormat();
        seenIcon = box->icon();
        seenButtons = box->standardButtons();
        seenDefault = box->defaultButton();
        // This maps the expected standard button to its widget, so the check below compares the
        // very button objects.
        expectedDefault = box->button(defaultButton);
        box->defaultButton()->click();
    });
    m_toolkit.MsgBox(text, style, title);

    QVERIFY(*found);
    QCOMPARE(seenTitle, shownTitle);
    QCOMPARE(seenText, shownText);
    // Plain text for every style means no text is ever rendered as rich text.
    QCOMPARE(seenFormat, Qt::PlainText);
    QCOMPARE(seenIcon, icon);
    QCOMPARE(seenButtons, buttons);
    // Checked first so that the comparison below cannot pass with two null pointers.
    QVERIFY(seenDefault);
    QCOMPARE(seenDefault, expectedDefault);
}

// Each way out of the box maps to a return code. Escape and the close box count as No on a
// question and as OK on a one-button box.
void TestQtToolkit::msgBoxAnswers_data()
{
    QTest::addColumn<MsgStyle>("style");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("expected");

    QTest::newRow("Yes") << MsgStyle::YesNoQuestion << "Yes" << int(vbYes);
    QTest::newRow("No") << MsgStyle::YesNoQuestion << "No" << int(vbNo);
    // Return activates the default button, which is Yes on a question.
    QTest::newRow("Enter presses Yes") << MsgStyle::YesNoQuestion << "Enter" << int(vbYes);
    QTest::newRow("Escape is No") << MsgStyle::YesNoQuestion << "Escape" << int(vbNo);
    QTest::newRow("close box is No") << MsgStyle::YesNoQuestion << "close" << int(vbNo);
    QTest::newRow("OK") << MsgStyle::Warning << "OK" << int(vbOK);
    QTest::newRow("Escape on OK box") << MsgStyle::Information << "Escape" << int(vbOK);
    QTest::newRow("close box on OK box") << MsgStyle::OkOnly << "close" << int(vbOK);
}

void TestQtToolkit::msgBoxAnswers()
{
    QFETCH(MsgStyle, style);
    QFETCH(QString, action);
    QFETCH(int, expected);

    // The action is captured by value. The else branch closes the box as the title-bar close
    // button would.
    const auto found = whenOpen<QMessageBox>([action](QMessageBox *box) {
        if (action == QLatin1String("Yes"))
            box->button(QMessageBox::Yes)->click();
        else if (action == QLatin1String("No"))
            box->button(QMessageBox::No)->click();
        else if (action == QLatin1String("OK"))
            box->button(QMessageBox::Ok)->click();
        else if (action == QLatin1String("Enter"))
            QTest::keyClick(box, Qt::Key_Return);
        else if (action == QLatin1String("Escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->close();
    });
    // Called without a title, which is not asserted here.
    const int answer = m_toolkit.MsgBox(QStringLiteral("Question?"), style);
    QVERIFY(*found);
    QCOMPARE(answer, expected);
}

// Checks that MsgBox runs a full event loop. A queued call and a 10 ms timer must both have run by
// the time the box is inspected, 100 ms after it opens.
void TestQtToolkit::msgBoxKeepsEventsRunning()
{
    bool queuedRan = false;
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(10);
    // A queued invocation runs only when an event loop takes control. Nothing runs one between
    // here and MsgBox, so only the box's loop can set queuedRan.
    QMetaObject::invokeMethod(
        this, [&queuedRan] { queuedRan = true; }, Qt::QueuedConnection);

    bool ranWhileOpen = false;
    const auto found = whenOpen<QMessageBox>(
        [&](QMessageBox *box) {
            // The 100 ms delay gives the 10 ms ticker several chances to fire before this check.
            ranWhileOpen = box->isVisible() && queuedRan && ticks > 0;
            box->button(QMessageBox::Ok)->click();
        },
        100);
    QCOMPARE(m_toolkit.MsgBox(QStringLiteral("Wait."), MsgStyle::OkOnly), int(vbOK));
    QVERIFY(*found);
    QVERIFY(ranWhileOpen);
}

// When no parent is passed, the box must be parented to the window that is active.
void TestQtToolkit::msgBoxOverTheActiveWindow()
{
    QWidget window;
    window.show();
    window.activateWindow();
    // Waits until the window really is active, so the toolkit has a window to parent the box to.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QWidget *parent = nullptr;
    const auto found = whenOpen<QMessageBox>([&parent](QMessageBox *box) {
        parent = box->parentWidget();
        box->close();
    });
    m_toolkit.MsgBox(QStringLiteral("Over the window."), MsgStyle::Information);
    QVERIFY(*found);
    QCOMPARE(parent, &window);
}

// The parent window is destroyed while the box is still open. MsgBox must still return, and it is
// expected to answer No, as when the box is closed.
void TestQtToolkit::msgBoxWhoseParentDiesWhileOpen()
{
    // Created on the heap so the callback can delete it. The QPointer turns null on deletion,
    // which the last check relies on.
    QPointer<QWidget> window = new QWidget;
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));

    // A handler that runs while the box waits may destroy the window the box belongs to.
    const auto found = whenOpen<QMessageBox>([&window](QMessageBox *) { delete window; });
    QCOMPARE(m_toolkit.MsgBox(QStringLiteral("Going."), MsgStyle::YesNoQuestion), int(vbNo));
    QVERIFY(*found);
    QVERIFY(!window);
}

using CustomColors = std::array<quint32, 16>;
// Lets the 16-slot custom colour array be a test data column.
Q_DECLARE_METATYPE(CustomColors)

void TestQtToolkit::chooseColor_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<quint32>("start");
    QTest::addColumn<CustomColors>("customs");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<quint32>("rgbResult");

    CustomColors grey;
    grey.fill(0x808080);
    CustomColors withRed = grey;
    // With red in the low byte, 0x0000FF in slot 5 is pure red, which makes this row differ from
    // the grey one.
    withRed[5] = 0x0000FF;

    // The rows run in order: the second must not see the custom colours the first one left in
    // Qt's process-wide slots.
    QTest::newRow("confirmed") << true << 0x123456u << withRed << true << 0xFF0000u;
    // The cancelled row expects the start colour, 0x00FF00, to be left in rgbResult.
    QTest::newRow("cancelled") << false << 0x00FF00u << grey << false << 0x00FF00u;
}

void TestQtToolkit::chooseColor()
{
    QFETCH(bool, accept);
    QFETCH(quint32, start);
    QFETCH(CustomColors, customs);
    QFETCH(bool, expected);
    QFETCH(quint32, rgbResult);

    QWidget owner;
    ColorDialogState state;
    state.flags = 3;
    state.hwndOwner = &owner;
    state.rgbResult = start;
    state.CustomColors = customs;

    QColor shownColor;
    CustomColors shownCustoms{};
    QWidget *shownParent = nullptr;
    // Starts true so that the check fails if the dialog is never inspected.
    bool native = true;
    const auto found = whenOpen<QColorDialog>([&](QColorDialog *dialog) {
        shownColor = dialog->currentColor();
        for (int i = 0; i < 16; ++i)
            shownCustoms[std::size_t(i)] = toColorValue(QColorDialog::customColor(i));
        shownParent = dialog->parentWidget();
        native = !dialog->testOption(QColorDialog::DontUseNativeDialog);
        // What a user does: pick a colour, keep another one as a custom colour.
        dialog->setCurrentColor(QColor(0, 0, 255));
        // Slot 3 is changed in both rows, and the checks at the end expect it copied back into
        // state.CustomColors even when the dialog is cancelled.
        QColorDialog::setCustomColor(3, QColor(0, 255, 0));
        if (accept)
            dialog->accept();
        else
            dialog->reject();
    });
    const bool result = m_toolkit.ChooseColor(state);

    QVERIFY(*found);
    QCOMPARE(shownColor, toQColor(start));
    QCOMPARE(shownCustoms, customs);
    QCOMPARE(shownParent, &owner);
    // The toolkit must have set DontUseNativeDialog, so it shows Qt's own dialog.
    QVERIFY(!native);
    QCOMPARE(result, expected);
    QCOMPARE(state.rgbResult, rgbResult);
    CustomColors after = customs;
    after[3] = 0x00FF00;
    QCOMPARE(state.CustomColors, after);
}

// A helper process opens the colour picker under the offscreen platform, with its configuration
// directory pointed at an empty temporary folder. Afterwards that folder may hold only the one
// expected file.
void TestQtToolkit::colorPickerWritesNoFile()
{
    QTemporaryDir config;
    QVERIFY(config.isValid());
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Redirects writes under the configuration home into the temporary folder, where they can be
    // listed.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    helper.setProcessEnvironment(env);
    helper.start(QStringLiteral(COLORSTORE_HELPER), QStringList());
    // Bounded at 60 s; on a timeout or a failed start, errorString goes into the failure message.
    QVERIFY2(helper.waitForFinished(60000), qPrintable(helper.errorString()));
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.exitCode(), 0);
    // Both pickers opened, and the custom colour stays for the run.
    QCOMPARE(QString::fromUtf8(helper.readAllStandardOutput()),
             QStringLiteral("opened 2, custom colour 2 kept as 008000\n"));

    QDir folder(config.path());
    const QStringList left =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QCOMPARE(left, QStringList({QStringLiteral("Wrenfold.ini")}));
}

void TestQtToolkit::clipboard()
{
    m_toolkit.ClipboardSetText(QStringLiteral("127.0.0.2"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("127.0.0.2"));
    m_toolkit.ClipboardClear();
    // After clearing, the system clipboard must read back as an empty string.
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());
}

// Checks that OpenUrl hands the URL to the desktop service exactly once.
void TestQtToolkit::openUrl()
{
    // The desktop's handler for http is replaced by this test's, so that no browser starts.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "handleUrl");
    // The comparison below runs with no event loop in between, so the handler must have been
    // called from within OpenUrl.
    m_toolkit.OpenUrl(QStringLiteral("http://murmelo.example.org/"));
    // Unregistered before the comparison, because a failing QCOMPARE returns early and would
    // otherwise leave the handler installed for later tests.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QCOMPARE(m_openedUrls, QList<QUrl>({QUrl(QStringLiteral("http://murmelo.example.org/"))}));
}

// Ending the program happens in a separate helper process, which must print "ending" and then exit
// normally with code 0.
void TestQtToolkit::endProgramStopsAtOnce()
{
    QProcess helper;
    helper.start(QStringLiteral(ENDPROGRAM_HELPER), QStringList());
    QVERIFY2(helper.waitForFinished(60000), qPrintable(helper.errorString()));
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(QString::fromUtf8(helper.readAllStandardOutput()), QStringLiteral("ending\n"));
    QCOMPARE(helper.exitCode(), 0);
}

// QTEST_MAIN creates a QApplication, which the widget, clipboard and dialog tests need.
QTEST_MAIN(TestQtToolkit)
#include "tst_qttoolkit.moc"
