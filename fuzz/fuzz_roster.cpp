// The roster under any sequence of changes (peers added, renamed, removed, sorted, reconciled with
// cache lists, and filled up to its cap), against a plain model of the table's rules.
#include "fuzzinput.h"
#include "roster.h"

#include <QHash>
#include <QList>

#include <cstdint>
#include <cstdlib>

using namespace murmelo;
using chat::NodeRecord;
using chat::Roster;

namespace {

const QString Names[] = {
    chat::NoReplyName,     QString(),
    QStringLiteral("ann"), QStringLiteral("Ann"),
    QStringLiteral("ANN"), QStringLiteral("bob"),
    QStringLiteral("b"),   QStringLiteral("1x"),
    QStringLiteral("zed"), QStringLiteral("\u00e9t\u00e9"),
    QStringLiteral("_"),   QStringLiteral("<No"),
};
constexpr int NameCount = int(sizeof Names / sizeof Names[0]);

QString poolAddress(std::uint8_t b)
{
    return QStringLiteral("10.0.0.") + QString::number(b % 24);
}

// The table as the roster's rules describe it. The address index only makes the model fast
// enough for a full roster; it is rebuilt from the table whenever the table is replaced.
struct Model
{
    QList<NodeRecord> nodes;
    QHash<QString, int> index;

    int find(const QString &ip) const { return index.value(ip, -1); }
    void add(const QString &ip, const QString &name)
    {
        const int i = find(ip);
        if (i >= 0) {
            if (name != chat::NoReplyName)
                nodes[i].Name = name;
            nodes[i].Alive = -1;
        } else if (nodes.size() < Roster::MaxNodes) {
            index.insert(ip, int(nodes.size()));
            nodes.append({-1, ip, name});
        }
    }
    void remove(const QString &ip)
    {
        const int i = find(ip);
        if (i < 0)
            return;
        index.remove(ip);
        nodes[i] = nodes.constLast();
        nodes.removeLast();
        if (i < nodes.size())
            index.insert(nodes.at(i).IP, i);
    }
    void copy(const Roster &roster)
    {
        nodes.clear();
        index.clear();
        for (int i = 0; i <= roster.upperIndex(); ++i) {
            nodes.append(roster.Nodes(i));
            index.insert(nodes.constLast().IP, i);
        }
    }
};

// Sorted by upper-cased name, and peers of equal keys in the order they had before.
void checkSorted(const Roster &roster, const QHash<QString, int> &before)
{
    for (int i = 1; i <= roster.upperIndex(); ++i) {
        const NodeRecord &a = roster.Nodes(i - 1);
        const NodeRecord &b = roster.Nodes(i);
        const QString ka = a.Name.toUpper(), kb = b.Name.toUpper();
        if (ka > kb || (ka == kb && before.value(a.IP) > before.value(b.IP)))
            std::abort();
    }
}

QHash<QString, int> positions(const Model &model)
{
    QHash<QString, int> out;
    for (int i = 0; i < model.nodes.size(); ++i)
        out.insert(model.nodes.at(i).IP, i);
    return out;
}

void checkSame(const Roster &roster, const Model &model)
{
    if (roster.upperIndex() != model.nodes.size() - 1 || roster.upperIndex() >= Roster::MaxNodes)
        std::abort();
    for (int i = 0; i < model.nodes.size(); ++i) {
        const NodeRecord &n = roster.Nodes(i);
        const NodeRecord &m = model.nodes.at(i);
        if (n.IP != m.IP || n.Name != m.Name || n.Alive != m.Alive || roster.FindNode(n.IP) != i)
            std::abort();
    }
    const NodeRecord &blank = roster.Nodes(-1);
    if (!blank.IP.isEmpty() || !blank.Name.isEmpty() || blank.Alive != 0)
        std::abort();
}

// A roster one peer short of its cap, "12.b.c.d" addresses with no names yet. Filling it costs
// far more than the changes an input makes, so it is filled once and copied (the copy shares the
// table until it is changed).
const std::pair<Roster, Model> &nearlyFull()
{
    static const std::pair<Roster, Model> full = [] {
        std::pair<Roster, Model> out;
        for (int i = 0; i < Roster::MaxNodes - 1; ++i) {
            const QString ip = QStringLiteral("12.0.") + QString::number(i >> 8) + u'.' +
                               QString::number(i & 0xFF);
            if (!out.first.AddOrUpdateNode(ip, chat::NoReplyName))
                std::abort();
            out.second.add(ip, chat::NoReplyName);
        }
        checkSame(out.first, out.second);
        return out;
    }();
    return full;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput in{data, size};
    // A first byte 0xFF starts one peer short of the cap; any other starts empty.
    const bool crowded = in.next() == 0xFF;
    Roster roster = crowded ? nearlyFull().first : Roster();
    Model model = crowded ? nearlyFull().second : Model();
    while (in.more()) {
        const std::uint8_t op = in.next();
        int kind = op % 7;
        // Sorting or reconciling 32,767 peers runs no code that a small roster does not, and costs
        // a thousand times as much: a crowded roster only gains, loses and renames peers.
        if (model.nodes.size() > 256 && (kind == 3 || kind == 4))
            kind = 2;
        switch (kind) {
        case 0: { // a peer's datagram names it, or the cache lists it
            const QString ip = poolAddress(in.next());
            const QString &name = Names[in.next() % NameCount];
            roster.AddOrUpdateNode(ip, name);
            model.add(ip, name);
            break;
        }
        case 1: { // a name of the peer's own choosing
            const QString ip = poolAddress(in.next());
            QString name;
            for (int n = in.next() % 16; n > 0 && in.more(); --n)
                name.append(QChar(char16_t(in.next())));
            roster.AddOrUpdateNode(ip, name);
            model.add(ip, name);
            break;
        }
        case 2: {
            const QString ip = poolAddress(in.next());
            roster.RemoveNode(ip);
            model.remove(ip);
            break;
        }
        case 3: {
            const QHash<QString, int> before = positions(model);
            roster.SortNodes();
            checkSorted(roster, before);
            model.copy(roster);
            break;
        }
        case 4: { // a cache list: pool addresses, empty segments and stray characters
            QString list;
            for (int n = in.next(); n > 0 && in.more(); --n) {
                const std::uint8_t b = in.next();
                if (b < 24)
                    list += poolAddress(b) + u'|';
                else if (b < 40)
                    list += u'|';
                else
                    list += QChar(char16_t(b));
            }
            roster.ReconcileWithCache(list);
            // The list's rules: every listed address alive, the rest removed from the top down.
            for (NodeRecord &node : model.nodes)
                node.Alive = 0;
            qsizetype start = 0;
            for (qsizetype i = 0; i < list.size(); ++i) {
                if (list.at(i) != u'|')
                    continue;
                if (i > start)
                    model.add(list.mid(start, i - start), chat::NoReplyName);
                start = i + 1;
            }
            for (int i = model.nodes.size() - 1; i >= 0; --i) {
                if (i < model.nodes.size() && model.nodes.at(i).Alive == 0)
                    model.remove(model.nodes.at(i).IP);
            }
            const QHash<QString, int> before = positions(model);
            checkSorted(roster, before);
            model.copy(roster);
            if (before.size() != model.nodes.size())
                std::abort();
            for (const NodeRecord &node : std::as_const(model.nodes)) {
                if (!before.contains(node.IP))
                    std::abort();
            }
            break;
        }
        case 5: { // a crowd of up to 255 new addresses
            const int count = in.next();
            const int base = in.next();
            for (int i = 0; i < count; ++i) {
                const QString ip = QStringLiteral("11.") + QString::number(base) + u'.' +
                                   QString::number(i >> 8 & 0xFF) + u'.' +
                                   QString::number(i & 0xFF);
                const bool added = roster.AddOrUpdateNode(ip, chat::NoReplyName);
                const bool fits = model.find(ip) >= 0 || model.nodes.size() < Roster::MaxNodes;
                if (added != fits)
                    std::abort();
                model.add(ip, chat::NoReplyName);
            }
            break;
        }
        case 6: {
            const QString &name = Names[in.next() % NameCount];
            const QString local = poolAddress(in.next());
            bool taken = false;
            for (const NodeRecord &node : std::as_const(model.nodes))
                taken = taken || (node.Name == name && node.IP != local);
            if (roster.NameTaken(name, local) != taken)
                std::abort();
            break;
        }
        }
        // A full comparison costs as much as the roster is long: a crowded one is compared in
        // full at the end, and only by its size in between.
        if (model.nodes.size() <= 256)
            checkSame(roster, model);
        else if (roster.upperIndex() != model.nodes.size() - 1 ||
                 roster.upperIndex() >= Roster::MaxNodes)
            std::abort();
    }
    checkSame(roster, model);
    return 0;
}
