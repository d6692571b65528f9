#include "roster.h"

#include <algorithm>

namespace murmelo::chat {

namespace {
const NodeRecord BlankNode;
constexpr qint16 True = -1;
constexpr qint16 False = 0;
} // namespace

const NodeRecord &Roster::Nodes(int index) const
{
    if (index < 0 || index >= m_nodes.size())
        return BlankNode;
    return m_nodes.at(index);
}

int Roster::FindNode(const QString &ip) const
{
    return m_byIP.value(ip, -1);
}

void Roster::clear()
{
    m_nodes.clear();
    m_byIP.clear();
}

void Roster::reindex()
{
    m_byIP.clear();
    m_byIP.reserve(m_nodes.size());
    for (int i = 0; i < m_nodes.size(); ++i)
        m_byIP.insert(m_nodes.at(i).IP, i);
}

bool Roster::AddOrUpdateNode(const QString &ip, const QString &name)
{
    const int index = FindNode(ip);
    if (index >= 0) {
        NodeRecord &node = m_nodes[index];
        if (name != NoReplyName)
            node.Name = name;
        node.Alive = True;
        return true;
    }
    if (m_nodes.size() >= MaxNodes)
        return false;
    m_byIP.insert(ip, int(m_nodes.size()));
    m_nodes.append(NodeRecord{True, ip, name});
    return true;
}

void Roster::RemoveNode(const QString &ip)
{
    const int index = FindNode(ip);
    if (index < 0)
        return;
    m_byIP.remove(ip);
    if (index != m_nodes.size() - 1) {
        m_nodes[index] = m_nodes.constLast();
        m_byIP.insert(m_nodes.at(index).IP, index);
    }
    m_nodes.removeLast();
}

bool Roster::NameTaken(const QString &name, const QString &localIP) const
{
    return std::any_of(m_nodes.cbegin(), m_nodes.cend(), [&](const NodeRecord &node) {
        return node.Name == name && node.IP != localIP;
    });
}

void Roster::SortNodes()
{
    // Stable by the upper-cased name, compared code unit by code unit; a key that begins a longer
    // key sorts first. The stable sort gives the order of the exchange sort without its n^2 cost.
    if (m_nodes.size() > 1) {
        QList<std::pair<QString, int>> keys;
        keys.reserve(m_nodes.size());
        for (int i = 0; i < m_nodes.size(); ++i)
            keys.append({m_nodes.at(i).Name.toUpper(), i});
        std::stable_sort(keys.begin(), keys.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        QList<NodeRecord> sorted;
        sorted.reserve(m_nodes.size());
        for (const auto &key : std::as_const(keys))
            sorted.append(m_nodes.at(key.second));
        m_nodes = std::move(sorted);
        reindex();
    }
}

void Roster::ReconcileWithCache(const QString &listText)
{
    for (NodeRecord &node : m_nodes)
        node.Alive = False;

    qsizetype start = 0;
    for (qsizetype i = 0; i < listText.size(); ++i) {
        if (listText.at(i) != QLatin1Char('|'))
            continue;
        // The cache never sends an empty segment; one is skipped rather than made a peer.
        if (i > start)
            AddOrUpdateNode(listText.mid(start, i - start), NoReplyName);
        start = i + 1;
    }

    // Downward, so the entry a removal moves into the freed slot has been visited already.
    for (int i = upperIndex(); i >= 0; --i) {
        if (i < m_nodes.size() && m_nodes.at(i).Alive == False)
            RemoveNode(m_nodes.at(i).IP);
    }
    SortNodes();
}

} // namespace murmelo::chat
