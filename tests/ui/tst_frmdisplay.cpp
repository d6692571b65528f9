/*
 * Tests the text viewer frmDisplay and its static Msg, which opens a modal viewer and returns only
 * once it has closed. Because Msg blocks, each test first queues a zero-delay timer, which fires
 * inside the viewer's modal loop. The timer reads what the viewer shows and closes it. The tests
 * check that long text is cut to its last 65530 characters, that the viewer is deleted after each
 * Msg, that Escape does not close it, and its fixed layout and window flags.
 */
#include "frmdisplay.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

using murmelo::ui::frmDisplay;

namespace {

// What an open viewer showed, read while it is open.
struct Seen
{
    QString caption;
    QString text;
    // A guarded pointer, so the caller can tell that the viewer was deleted once Msg returned.
    QPointer<frmDisplay> viewer;
    bool shown = false;
};

// Runs Msg, and once the viewer is open records it and closes it by Ok or by its close box.
Seen showAndClose(const QString &text, const QString &caption, bool byOk)
{
    Seen seen;
    // A zero-delay timer runs once the modal loop inside Msg starts. seen is captured by
    // reference; it lives until Msg returns, because Msg blocks until the viewer closes.
    QTimer::singleShot(0, [&seen, byOk] {
        auto *viewer = qobject_cast<frmDisplay *>(QApplication::activeModalWidget());
        if (!viewer) {
            // Not the modal one: close whatever viewer there is so that Msg cannot hang.
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *other = qobject_cast<frmDisplay *>(widget))
                    other->close();
            }
            return;
        }
        seen.viewer = viewer;
        seen.shown = true;
        seen.caption = viewer->windowTitle();
        seen.text = viewer->txtStatus()->toPlainText();
        if (byOk)
            viewer->cmdOK()->click();
        else
            viewer->close();
    });
    // Returns only after the timer has closed the viewer.
    frmDisplay::Msg(text, caption);
    return seen;
}

} // namespace

class TestFrmDisplay : public QObject
{
    Q_OBJECT

private slots:
    void showsTheEndOfTheText_data();
    void showsTheEndOfTheText();
    void closesAndIsDiscarded_data();
    void closesAndIsDiscarded();
    void escapeDoesNotClose();
    void layout();
};

void TestFrmDisplay::showsTheEndOfTheText_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("firstShown"); // 0-based index of the first character shown

    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("short") << 100 << 0;
    // 65530 characters is the limit; longer text keeps only its end. For 70000 that is 70000 -
    // 65530 = 4470, the 0-based index of the first character shown.
    QTest::newRow("exactly the limit") << 65530 << 0;
    // One character over drops exactly the first character.
    QTest::newRow("one over") << 65531 << 1;
    QTest::newRow("70,000 shows 4,471 to 70,000") << 70000 << 4470;
}

void TestFrmDisplay::showsTheEndOfTheText()
{
    QFETCH(int, length);
    QFETCH(int, firstShown);

    // Every character tells its own position, so a shifted cut shows.
    QString text;
    for (int i = 0; i < length; ++i)
        text += QChar(u'A' + (i * 7) % 26);
    const Seen seen = showAndClose(text, QStringLiteral("Raw RTF"), true);
    QVERIFY(seen.shown);
    QCOMPARE(seen.caption, QStringLiteral("Raw RTF"));
    QCOMPARE(seen.text.size(), length - firstShown);
    QVERIFY(seen.text == QStringView(text).mid(firstShown));
}

void TestFrmDisplay::closesAndIsDiscarded_data()
{
    QTest::addColumn<bool>("byOk");
    QTest::newRow("Ok") << true;
    QTest::newRow("close box") << false;
}

void TestFrmDisplay::closesAndIsDiscarded()
{
    QFETCH(bool, byOk);
    const Seen first = showAndClose(QStringLiteral("one"), QStringLiteral("First"), byOk);
    QVERIFY(first.shown);
    QCOMPARE(first.text, QStringLiteral("one"));
    QVERIFY(first.viewer.isNull()); // Msg returned, and the viewer is gone with it
    // A second call opens a fresh viewer with its own caption and text.
    const Seen second = showAndClose(QStringLiteral("two"), QStringLiteral("Second"), byOk);
    QVERIFY(second.shown);
    QCOMPARE(second.caption, QStringLiteral("Second"));
    QCOMPARE(second.text, QStringLiteral("two"));
}

void TestFrmDisplay::escapeDoesNotClose()
{
    bool openAfterEscape = false;
    QTimer::singleShot(0, [&openAfterEscape] {
        auto *viewer = qobject_cast<frmDisplay *>(QApplication::activeModalWidget());
        if (!viewer)
            return;
        // Escape to the window and to the text box that has the focus, as a user presses it.
        QTest::keyClick(viewer, Qt::Key_Escape);
        QTest::keyClick(viewer->txtStatus(), Qt::Key_Escape);
        // Read before Ok closes the viewer.
        openAfterEscape = viewer->isVisible();
        viewer->cmdOK()->click();
    });
    // Closes any viewer after five seconds, so that Msg returns even if the first timer found no
    // modal viewer.
    QTimer::singleShot(5000, [] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *viewer = qobject_cast<frmDisplay *>(widget))
                viewer->close();
        }
    });
    frmDisplay::Msg(QStringLiteral("text"), QStringLiteral("Raw RTF"));
    QVERIFY(openAfterEscape);
}

void TestFrmDisplay::layout()
{
    frmDisplay viewer;
    QCOMPARE(viewer.objectName(), QStringLiteral("frmDisplay"));
    QCOMPARE(viewer.windowTitle(), QStringLiteral("Murmelo"));
    QCOMPARE(viewer.txtStatus()->objectName(), QStringLiteral("txtStatus"));
    QCOMPARE(viewer.cmdOK()->objectName(), QStringLiteral("cmdOK"));
    QCOMPARE(viewer.cmdOK()->text(), QStringLiteral("Ok"));
    QVERIFY(viewer.cmdOK()->isDefault());
    QVERIFY(viewer.txtStatus()->isReadOnly());
    QVERIFY(viewer.txtStatus()->textInteractionFlags() & Qt::TextSelectableByMouse);
    QCOMPARE(viewer.txtStatus()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // Equal minimum and maximum sizes fix the window's size.
    QCOMPARE(viewer.minimumSize(), viewer.maximumSize());
    QCOMPARE(viewer.size(), QSize(410, 246));
    QCOMPARE(viewer.txtStatus()->geometry(), QRect(4, 5, 401, 209));
    QCOMPARE(viewer.cmdOK()->geometry(), QRect(4, 218, 401, 25));
    QVERIFY(viewer.rect().contains(viewer.cmdOK()->geometry()));

    const Qt::WindowFlags flags = viewer.windowFlags();
    // A tool window with a close button but no minimise or maximise buttons.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
}

QTEST_MAIN(TestFrmDisplay)
#include "tst_frmdisplay.moc"
