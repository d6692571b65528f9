#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace murmelo::chat {

/// One peer in the room.
struct NodeRecord
{
    qint16 Alive = 0; // 0 false, -1 true
    QString IP;       // dotted IPv4 text as the cache or the datagram gave it; the key
    QString Name;     // the peer's user name, or NoReplyName until a datagram names it
};

/// The name a peer carries until a datagram from its address supplies one.
inline const QString NoReplyName = QStringLiteral("<No Reply>");

/// The table of peers in the room, indexed from -1: element -1 is a blank entry that is never
/// written, so reading through the index of an unknown address yields empty fields.
///
/// Indices are 16-bit: the roster holds at most MaxNodes peers, and an address that would go
/// beyond that is not added.
class Roster
{
public:
    static constexpr int MaxNodes = 32767;

    /// Highest index in use; -1 when the room is empty.
    int upperIndex() const { return int(m_nodes.size()) - 1; }
    bool isEmpty() const { return m_nodes.isEmpty(); }
    /// The entry at `index`, -1 giving the blank element.
    const NodeRecord &Nodes(int index) const;
    /// The peers, index 0 first.
    const QList<NodeRecord> &records() const { return m_nodes; }

    int FindNode(const QString &ip) const;
    /// Adds a peer, or refreshes the peer with that address (keeping its name when `name` is
    /// NoReplyName). False when the roster is full and the address is new.
    bool AddOrUpdateNode(const QString &ip, const QString &name);
    void RemoveNode(const QString &ip);
    /// True when a peer whose address is not `localIP` carries exactly `name`.
    bool NameTaken(const QString &name, const QString &localIP) const;
    /// Stable sort by upper-cased name.
    void SortNodes();
    /// Makes the roster hold exactly the addresses of `listText` ("addr|addr|...|"), sorted.
    void ReconcileWithCache(const QString &listText);

    void clear();

private:
    void reindex();

    QList<NodeRecord> m_nodes;  // index i here is roster index i; the blank element lives apart
    QHash<QString, int> m_byIP; // address -> index, so a room-sized reconcile stays linear
};

} // namespace murmelo::chat
