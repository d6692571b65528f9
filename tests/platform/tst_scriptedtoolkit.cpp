/*
 * Tests the scripted toolkit that stands in for real dialogs, and the in-memory settings store.
 * Message boxes are answered from a FIFO queue, or by a default for their style when the queue is
 * empty. Colour dialogs are answered from their own queue, and every call is recorded, including
 * boxes opened inside an open box's callback. Each test builds its own toolkit or store, so no
 * queue or record carries over.
 */
#include "scriptedtoolkit.h"

#include <QTest>

using namespace murmelo::platform;

// Needed so MsgStyle can be stored in the QTest data table.
Q_DECLARE_METATYPE(murmelo::platform::MsgStyle)

class TestScriptedToolkit : public QObject
{
    Q_OBJECT
private slots:
    void unqueuedAnswers_data();
    void unqueuedAnswers();
    void queuedAnswersInOrderAndFromTheOpenBox();
    void colorAnswers();
    void memoryStoreRecordsWrites();
};

// With nothing queued, the three OK-style boxes answer OK and the question answers No.
void TestScriptedToolkit::unqueuedAnswers_data()
{
    QTest::addColumn<MsgStyle>("style");
    QTest::addColumn<int>("expected");
    QTest::newRow("OK alone") << MsgStyle::OkOnly << int(vbOK);
    QTest::newRow("information") << MsgStyle::Information << int(vbOK);
    QTest::newRow("warning") << MsgStyle::Warning << int(vbOK);
    QTest::newRow("question answers No") << MsgStyle::YesNoQuestion << int(vbNo);
}

void TestScriptedToolkit::unqueuedAnswers()
{
    QFETCH(MsgStyle, style);
    QFETCH(int, expected);
    ScriptedToolkit toolkit;
    QCOMPARE(toolkit.MsgBox(QStringLiteral("text"), style), expected);
    QCOMPARE(toolkit.msgBoxes().size(), 1);
    // The title is recorded as passed, which is null here, while shownTitle holds the default
    // title the box would show.
    QCOMPARE(toolkit.msgBoxes().first().title, QString());
    QCOMPARE(toolkit.msgBoxes().first().shownTitle, QStringLiteral("Murmelo"));
}

void TestScriptedToolkit::queuedAnswersInOrderAndFromTheOpenBox()
{
    ScriptedToolkit toolkit;
    // Answers are taken in the order queued: Yes for the first box, then No.
    toolkit.queueAnswer(vbYes);
    toolkit.queueAnswer(vbNo);
    QCOMPARE(toolkit.MsgBox(QStringLiteral("1"), MsgStyle::YesNoQuestion, "T"), int(vbYes));
    QCOMPARE(toolkit.MsgBox(QStringLiteral("2"), MsgStyle::YesNoQuestion), int(vbNo));
    QCOMPARE(toolkit.msgBoxes().at(0).shownTitle, QStringLiteral("T"));

    // A box opened while another is open is recorded in the order opened, and the callback may
    // decide the answer of the box it runs in.
    toolkit.setWhileMsgBoxOpen([&toolkit](const ScriptedToolkit::MsgBoxCall &call) {
        if (call.text == QLatin1String("outer")) {
            toolkit.MsgBox(QStringLiteral("inner"), MsgStyle::Warning, QStringLiteral("Error"));
            toolkit.queueAnswer(vbYes);
        }
    });
    QCOMPARE(toolkit.MsgBox(QStringLiteral("outer"), MsgStyle::YesNoQuestion), int(vbYes));
    QCOMPARE(toolkit.msgBoxes().size(), 4);
    QCOMPARE(toolkit.msgBoxes().at(3).text, QStringLiteral("inner"));
    QCOMPARE(toolkit.msgBoxes().at(3).style, MsgStyle::Warning);
    QCOMPARE(toolkit.queuedAnswers(), 0);
}

void TestScriptedToolkit::colorAnswers()
{
    ScriptedToolkit toolkit;
    ColorDialogState state;
    state.rgbResult = 0x123456;
    state.CustomColors.fill(0x808080);

    std::array<quint32, 16> customs;
    customs.fill(0x808080);
    customs[0] = 0xFF;
    // A cancelled answer still writes its custom colours back to the state, while rgbResult keeps
    // 0x123456.
    toolkit.queueColorAnswer({false, 0, customs});
    toolkit.queueColor(0xFF0000);

    QVERIFY(!toolkit.ChooseColor(state));
    QCOMPARE(state.rgbResult, 0x123456u);
    QCOMPARE(state.CustomColors, customs);
    QVERIFY(toolkit.ChooseColor(state));
    QCOMPARE(state.rgbResult, 0xFF0000u);
    // With nothing queued the dialog is cancelled, so a colour loop in the program ends.
    QVERIFY(!toolkit.ChooseColor(state));
    QCOMPARE(state.rgbResult, 0xFF0000u);
    QCOMPARE(toolkit.colorDialogs().size(), 3);
    // Each record is the state as it was passed in, so the second dialog saw the colour and custom
    // colours the first one left.
    QCOMPARE(toolkit.colorDialogs().at(1).rgbResult, 0x123456u);
    QCOMPARE(toolkit.colorDialogs().at(1).CustomColors, customs);
}

void TestScriptedToolkit::memoryStoreRecordsWrites()
{
    // Values placed with set() are not logged, so the write log below stays empty until
    // writeIntSetting.
    MemorySettingsStore store;
    store.set(settings::IPIndex, QStringLiteral("3"));
    // The stored string "3" is read as 3, which lies within the range -1 to 32767.
    QCOMPARE(readIntSetting(store, settings::IPIndex, 0, -1, 32767), 3);
    QCOMPARE(readColorSetting(store, settings::NameCol, 0), 0u);
    QVERIFY(store.writes().isEmpty());

    writeIntSetting(store, settings::NameCol, 255);
    QCOMPARE(store.value(settings::NameCol), std::optional<QString>(QStringLiteral("255")));
    QCOMPARE(store.value(settings::TextCol), std::nullopt);
    // Looking up the same key under another section finds nothing, so values are kept per section.
    QCOMPARE(store.value(settings::NameCol, QStringLiteral("Other")), std::nullopt);
    QCOMPARE(store.writes().size(), 1);
    QCOMPARE(store.writes().first().key, settings::NameCol);
    QCOMPARE(store.writes().first().section, settings::Section);
}

QTEST_MAIN(TestScriptedToolkit)
#include "tst_scriptedtoolkit.moc"
