// The client's behaviour end to end over an in-memory datagram wire and a scripted cache.
#include "chatclient.h"
#include "markup.h"
#include "memorywire.h"
#include "testpeer.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

using namespace murmelo;
using testing::MemoryWire;
using testing::TestPeer;
using testing::WireEndpoint;

namespace {
QString wire(QString s)
{
    return s.replace(QLatin1Char('|'), QChar(0x0001)).replace(QLatin1Char('^'), QChar(0x0002));
}

// Runs thirty passes of the event loop. A delivery on the memory wire can set off further
// datagrams, such as a join and then its acknowledgement. Repeated passes let that whole chain be
// handled before the test looks at the result.
void settle()
{
    for (int i = 0; i < 30; ++i)
        QCoreApplication::processEvents();
}

// Each peer gets its own endpoint on the shared MemoryWire, so every peer made from the same wire
// can reach the others by address. Both colours default to 0.
std::unique_ptr<TestPeer> makePeer(MemoryWire &net, const QString &ip, const QString &name,
                                   quint32 nameColor = 0, quint32 textColor = 0)
{
    return std::make_unique<TestPeer>(std::make_unique<WireEndpoint>(net), ip, name, nameColor,
                                      textColor);
}

// The cache status lines the peer's window has received, in the order they arrived.
QStringList statusLines(TestPeer &p)
{
    return p.window.cacheStat;
}

// A client with its doubles and no window at all: what it reports is all there is to see.
struct BareClient
{
    // Main() has to come before connectAs(), as it does in startUp, where Main() alone asks for
    // the connect window. With no window attached, the client's signals are its only output.
    explicit BareClient(quint32 nameColor = 0)
    {
        c.Main();
        c.connectAs("ann", "10.0.0.1", nameColor, 0);
    }
    // Members are constructed in declaration order. udp's initializer takes net, and c takes
    // references to udp, http and toolkit, so c must stay last. Moving it up would hand it objects
    // that are not yet constructed.
    MemoryWire net;
    WireEndpoint udp{net};
    testing::FakeHttpClient http;
    platform::ScriptedToolkit toolkit;
    chat::ChatClient c{udp, http, toolkit};
};
} // namespace

class tst_ChatClient : public QObject
{
    Q_OBJECT
private slots:
    void startUp();
    void signalsCarryPlainValues();
    void reportsWaitForTheWindow();

    void receivedDatagram_data();
    void receivedDatagram();

    void joinExchange();
    void chatAndActionBytes();
    void nameChangeAndLeave();
    void collisionOnlyForNewcomer();
    void collisionReportedOnce();
    void datagramsHandledWhileBoxOpen();
    void sendCommands();

    void loginRequest();
    void answers_data();
    void answers();
    void unexpectedAnswerRetries_data();
    void unexpectedAnswerRetries();
    void failedRequestRetries();
    void periodicRefresh();
    void forceUpdateRestarts();
    void bindFailureEnds();

    void closeWithEmptyRoster();
    void logOut();
    void answerLDuringLogOut();
};

// Main() on its own shows the connect window once and sends nothing over either HTTP or the wire.
// It leaves mode L, a countdown of 300, an empty roster (upperIndex -1) and a colour table holding
// only black.
void tst_ChatClient::startUp()
{
    MemoryWire net;
    WireEndpoint udp(net);
    testing::FakeHttpClient http;
    platform::ScriptedToolkit toolkit;
    chat::ChatClient c(udp, http, toolkit);
    int shown = 0;
    connect(&c, &chat::ChatClient::connectWindowRequested, this, [&] { ++shown; });
    c.Main();
    QCOMPARE(shown, 1);
    QCOMPARE(c.systemPrefix(), wire("^<^B^C000000> "));
    // The prefix is ^< (2) + ^B (2) + ^C000000 (8) + "> " (2) = 14 characters.
    QCOMPARE(c.systemPrefix().size(), 14);
    QCOMPARE(c.cacheMode(), QStringLiteral("L"));
    QCOMPARE(c.cacheCountdown(), qint16(300));
    QCOMPARE(c.nodes().upperIndex(), -1);
    QCOMPARE(c.transcript().ColorTable(), QList<QString>{QStringLiteral("\\red0\\green0\\blue0;")});
    QCOMPARE(c.colorDialogState().flags, 3u);
    for (quint32 slot : c.colorDialogState().CustomColors)
        QCOMPARE(slot, 0x80808080u);
    QVERIFY(http.requests.isEmpty());
    QVERIFY(net.sent.isEmpty());
}

void tst_ChatClient::signalsCarryPlainValues()
{
    // Name colour 0x0000FF: the low byte comes out as red, so the colour fragment checked below
    // reads red255. See tst_Markup, where 0xFF gives "FF0000".
    BareClient bare(0x0000FF);
    auto &[net, udp, http, toolkit, c] = bare;
    QSignalSpy roster(&c, &chat::ChatClient::rosterChanged);
    QSignalSpy lines(&c, &chat::ChatClient::transcriptAppended);
    QSignalSpy status(&c, &chat::ChatClient::cacheStatusAdded);
    c.logIn();
    http.answer("*|10.0.0.2|10.0.0.1|L|*");
    settle();

    // The roster in name order, first selected: the reconcile, then the own join line's sender.
    QVERIFY(roster.size() >= 1);
    // The signal carries the whole roster as a list of records by value, not a handle into the
    // client.
    const auto nodes = roster.first().at(0).value<QList<chat::NodeRecord>>();
    QCOMPARE(nodes.size(), 2);
    QCOMPARE(nodes.at(0).Name, chat::NoReplyName);
    // The second argument is the selected index. 0 is the first entry in name order, and "<No
    // Reply>" sorts ahead of "ann".
    QCOMPARE(roster.first().at(1).toInt(), 0);
    QCOMPARE(roster.last().at(0).value<QList<chat::NodeRecord>>().at(1).Name,
             QStringLiteral("ann"));
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("Response Completed"));

    // The own join line came back: its fragment, with the one colour it brought.
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().at(0).toString(), QStringLiteral("\\red255\\green0\\blue0;"));
    QVERIFY(
        lines.first().at(1).toString().startsWith(QStringLiteral("\\par \\b \\cf0 >\\ \\cf1 ann")));
}

void tst_ChatClient::reportsWaitForTheWindow()
{
    // Without a window to call back, a failed request and an unexpected answer are reported and
    // nothing is sent again until the report is closed.
    BareClient bare;
    auto &[net, udp, http, toolkit, c] = bare;
    QSignalSpy errors(&c, &chat::ChatClient::accessError);
    QSignalSpy unexpected(&c, &chat::ChatClient::unexpectedAnswer);
    c.logIn();
    http.fail(QStringLiteral("Connection refused"));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().at(0).toString(), QStringLiteral("Connection refused"));
    QCOMPARE(http.requests.size(), 1);
    QVERIFY(toolkit.msgBoxes().isEmpty()); // the window shows it, not the client
    // Closing the report is what lets the retry go out: the request count goes from 1 to 2 only
    // here.
    c.cacheReportClosed();
    QCOMPARE(http.requests.size(), 2);

    http.answer("<html>busy</html>");
    QCOMPARE(unexpected.size(), 1);
    QCOMPARE(unexpected.first().at(0).toString(), QStringLiteral("<html>busy</html>"));
    QCOMPARE(http.requests.size(), 2);
    c.cacheReportClosed();
    QCOMPARE(http.requests.size(), 3);
    // The retry still asks for mode L, because no answer has been accepted yet.
    QCOMPARE(http.requests.last().data, QStringLiteral("ip=10.0.0.1&mode=L"));
}

// Columns: "from" is the address the datagram really came from. "roster" is the expected ip=name
// list in table order. "shown" means the chat body changed. "acknowledged" means ann answered with
// its own A line.
void tst_ChatClient::receivedDatagram_data()
{
    // The receiver ann is at 10.0.0.1; bob at 10.0.0.2 is in its room.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("roster");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("acknowledged");
    const QStringList room = {"10.0.0.1=ann", "10.0.0.2=bob"};
    QTest::newRow("chat line") << "10.0.0.2" << wire("N|10.0.0.2|bob|^<hi") << room << true
                               << false;
    QTest::newRow("spoofed sender dropped")
        << "10.0.0.3" << wire("L|10.0.0.2|mallory|^<hi") << room << false << false;
    QTest::newRow("join adds and is acknowledged")
        << "10.0.0.3" << wire("L|10.0.0.3|cy|^<in")
        << QStringList{"10.0.0.1=ann", "10.0.0.2=bob", "10.0.0.3=cy"} << true << true;
    // With only two fields, the name and body are empty. The join still adds the entry and is
    // acknowledged, but nothing is shown, and the empty name sorts ahead of "ann".
    QTest::newRow("fewer fields: empty name and body")
        << "10.0.0.3" << wire("L|10.0.0.3")
        << QStringList{"10.0.0.3=", "10.0.0.1=ann", "10.0.0.2=bob"} << false << true;
    // Empty fields after the fourth are ignored. Compare the "five fields dropped" row, where a
    // non-empty fifth field drops the whole datagram.
    QTest::newRow("trailing separators ignored")
        << "10.0.0.2" << wire("N|10.0.0.2|bob|^<hi|||") << room << true << false;
    // Only the exact one-letter types are acted on. Lower case, a doubled letter or an empty type
    // is ignored without any effect.
    QTest::newRow("type n ignored")
        << "10.0.0.2" << wire("n|10.0.0.2|bo|^<hi") << room << false << false;
    QTest::newRow("type NN ignored")
        << "10.0.0.2" << wire("NN|10.0.0.2|bo|^<hi") << room << false << false;
    QTest::newRow("empty type ignored")
        << "10.0.0.2" << wire("|10.0.0.2|bo|^<hi") << room << false << false;
    QTest::newRow("N from unknown adds it")
        << "10.0.0.4" << wire("N|10.0.0.4|dee|^<hi")
        << QStringList{"10.0.0.1=ann", "10.0.0.2=bob", "10.0.0.4=dee"} << true << false;
    // An N with an empty name is still shown, but it adds no roster entry.
    QTest::newRow("N from unknown without name adds nothing")
        << "10.0.0.4" << wire("N|10.0.0.4||^<hi") << room << true << false;
    QTest::newRow("N renames") << "10.0.0.2" << wire("N|10.0.0.2|rob|^<hi")
                               << QStringList{"10.0.0.1=ann", "10.0.0.2=rob"} << true << false;
    // A leave from an address not in the roster is still shown, and there is nothing to remove.
    QTest::newRow("X from unknown still shown")
        << "10.0.0.4" << wire("X|10.0.0.4|dee|^<bye") << room << true << false;
    QTest::newRow("X removes") << "10.0.0.2" << wire("X|10.0.0.2|bob|^<bye")
                               << QStringList{"10.0.0.1=ann"} << true << false;
    // An A line renames its sender to the third field. The fourth field is the address it answers.
    // Nothing is shown and no reply is sent.
    QTest::newRow("acknowledgement names, shows nothing")
        << "10.0.0.2" << wire("A|10.0.0.2|robert|10.0.0.1")
        << QStringList{"10.0.0.1=ann", "10.0.0.2=robert"} << false << false;
    QTest::newRow("five fields dropped")
        << "10.0.0.2" << wire("N|10.0.0.2|rob|^<hi|x") << room << false << false;
    // The three fields plus 32767 characters of body make the datagram too long, so it is dropped
    // before any field is used.
    QTest::newRow("oversize dropped")
        << "10.0.0.2" << wire("N|10.0.0.2|rob|") + QString(32767, QLatin1Char('x')) << room << false
        << false;
}

void tst_ChatClient::receivedDatagram()
{
    QFETCH(QString, from);
    QFETCH(QString, text);
    QFETCH(QStringList, roster);
    QFETCH(bool, shown);
    QFETCH(bool, acknowledged);

    MemoryWire net;
    auto ann = makePeer(net, "10.0.0.1", "ann");
    ann->login("10.0.0.1|10.0.0.2|");
    ann->client.HandleDatagram("A", "10.0.0.2", "bob", "10.0.0.1");
    settle();
    const QString bodyBefore = ann->window.chatBody;
    const qsizetype sentBefore = net.sent.size();

    net.deliver(from, "10.0.0.1", text);
    settle();

    QCOMPARE(ann->rosterNames(), roster);
    QCOMPARE(ann->window.chatBody != bodyBefore, shown);
    const bool acked = net.sent.size() > sentBefore + 1 &&
                       net.sent.last().text.startsWith(wire("A|10.0.0.1|ann|"));
    QCOMPARE(acked, acknowledged);
    // No row, whether dropped or handled, raises a message box.
    QVERIFY(ann->toolkit.msgBoxes().isEmpty());
}

// Three peers log in one after another, each with a cache list naming the peers already in plus
// itself. Each newcomer's join reaches the earlier peers, and their acknowledgements name them to
// the newcomer, so all three end with the same roster.
void tst_ChatClient::joinExchange()
{
    MemoryWire net;
    auto ann = makePeer(net, "10.0.0.1", "ann", 0xFF);
    auto bob = makePeer(net, "10.0.0.2", "bob");
    auto cy = makePeer(net, "10.0.0.3", "cy");
    ann->login("10.0.0.1|");
    settle();
    bob->login("10.0.0.1|10.0.0.2|");
    settle();
    cy->login("10.0.0.1|10.0.0.2|10.0.0.3|");
    settle();

    const QStringList everyone = {"10.0.0.1=ann", "10.0.0.2=bob", "10.0.0.3=cy"};
    QCOMPARE(ann->rosterNames(), everyone);
    QCOMPARE(bob->rosterNames(), everyone);
    QCOMPARE(cy->rosterNames(), everyone);
    QCOMPARE(cy->window.nodes, (QStringList{"ann", "bob", "cy"}));
    // The selected entry is the first in name order, "ann", not the newcomer itself.
    QCOMPARE(cy->window.nodeIP, QStringLiteral("10.0.0.1")); // the first in name order
    // The newcomer sees its own join line; the others see it too.
    for (auto *p : {ann.get(), bob.get(), cy.get()})
        QVERIFY(p->window.chatBody.contains(QStringLiteral("cy\\b0 \\cf0 \\ Joined")));
    QCOMPARE(cy->client.cacheMode(), QStringLiteral("N"));
    QCOMPARE(cy->window.caption, QStringLiteral("Murmelo"));
    QVERIFY(cy->window.sendOn);
    for (auto *p : {ann.get(), bob.get(), cy.get()})
        QVERIFY(p->toolkit.msgBoxes().isEmpty());
}

void tst_ChatClient::chatAndActionBytes()
{
    MemoryWire net;
    // Name colour 0x0000FF becomes ^CFF0000 in the line below, and text colour 0 becomes ^C000000.
    auto ann = makePeer(net, "10.0.0.1", "ann", 0x0000FF, 0);
    auto bob = makePeer(net, "10.0.0.2", "bob");
    ann->login("10.0.0.1|10.0.0.2|");
    bob->login("10.0.0.1|10.0.0.2|");
    settle();
    net.sent.clear();

    ann->window.send("Hello");
    const QString hello = wire("N|10.0.0.1|ann|^<^B^CFF0000ann^b: ^C000000Hello");
    // The line goes once to each roster address in table order, including ann's own address.
    QCOMPARE(net.sent.size(), 2);
    QCOMPARE(net.sent.at(0).to, QStringLiteral("10.0.0.1"));
    QCOMPARE(net.sent.at(1).to, QStringLiteral("10.0.0.2"));
    QCOMPARE(net.sent.at(0).text, hello);
    QCOMPARE(net.sent.at(1).text, hello);
    // Nothing is shown until the own datagram comes back.
    const QString before = ann->window.chatBody;
    // The own line is only shown once settle() delivers ann's own datagram back to it.
    settle();
    QVERIFY(ann->window.chatBody.size() > before.size());
    QVERIFY(bob->window.chatBody.endsWith(QStringLiteral("\\cf0 Hello")));

    net.sent.clear();
    ann->window.send("/me waves");
    // "/me" is sent as "* " plus the bold-closed name and the text, all in the text colour only,
    // and the input box is emptied.
    QCOMPARE(net.sent.at(0).text, wire("N|10.0.0.1|ann|^<^B^C000000* ^bann waves"));
    QCOMPARE(ann->window.sendText, QString());
}

void tst_ChatClient::nameChangeAndLeave()
{
    MemoryWire net;
    auto ann = makePeer(net, "10.0.0.1", "ann");
    auto bob = makePeer(net, "10.0.0.2", "bob");
    ann->login("10.0.0.1|10.0.0.2|");
    bob->login("10.0.0.1|10.0.0.2|");
    settle();

    // The name window sends the change under the new name, then takes it.
    ann->client.changeNameAndColors("anna", 0, 0);
    QCOMPARE(ann->client.userName(), QStringLiteral("anna"));
    settle();
    QCOMPARE(bob->rosterNames(), (QStringList{"10.0.0.1=anna", "10.0.0.2=bob"}));
    QVERIFY(bob->window.chatBody.contains(QStringLiteral("Changed\\ Name\\ To")));

    // Closing with a peer in the room sends X lines. Each side removes bob only when that leave
    // line reaches it.
    bob->client.requestClose();
    settle();
    QCOMPARE(ann->rosterNames(), QStringList{"10.0.0.1=anna"});
    QVERIFY(ann->window.chatBody.contains(QStringLiteral("Left\\ the\\ Room.")));
    // The leaver removes its own entry when its leave line comes back.
    QCOMPARE(bob->rosterNames(), QStringList{"10.0.0.1=anna"});
}

void tst_ChatClient::collisionOnlyForNewcomer()
{
    MemoryWire net;
    auto first = makePeer(net, "10.0.0.1", "sam");
    auto other = makePeer(net, "10.0.0.2", "bob");
    auto second = makePeer(net, "10.0.0.3", "sam");
    first->login("10.0.0.1|10.0.0.2|");
    other->login("10.0.0.1|10.0.0.2|");
    settle();
    // The name window closes only once the user has picked a free name.
    second->window.onChange = [&] { second->client.changeNameAndColors("sam2", 0, 0); };
    second->login("10.0.0.1|10.0.0.2|10.0.0.3|");
    settle();

    QCOMPARE(second->toolkit.msgBoxes().size(), 1);
    const auto box = second->toolkit.msgBoxes().first();
    QCOMPARE(box.text, QStringLiteral("Username Collision! Choose a New Name."));
    QCOMPARE(box.title, QStringLiteral("Error"));
    QCOMPARE(box.style, platform::MsgStyle::Warning);
    QCOMPARE(second->window.changeOpened, 1);
    QVERIFY(first->toolkit.msgBoxes().isEmpty());
    QCOMPARE(first->window.changeOpened, 0);
    QVERIFY(other->toolkit.msgBoxes().isEmpty());
}

void tst_ChatClient::collisionReportedOnce()
{
    MemoryWire net;
    auto me = makePeer(net, "10.0.0.9", "sam");
    me->login("10.0.0.9|");
    settle();
    // Further acknowledgements with the taken name arrive while the box and then the name window
    // wait for the user.
    me->toolkit.setWhileMsgBoxOpen([&](const auto &) {
        net.deliver("10.0.0.2", "10.0.0.9", wire("A|10.0.0.2|sam|10.0.0.9"));
        settle();
    });
    me->window.onChange = [&] {
        net.deliver("10.0.0.3", "10.0.0.9", wire("A|10.0.0.3|sam|10.0.0.9"));
        settle();
    };
    net.deliver("10.0.0.1", "10.0.0.9", wire("A|10.0.0.1|sam|10.0.0.9"));
    settle();
    QCOMPARE(me->toolkit.msgBoxes().size(), 1);
    QCOMPARE(me->window.changeOpened, 1);
    // 3 means four entries: the own address plus the three senders.
    QCOMPARE(me->client.nodes().upperIndex(), 3); // every acknowledgement was still handled
}

// Datagrams that arrive while a blocking box is open are handled at once and in order. The check
// after the box closes shows that none of them is shown a second time.
void tst_ChatClient::datagramsHandledWhileBoxOpen()
{
    MemoryWire net;
    auto me = makePeer(net, "10.0.0.9", "me");
    me->load();
    // A failed request's box waits for the user while chat lines arrive.
    me->toolkit.setWhileMsgBoxOpen([&](const auto &) {
        for (int i = 0; i < 5; ++i)
            net.deliver("10.0.0.2", "10.0.0.9",
                        wire("N|10.0.0.2|bob|^<line ") + QString::number(i));
        settle();
    });
    me->http.fail(QStringLiteral("Connection refused"));
    QCOMPARE(me->window.chatBody.count(QStringLiteral("line")), 5);
    QVERIFY(me->window.chatBody.indexOf(QStringLiteral("line\\ \\0")) <
            me->window.chatBody.indexOf(QStringLiteral("line\\ \\4")));
    settle();
    QCOMPARE(me->window.chatBody.count(QStringLiteral("line")), 5);
}

void tst_ChatClient::sendCommands()
{
    MemoryWire net;
    auto me = makePeer(net, "10.0.0.1", "me");
    me->login("10.0.0.1|");
    settle();
    net.sent.clear();
    me->window.sendText = "x";
    // The command is matched after trimming and regardless of case. It opens the name window,
    // sends nothing and empties the input box.
    me->window.send("  /NICK ");
    QCOMPARE(me->window.changeOpened, 1);
    QVERIFY(net.sent.isEmpty());
    QCOMPARE(me->window.sendText, QString());

    // "cls" works without a slash. It clears the body locally, sends nothing and sets the window
    // notice.
    me->window.send("cls");
    QVERIFY(net.sent.isEmpty());
    QCOMPARE(me->window.chatBody, QString());
    QCOMPARE(me->window.notice, QStringLiteral("< Window Cleared >"));

    const int focusBefore = me->window.sendFocus;
    // While the window is disabled, as it is when a modal window is open, sending must not move
    // focus to the input box.
    me->window.enabled = false;
    me->window.send("hi");
    QCOMPARE(me->window.sendFocus, focusBefore); // no focus while a modal window is open

    // "/Quit" starts logging out, which the switch to mode X shows.
    me->window.send("/Quit");
    QCOMPARE(me->client.cacheMode(), QStringLiteral("X"));
}

// load() sends one form-encoded POST with the own address and mode L. The cancel counted
// beforehand shows a cancel goes out ahead of the request; forceUpdateRestarts counts 2 after two
// requests.
void tst_ChatClient::loginRequest()
{
    MemoryWire net;
    auto me = makePeer(net, "10.0.0.5", "me", 0, 0x123456);
    QSignalSpy input(&me->client, &chat::ChatClient::inputEnabledChanged);
    me->load();
    QCOMPARE(me->window.caption, QStringLiteral("Murmelo - Logging In..."));
    QVERIFY(input.isEmpty());
    QCOMPARE(me->http.requests.size(), 1);
    QCOMPARE(me->http.requests.first().operation, QStringLiteral("POST"));
    QCOMPARE(me->http.requests.first().data, QStringLiteral("ip=10.0.0.5&mode=L"));
    QCOMPARE(me->http.requests.first().headers,
             QStringLiteral("Content-Type: application/x-www-form-urlencoded"));
    QCOMPARE(me->http.cancels, 1);
    QCOMPARE(statusLines(*me), QStringList{"Cache Update: Mode L"});
    QCOMPARE(me->window.cacheStatIndex, -1);
    QVERIFY(me->client.tmrGetCache().isActive());

    me->http.answer("*|10.0.0.5|L|*");
    // The answer adds five status lines, one per HTTP stage, after the first. The selected index 5
    // is the sixth and last line.
    QCOMPARE(statusLines(*me),
             (QStringList{"Cache Update: Mode L", "Sending Request...", "Request Sent",
                          "Receiving Response...", "Response Received", "Response Completed"}));
    QCOMPARE(me->window.cacheStatIndex, 5);
    // Mode L in the answer means the login succeeded. The client moves to N, enables input once,
    // focuses the input box and sends one join. The list held only the own address, so that makes
    // one datagram.
    QCOMPARE(me->client.cacheMode(), QStringLiteral("N"));
    QCOMPARE(me->window.caption, QStringLiteral("Murmelo"));
    QCOMPARE(input.size(), 1);
    QCOMPARE(input.first().first().toBool(), true);
    QCOMPARE(me->window.sendFocus, 1);
    QCOMPARE(net.sent.size(), 1);
    QVERIFY(net.sent.first().text.startsWith(wire("L|10.0.0.5|me|^<^B^C000000> ")));
    QCOMPARE(me->http.requests.size(), 1); // no new request follows
}

// Each answer is a frame "*|address|...|mode|*". Only the first frame is used, and text around it
// is skipped.
void tst_ChatClient::answers_data()
{
    // In the room (mode N) with peers 10.0.0.1 (me) and 10.0.0.2 (bob).
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("roster");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<int>("joinsSent");
    const QStringList room = {"10.0.0.1=me", "10.0.0.2=bob"};
    QTest::newRow("refresh keeps names, adds newcomers")
        << "*|10.0.0.1|10.0.0.2|10.0.0.3|N|*"
        << QStringList{"10.0.0.3=<No Reply>", "10.0.0.2=bob", "10.0.0.1=me"} << "N" << false << 0;
    QTest::newRow("no addresses empties the roster")
        << "*|N|*" << QStringList{} << "N" << false << 0;
    // An X frame ends the program before the list is reconciled, so the roster stays as it was.
    QTest::newRow("X ends before the roster is touched") << "*||X|*" << room << "N" << true << 0;
    QTest::newRow("lower-case x only reconciles")
        << "*|10.0.0.1|x|*" << QStringList{"10.0.0.1=me"} << "N" << false << 0;
    // An L while already in the room sends the join again, once to each of the two listed
    // addresses.
    QTest::newRow("L again announces again")
        << "*|10.0.0.1|10.0.0.2|L|*" << QStringList{"10.0.0.2=bob", "10.0.0.1=me"} << "N" << false
        << 2;
    // Only the first frame counts. Its mode N keeps the client running, and the X in the second
    // frame is never acted on.
    QTest::newRow("text around and a second frame")
        << "junk*|10.0.0.2|N|**|10.0.0.1|X|*junk" << QStringList{"10.0.0.2=bob"} << "N" << false
        << 0;
}

void tst_ChatClient::answers()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, roster);
    QFETCH(QString, mode);
    QFETCH(bool, ended);
    QFETCH(int, joinsSent);
    MemoryWire net;
    auto me = makePeer(net, "10.0.0.1", "me");
    // The login answer and the forceUpdate() leave one request open, so the answer below matches
    // it. The count of 2 at the end shows the answer itself starts no new request.
    me->login("10.0.0.1|10.0.0.2|");
    me->client.HandleDatagram("A", "10.0.0.2", "bob", "10.0.0.1");
    me->client.HandleDatagram("A", "10.0.0.1", "me", "10.0.0.1");
    me->client.forceUpdate();
    QTest::qWait(20); // the own join and its acknowledgement arrive
    net.sent.clear();
    const auto before = me->rosterNames();

    me->http.answer(answer);
    QCOMPARE(me->toolkit.ended(), ended);
    // An ended client must leave the roster as it was before the answer. Otherwise the roster must
    // be the row's expected list.
    QCOMPARE(me->rosterNames(), ended ? before : roster);
    if (!ended)
        QCOMPARE(me->rosterNames(), roster);
    QCOMPARE(me->client.cacheMode(), mode);
    QCOMPARE(int(net.sent.size()), joinsSent);
    QCOMPARE(me->http.requests.size(), 2);
}

// Each row is an answer with no well-formed frame. It must be shown in the viewer and must not
// change the roster or the mode.
void tst_ChatClient::unexpectedAnswerRetries_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("no frame") << "<html>Service Unavailable</html>";
    QTest::newRow("no closing mark") << "*|10.0.0.1|N";
    QTest::newRow("closing mark first") << "|**|10.0.0.1|N";
    QTest::newRow("only a bar") << "*||*";
}

void tst_ChatClient::unexpectedAnswerRetries()
{
    QFETCH(QString, answer);
    MemoryWire net;
    auto me = makePeer(net, "10.0.0.1", "me");
    me->login("10.0.0.1|");
    me->client.forceUpdate();
    QTest::qWait(20); // the own join and its acknowledgement arrive
    int requestsWhileShown = -1;
    me->window.onMsg = [&] { requestsWhileShown = int(me->http.requests.size()); };
    me->http.answer(answer);
    QCOMPARE(me->window.shown.size(), 1);
    QCOMPARE(me->window.shown.first().caption, QStringLiteral("Unexpected Server Response"));
    QCOMPARE(me->window.shown.first().text, answer);
    // 2 means the request that got this answer was the latest one. The retry (request 3) goes out
    // only after the viewer closes, still in mode N.
    QCOMPARE(requestsWhileShown, 2); // the new request waits for the viewer to close
    QCOMPARE(me->http.requests.size(), 3);
    QCOMPARE(me->http.requests.last().data, QStringLiteral("ip=10.0.0.1&mode=N"));
    QCOMPARE(me->rosterNames(), QStringList{"10.0.0.1=me"});
}

// The failed request's box must close before the retry goes out. The retry still asks for mode L,
// and the status list is reset to its first line.
void tst_ChatClient::failedRequestRetries()
{
    MemoryWire net;
    auto me = makePeer(net, "10.0.0.1", "me");
    me->load();
    int requestsWhileShown = -1;
    me->toolkit.setWhileMsgBoxOpen(
        [&](const auto &) { requestsWhileShown = int(me->http.requests.size()); });
    me->http.fail(QStringLiteral("Connection refused"));
    QCOMPARE(me->toolkit.msgBoxes().size(), 1);
    QCOMPARE(me->toolkit.msgBoxes().first().text, QStringLiteral("Connection refused"));
    QCOMPARE(me->toolkit.msgBoxes().first().title, QStringLiteral("IP-Cache Access Error"));
    QCOMPARE(me->toolkit.msgBoxes().first().style, platform::MsgStyle::Warning);
    QCOMPARE(requestsWhileShown, 1);
    QCOMPARE(me->http.requests.size(), 2);
    QCOMPARE(me->http.requests.last().data, QStringLiteral("ip=10.0.0.1&mode=L"));
    QCOMPARE(statusLines(*me), QStringList{"Cache Update: Mode L"});
    QCOMPARE(me->client.cacheMode(), QStringLiteral("L"));
}

void tst_ChatClient::periodicRefresh()
{
    MemoryWire net;
    auto me = makePeer(net, "10.0.0.1", "me");
    me->login("10.0.0.1|");
    // The countdown starts at 300, so 299 ticks leave it at 1. The forceUpdate() at tick 150 adds
    // one request without resetting the count, which makes 2 requests.
    for (int tick = 1; tick < 300; ++tick) {
        me->client.tmrGetCache_Timer();
        if (tick == 150)
            me->client.forceUpdate(); // leaves the countdown alone
    }
    QCOMPARE(me->http.requests.size(), 2);
    QCOMPARE(me->client.cacheCountdown(), qint16(1));
    // Tick 300 reaches zero, sends the third request in mode N and starts the count again at 300,
    // on a one-second timer.
    me->client.tmrGetCache_Timer();
    QCOMPARE(me->http.requests.size(), 3);
    QCOMPARE(me->http.requests.last().data, QStringLiteral("ip=10.0.0.1&mode=N"));
    QCOMPARE(me->client.cacheCountdown(), qint16(300));
    QCOMPARE(me->client.tmrGetCache().interval(), 1000);
}

void tst_ChatClient::forceUpdateRestarts()
{
    MemoryWire net;
    auto me = makePeer(net, "10.0.0.1", "me");
    me->load();
    // An HTTP state change adds a status line. forceUpdate() must then cancel, resend and reset
    // the list to its first line.
    emit me->http.StateChanged(net::icRequesting);
    QCOMPARE(statusLines(*me).size(), 2);
    me->client.forceUpdate();
    QCOMPARE(me->http.cancels, 2);
    QCOMPARE(me->http.requests.size(), 2);
    QCOMPARE(statusLines(*me), QStringList{"Cache Update: Mode L"});
}

void tst_ChatClient::bindFailureEnds()
{
    MemoryWire net;
    WireEndpoint squatter(net);
    QVERIFY(squatter.Bind(net::ChatPort, "10.0.0.1"));
    auto me = makePeer(net, "10.0.0.1", "me");
    me->load();
    QVERIFY(me->toolkit.ended());
    QCOMPARE(me->toolkit.msgBoxes().size(), 1);
    QVERIFY(me->toolkit.msgBoxes().first().text.contains("10.0.0.1"));
    QVERIFY(me->toolkit.msgBoxes().first().text.contains("48621"));
    QVERIFY(me->http.requests.isEmpty());
    QVERIFY(net.sent.isEmpty());
}

// Closing before any login has succeeded leaves no one to tell. The client ends at once, with no X
// line and no mode-X request.
void tst_ChatClient::closeWithEmptyRoster()
{
    MemoryWire net;
    auto me = makePeer(net, "10.0.0.1", "me");
    me->load();
    me->client.requestClose();
    QVERIFY(me->toolkit.ended());
    QVERIFY(net.sent.isEmpty());
    QCOMPARE(me->http.requests.size(), 1);
}

void tst_ChatClient::logOut()
{
    MemoryWire net;
    auto me = makePeer(net, "10.0.0.1", "me");
    auto bob = makePeer(net, "10.0.0.2", "bob");
    me->login("10.0.0.1|10.0.0.2|");
    bob->login("10.0.0.1|10.0.0.2|");
    settle();
    net.sent.clear();
    me->window.sendText = "draft";

    // The first close starts logging out: send is disabled, the draft is cleared, an X line goes
    // to both roster entries, the timer stops and a mode-X request is sent. The program keeps
    // running until the cache answers.
    me->client.requestClose();
    QCOMPARE(me->window.caption, QStringLiteral("Murmelo - Logging Out..."));
    QVERIFY(!me->window.sendOn);
    QCOMPARE(me->window.sendText, QString());
    QCOMPARE(net.sent.size(), 2);
    QVERIFY(net.sent.first().text.startsWith(wire("X|10.0.0.1|me|")));
    QVERIFY(!me->client.tmrGetCache().isActive());
    QCOMPARE(me->client.cacheMode(), QStringLiteral("X"));
    QCOMPARE(me->http.requests.last().data, QStringLiteral("ip=10.0.0.1&mode=X"));
    QVERIFY(!me->toolkit.ended());

    // Asked again: No changes nothing, and nothing is resent.
    me->toolkit.queueAnswer(platform::vbNo);
    // A second close while in mode X asks Yes/No. No leaves everything as it was and sends nothing
    // again.
    me->client.requestClose();
    const auto question = me->toolkit.msgBoxes().last();
    QCOMPARE(question.title, QStringLiteral("Logout"));
    QCOMPARE(question.style, platform::MsgStyle::YesNoQuestion);
    QCOMPARE(question.text, QStringLiteral("The program is currently trying to log out from the "
                                           "server.\r\nDo you want to terminate now?"));
    QVERIFY(!me->toolkit.ended());
    QCOMPARE(net.sent.size(), 2);

    // The X answer ends the program exactly once.
    me->http.answer("*|10.0.0.2|X|*");
    QVERIFY(me->toolkit.ended());
    QCOMPARE(me->toolkit.endCount(), 1);
}

// An L answer during logout brings the client back to mode N with send enabled, but the refresh
// timer stays stopped.
void tst_ChatClient::answerLDuringLogOut()
{
    MemoryWire net;
    auto me = makePeer(net, "10.0.0.1", "me");
    me->login("10.0.0.1|");
    me->client.requestClose();
    me->http.answer("*|10.0.0.1|L|*");
    QCOMPARE(me->client.cacheMode(), QStringLiteral("N"));
    QVERIFY(me->window.sendOn);
    QVERIFY(!me->client.tmrGetCache().isActive());

    // A later close asks for confirmation only in mode X; Yes ends at once.
    me->client.requestClose();
    me->toolkit.queueAnswer(platform::vbYes);
    me->client.requestClose();
    QVERIFY(me->toolkit.ended());
}

QTEST_GUILESS_MAIN(tst_ChatClient)
#include "tst_chatclient.moc"
