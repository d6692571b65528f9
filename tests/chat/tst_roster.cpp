/*
 * Tests the roster table on its own: lookups by exact address, adding, updating and removing
 * entries, sorting by name, checking for a taken name, and reconciling with a cache list. Shown
 * reads the table back from index 0 through upperIndex(), so each check sees the order the table
 * really holds.
 */
#include "roster.h"

#include <QTest>

using namespace murmelo;
using chat::NoReplyName;
using chat::Roster;

namespace {
// Reads IPs or names from index 0 through upperIndex(), which is -1 when the roster is empty.
struct Shown
{
    Roster roster;
    QStringList ips() const
    {
        QStringList out;
        for (int i = 0; i <= roster.upperIndex(); ++i)
            out << roster.Nodes(i).IP;
        return out;
    }
    QStringList names() const
    {
        QStringList out;
        for (int i = 0; i <= roster.upperIndex(); ++i)
            out << roster.Nodes(i).Name;
        return out;
    }
};
} // namespace

class tst_Roster : public QObject
{
    Q_OBJECT
private slots:
    void emptyRoster();
    void addOrUpdate();
    void removeNode_data();
    void removeNode();
    void sortOrder_data();
    void sortOrder();
    void nameTaken_data();
    void nameTaken();
    void reconcile_data();
    void reconcile();
    void fullRosterAddsNoMore();
};

void tst_Roster::emptyRoster()
{
    Shown s;
    QCOMPARE(s.roster.upperIndex(), -1);
    QCOMPARE(s.roster.FindNode(QStringLiteral("10.0.0.1")), -1);
    QVERIFY(!s.roster.NameTaken(QStringLiteral("ann"), QString()));
    // The blank element -1 reads as empty fields.
    QCOMPARE(s.roster.Nodes(-1).IP, QString());
    QCOMPARE(s.roster.Nodes(-1).Name, QString());
    QCOMPARE(s.roster.Nodes(-1).Alive, qint16(0));
    s.roster.SortNodes();
    QCOMPARE(s.roster.records().size(), 0);
}

void tst_Roster::addOrUpdate()
{
    Roster r;
    QVERIFY(r.AddOrUpdateNode(QStringLiteral("10.0.0.1"), NoReplyName));
    QCOMPARE(r.Nodes(0).Name, NoReplyName);
    // A newly added entry has Alive set to -1.
    QCOMPARE(r.Nodes(0).Alive, qint16(-1));
    r.AddOrUpdateNode(QStringLiteral("10.0.0.1"), QStringLiteral("ann"));
    QCOMPARE(r.Nodes(0).Name, QStringLiteral("ann"));
    // "<No Reply>" never overwrites a known name.
    r.AddOrUpdateNode(QStringLiteral("10.0.0.1"), NoReplyName);
    QCOMPARE(r.Nodes(0).Name, QStringLiteral("ann"));
    r.AddOrUpdateNode(QStringLiteral("10.0.0.2"), QStringLiteral("bob"));
    QCOMPARE(r.upperIndex(), 1);
    QCOMPARE(r.FindNode(QStringLiteral("10.0.0.2")), 1);
    // Addresses are compared exactly.
    QCOMPARE(r.FindNode(QStringLiteral("10.0.0.02")), -1);
}

void tst_Roster::removeNode_data()
{
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QStringList>("after");
    const QStringList three = {"a", "b", "c"};
    // Removal moves the last entry into the freed slot instead of shifting the others, so removing
    // "a" from a, b, c leaves c, b.
    QTest::newRow("first: last moves into its slot") << "a" << QStringList{"c", "b"};
    QTest::newRow("middle") << "b" << QStringList{"a", "c"};
    QTest::newRow("last: table shortened") << "c" << QStringList{"a", "b"};
    QTest::newRow("unknown: nothing changes") << "z" << three;
}

void tst_Roster::removeNode()
{
    QFETCH(QString, removed);
    QFETCH(QStringList, after);
    Shown s;
    // Each name is its address upper-cased, which lets the check below prove that every entry kept
    // its own name after the move.
    for (const QString ip : {"a", "b", "c"})
        s.roster.AddOrUpdateNode(ip, ip.toUpper());
    s.roster.RemoveNode(removed);
    QCOMPARE(s.ips(), after);
    for (int i = 0; i <= s.roster.upperIndex(); ++i)
        QCOMPARE(s.roster.Nodes(i).Name, s.roster.Nodes(i).IP.toUpper());
}

void tst_Roster::sortOrder_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("sorted");
    // The rows pin ordering by upper-cased character code. '_' (0x5F) comes after 'Z' (0x5A), and
    // '<' (0x3C) falls between '9' and 'A'. Comparing lower-cased text instead would put "a_b"
    // before "aab".
    QTest::newRow("case-insensitive")
        << QStringList{"Cy", "bo", "Al", "Di"} << QStringList{"Al", "bo", "Cy", "Di"};
    // Names that are equal apart from case keep the order they were added in.
    QTest::newRow("equal keys keep their order") << QStringList{"alice", "Bob", "ALICE", "aLiCe"}
                                                 << QStringList{"alice", "ALICE", "aLiCe", "Bob"};
    QTest::newRow("no reply after digits, before letters")
        << QStringList{"zed", "<No Reply>", "9lives", "Amy"}
        << QStringList{"9lives", "<No Reply>", "Amy", "zed"};
    QTest::newRow("prefix first") << QStringList{"anna", "ann", "an"}
                                  << QStringList{"an", "ann", "anna"};
    QTest::newRow("underscore after letters")
        << QStringList{"a_b", "aab", "AZB"} << QStringList{"aab", "AZB", "a_b"};
    QTest::newRow("one peer") << QStringList{"solo"} << QStringList{"solo"};
}

void tst_Roster::sortOrder()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, sorted);
    Shown s;
    for (int i = 0; i < names.size(); ++i)
        s.roster.AddOrUpdateNode(QStringLiteral("10.0.0.%1").arg(i + 1), names.at(i));
    s.roster.SortNodes();
    QCOMPARE(s.names(), sorted);
    // Each entry keeps its own address through the sort.
    for (int i = 0; i < sorted.size(); ++i)
        QCOMPARE(s.roster.Nodes(i).IP,
                 QStringLiteral("10.0.0.%1").arg(names.indexOf(sorted.at(i)) + 1));
}

void tst_Roster::nameTaken_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("localIP");
    QTest::addColumn<bool>("taken");
    QTest::newRow("another address") << "Bob"
                                     << "10.0.0.1" << true;
    QTest::newRow("only the own entry") << "Bob"
                                        << "10.0.0.2" << false;
    QTest::newRow("case differs") << "bob"
                                  << "10.0.0.1" << false;
    QTest::newRow("unknown") << "Eve"
                             << "10.0.0.1" << false;
    QTest::newRow("own entry and another") << "Al"
                                           << "10.0.0.3" << true;
}

void tst_Roster::nameTaken()
{
    QFETCH(QString, name);
    QFETCH(QString, localIP);
    QFETCH(bool, taken);
    Roster r;
    r.AddOrUpdateNode(QStringLiteral("10.0.0.2"), QStringLiteral("Bob"));
    r.AddOrUpdateNode(QStringLiteral("10.0.0.3"), QStringLiteral("Al"));
    r.AddOrUpdateNode(QStringLiteral("10.0.0.4"), QStringLiteral("Al"));
    QCOMPARE(r.NameTaken(name, localIP), taken);
}

// Each address in the list is closed by '|'. Listed entries are kept or added, unlisted ones are
// removed, and the result is sorted by name with every entry's Alive set to -1.
void tst_Roster::reconcile_data()
{
    // Before: 10.0.0.1 ann, 10.0.0.2 bob, 10.0.0.3 cy.
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("ips"); // after, in name order
    QTest::addColumn<QStringList>("names");
    QTest::newRow("empty text removes everyone") << "" << QStringList{} << QStringList{};
    QTest::newRow("known keep names, new ones no reply")
        << "10.0.0.3|10.0.0.9|10.0.0.1|" << QStringList{"10.0.0.9", "10.0.0.1", "10.0.0.3"}
        << QStringList{"<No Reply>", "ann", "cy"};
    QTest::newRow("address without closing bar ignored")
        << "10.0.0.2|10.0.0.1" << QStringList{"10.0.0.2"} << QStringList{"bob"};
    QTest::newRow("listed twice gives one entry")
        << "10.0.0.2|10.0.0.2|" << QStringList{"10.0.0.2"} << QStringList{"bob"};
    QTest::newRow("empty segments skipped")
        << "|10.0.0.1||10.0.0.3|" << QStringList{"10.0.0.1", "10.0.0.3"}
        << QStringList{"ann", "cy"};
    QTest::newRow("unlisted removed from the middle")
        << "10.0.0.1|10.0.0.3|" << QStringList{"10.0.0.1", "10.0.0.3"} << QStringList{"ann", "cy"};
}

void tst_Roster::reconcile()
{
    QFETCH(QString, list);
    QFETCH(QStringList, ips);
    QFETCH(QStringList, names);
    Shown s;
    s.roster.AddOrUpdateNode(QStringLiteral("10.0.0.1"), QStringLiteral("ann"));
    s.roster.AddOrUpdateNode(QStringLiteral("10.0.0.2"), QStringLiteral("bob"));
    s.roster.AddOrUpdateNode(QStringLiteral("10.0.0.3"), QStringLiteral("cy"));
    s.roster.SortNodes();
    s.roster.ReconcileWithCache(list);
    QCOMPARE(s.ips(), ips);
    QCOMPARE(s.names(), names);
    for (int i = 0; i <= s.roster.upperIndex(); ++i)
        QCOMPARE(s.roster.Nodes(i).Alive, qint16(-1));
}

void tst_Roster::fullRosterAddsNoMore()
{
    Roster r;
    QString list;
    for (int i = 0; i < Roster::MaxNodes + 5; ++i)
        list += QStringLiteral("10.%1.%2.%3|").arg(i >> 16).arg((i >> 8) & 255).arg(i & 255);
    r.ReconcileWithCache(list);
    QCOMPARE(r.upperIndex(), Roster::MaxNodes - 1);
    // In a full table a new address is refused and false comes back, while an address already
    // listed (i=0) is still updated and true comes back.
    QVERIFY(!r.AddOrUpdateNode(QStringLiteral("192.168.0.1"), QStringLiteral("late")));
    QVERIFY(r.AddOrUpdateNode(QStringLiteral("10.0.0.0"), QStringLiteral("known")));
    QCOMPARE(r.upperIndex(), Roster::MaxNodes - 1);
}

QTEST_GUILESS_MAIN(tst_Roster)
#include "tst_roster.moc"
