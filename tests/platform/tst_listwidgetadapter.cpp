/*
 * Tests the two ListControl adapters, one over a QListWidget and one over a QComboBox, through the
 * interface the program uses. Fixture builds either kind with items "a", "b" and "c". Each test
 * then compares what the adapter reports with what the widget itself shows, and counts Click
 * signals. setListIndex emits Click exactly once, even for an unchanged index. RemoveItem and
 * setItems never emit Click, and real mouse and key input emits it once per action.
 */
#include "listwidgetadapter.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace murmelo::platform;

namespace {
// A list box or a drop-down list with its adapter, filled with "a", "b", "c".
struct Fixture
{
    // Sets exactly one of list and combo; shownIndex and the tests tell the kind apart by which
    // pointer is non-null.
    explicit Fixture(const QString &kind)
    {
        if (kind == QLatin1String("list")) {
            list = std::make_unique<QListWidget>();
            control = new ListWidgetAdapter(list.get());
        } else {
            combo = std::make_unique<QComboBox>();
            control = new ComboBoxAdapter(combo.get());
        }
        for (const char *item : {"a", "b", "c"})
            control->AddItem(QString::fromLatin1(item));
    }
    // Reads the items back through the adapter, so ListCount and List are checked together.
    QStringList items() const
    {
        QStringList result;
        for (int i = 0; i < control->ListCount(); ++i)
            result.append(control->List(i));
        return result;
    }
    // What the widget itself shows as selected, -1 for nothing.
    int shownIndex() const
    {
        if (combo)
            return combo->currentIndex();
        // In a list box the current item and the selected item can differ, so the shown index
        // comes from the selection and not from currentRow.
        const QList<QListWidgetItem *> selected = list->selectedItems();
        return selected.isEmpty() ? -1 : list->row(selected.first());
    }

    std::unique_ptr<QListWidget> list;
    std::unique_ptr<QComboBox> combo;
    ListControl *control = nullptr; // a child of the widget
};

// Adds only the column; each _data slot adds its own rows.
void addKinds()
{
    QTest::addColumn<QString>("kind");
}
} // namespace

class TestListWidgetAdapter : public QObject
{
    Q_OBJECT
private slots:
    void addingSelectsNothing_data();
    void addingSelectsNothing();
    void writingListIndexSelectsAndClicksOnce_data();
    void writingListIndexSelectsAndClicksOnce();
    void removeItemShiftsTheSelection_data();
    void removeItemShiftsTheSelection();
    void clearedAndRefilledListSelectsNothing_data();
    void clearedAndRefilledListSelectsNothing();
    void userChoiceInListBoxClicksOnce();
    void userChoiceInDropDownClicksOnce();
    void dropDownText();
    void setItemsReplacesAllAndSelectsNothing_data();
    void setItemsReplacesAllAndSelectsNothing();
};

void TestListWidgetAdapter::addingSelectsNothing_data()
{
    addKinds();
    QTest::newRow("list box") << "list";
    QTest::newRow("drop-down") << "combo";
}

void TestListWidgetAdapter::addingSelectsNothing()
{
    QFETCH(QString, kind);
    Fixture f(kind);
    QWidget *widget = f.list ? static_cast<QWidget *>(f.list.get()) : f.combo.get();
    // Showing and focusing a list box makes an item current in Qt, but selects none.
    widget->show();
    widget->setFocus();
    QVERIFY(QTest::qWaitForWindowExposed(widget));

    QCOMPARE(f.items(), QStringList({"a", "b", "c"}));
    // Nothing is selected after adding, even once the list box is shown and focused.
    QCOMPARE(f.control->ListIndex(), -1);
    QCOMPARE(f.shownIndex(), -1);
    // An index of -1, or 3 (past the last of three items), gives an empty string rather than
    // failing.
    QCOMPARE(f.control->List(-1), QString());
    QCOMPARE(f.control->List(3), QString());
}

void TestListWidgetAdapter::writingListIndexSelectsAndClicksOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("expected");

    for (const char *kind : {"list", "combo"}) {
        const QString k = QString::fromLatin1(kind);
        QTest::addRow("%s: first selection", kind) << k << -1 << 0 << 0;
        QTest::addRow("%s: last item", kind) << k << 0 << 2 << 2;
        // Writing the index already selected still emits one Click.
        QTest::addRow("%s: unchanged index", kind) << k << 1 << 1 << 1;
        QTest::addRow("%s: -1 clears", kind) << k << 1 << -1 << -1;
        // 3 is past the last index 2, so it clears the selection just as -1 does.
        QTest::addRow("%s: past the end clears", kind) << k << 1 << 3 << -1;
    }
}

void TestListWidgetAdapter::writingListIndexSelectsAndClicksOnce()
{
    QFETCH(QString, kind);
    QFETCH(int, before);
    QFETCH(int, written);
    QFETCH(int, expected);

    Fixture f(kind);
    f.control->setListIndex(before);
    int indexInClick = -2;
    int clicks = 0;
    connect(f.control, &ListControl::Click, this, [&] {
        ++clicks;
        // Reading ListIndex inside the handler checks that the new index is in place before Click
        // is emitted.
        indexInClick = f.control->ListIndex();
    });

    f.control->setListIndex(written);
    QCOMPARE(clicks, 1);
    QCOMPARE(indexInClick, expected);
    QCOMPARE(f.control->ListIndex(), expected);
    QCOMPARE(f.shownIndex(), expected);
}

void TestListWidgetAdapter::removeItemShiftsTheSelection_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QStringList>("items");

    for (const char *kind : {"list", "combo"}) {
        const QString k = QString::fromLatin1(kind);
        // Removing the selected item clears the selection instead of moving it to a neighbour.
        QTest::addRow("%s: selected item removed", kind)
            << k << 1 << 1 << -1 << QStringList{"a", "c"};
        QTest::addRow("%s: last selected removed", kind)
            << k << 2 << 2 << -1 << QStringList{"a", "b"};
        // Removing an item above the selection shifts it up by one: "c" was at 2, and after "a"
        // goes it is at 1.
        QTest::addRow("%s: item above removed", kind) << k << 2 << 0 << 1 << QStringList{"b", "c"};
        QTest::addRow("%s: item below removed", kind) << k << 0 << 1 << 0 << QStringList{"a", "c"};
        QTest::addRow("%s: nothing selected", kind) << k << -1 << 0 << -1 << QStringList{"b", "c"};
        // Removing index 3 of three items changes nothing.
        QTest::addRow("%s: index out of range", kind)
            << k << 1 << 3 << 1 << QStringList{"a", "b", "c"};
    }
}

void TestListWidgetAdapter::removeItemShiftsTheSelection()
{
    QFETCH(QString, kind);
    QFETCH(int, selected);
    QFETCH(int, removed);
    QFETCH(int, expected);
    QFETCH(QStringList, items);

    Fixture f(kind);
    f.control->setListIndex(selected);
    QSignalSpy clicks(f.control, &ListControl::Click);

    f.control->RemoveItem(removed);
    QCOMPARE(f.items(), items);
    QCOMPARE(f.control->ListIndex(), expected);
    QCOMPARE(f.shownIndex(), expected);
    // No removal emits Click, whatever happens to the selection.
    QCOMPARE(clicks.count(), 0);
}

void TestListWidgetAdapter::clearedAndRefilledListSelectsNothing_data()
{
    addKinds();
    QTest::newRow("list box") << "list";
    QTest::newRow("drop-down") << "combo";
}

void TestListWidgetAdapter::clearedAndRefilledListSelectsNothing()
{
    QFETCH(QString, kind);
    Fixture f(kind);
    f.control->setListIndex(1);
    QSignalSpy clicks(f.control, &ListControl::Click);

    // How the program empties a list: item 0 removed as many times as there were items.
    for (int n = f.control->ListCount(); n > 0; --n)
        f.control->RemoveItem(0);
    f.control->AddItem(QStringLiteral("x"));
    f.control->AddItem(QStringLiteral("y"));

    QCOMPARE(f.items(), QStringList({"x", "y"}));
    // Items added after emptying the list do not bring back the old selection.
    QCOMPARE(f.control->ListIndex(), -1);
    QCOMPARE(clicks.count(), 0);
}

void TestListWidgetAdapter::userChoiceInListBoxClicksOnce()
{
    Fixture f(QStringLiteral("list"));
    f.list->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.list.get()));
    QList<int> indexInClick;
    // Records ListIndex at each Click, so the list shows both the count and the index seen inside
    // each handler.
    connect(f.control, &ListControl::Click, this,
            [&] { indexInClick.append(f.control->ListIndex()); });
    const auto centreOf = [&](int row) {
        return f.list->visualItemRect(f.list->item(row)).center();
    };

    QTest::mouseClick(f.list->viewport(), Qt::LeftButton, {}, centreOf(1));
    QCOMPARE(indexInClick, QList<int>({1}));
    // A click on the item already selected is a click all the same.
    QTest::mouseClick(f.list->viewport(), Qt::LeftButton, {}, centreOf(1));
    QCOMPARE(indexInClick, QList<int>({1, 1}));
    // Key_Down moves the selection from 1 to 2 and emits one Click.
    QTest::keyClick(f.list.get(), Qt::Key_Down);
    QCOMPARE(indexInClick, QList<int>({1, 1, 2}));
    QTest::mouseClick(f.list->viewport(), Qt::LeftButton, {}, centreOf(0));
    QCOMPARE(indexInClick, QList<int>({1, 1, 2, 0}));
}

void TestListWidgetAdapter::userChoiceInDropDownClicksOnce()
{
    Fixture f(QStringLiteral("combo"));
    f.control->setListIndex(0);
    f.combo->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.combo.get()));
    QSignalSpy clicks(f.control, &ListControl::Click);

    // In a closed drop-down, Key_Down moves from item 0 to item 1 and emits one Click.
    QTest::keyClick(f.combo.get(), Qt::Key_Down);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(f.control->ListIndex(), 1);
}

void TestListWidgetAdapter::dropDownText()
{
    QComboBox combo;
    auto *adapter = new ComboBoxAdapter(&combo);
    // The combo box stays non-editable, so Text comes only from the selected item.
    QVERIFY(!combo.isEditable());
    QCOMPARE(adapter->Text(), QString());
    adapter->AddItem(QStringLiteral("192.168.1.5"));
    adapter->AddItem(QStringLiteral("127.0.0.2"));
    // Adding items selects nothing, so Text stays empty.
    QCOMPARE(adapter->Text(), QString());
    adapter->setListIndex(1);
    QCOMPARE(adapter->Text(), QStringLiteral("127.0.0.2"));
    adapter->setListIndex(5);
    // Index 5 is past the end, which clears the selection and empties Text.
    QCOMPARE(adapter->Text(), QString());
}

void TestListWidgetAdapter::setItemsReplacesAllAndSelectsNothing_data()
{
    QTest::addColumn<QStringList>("items");
    // The same number of items with one renamed still clears the selection.
    QTest::newRow("as many, one renamed") << QStringList{"a", "x", "c"};
    QTest::newRow("fewer") << QStringList{"b"};
    QTest::newRow("more") << QStringList{"a", "b", "c", "d"};
    QTest::newRow("none") << QStringList{};
}

void TestListWidgetAdapter::setItemsReplacesAllAndSelectsNothing()
{
    QFETCH(QStringList, items);
    Fixture f(QStringLiteral("list"));
    // setItems exists only on ListWidgetAdapter, so the list fixture's control is cast down to it.
    auto *adapter = static_cast<ListWidgetAdapter *>(f.control);
    adapter->setListIndex(1);
    QSignalSpy clicks(f.control, &ListControl::Click);
    adapter->setItems(items);
    QCOMPARE(f.items(), items);
    QCOMPARE(f.control->ListIndex(), -1);
    QCOMPARE(f.shownIndex(), -1);
    QCOMPARE(clicks.count(), 0);
}

QTEST_MAIN(TestListWidgetAdapter)
#include "tst_listwidgetadapter.moc"
