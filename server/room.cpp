/*
 * Keeps every address in two lists, one in registration order and one in refresh order, with a
 * hash index holding iterators into both, so lookup, refresh and removal touch no other entry. The
 * listing's length is updated on each change, while its text is rebuilt only when asked for after
 * a change.
 */
#include "room.h"

namespace murmelo::cache {

Room::Room(std::size_t capacity) : m_capacity(capacity) {}

Room::Result Room::refresh(Ipv4 address, Clock::time_point now)
{
    if (auto it = m_index.find(address); it != m_index.end()) {
        // Moving the entry to the back keeps the refresh order sorted by time, which is what
        // lets expiry stop at the first fresh entry.
        it->second.byRefresh->lastRefresh = now;
        m_byRefresh.splice(m_byRefresh.end(), m_byRefresh, it->second.byRefresh);
        return Result::Refreshed;
    }
    // Capacity is checked only for new addresses; a registered one is still refreshed when the
    // room is full.
    if (m_index.size() >= m_capacity)
        return Result::Full;
    const auto reg = m_byRegistration.insert(m_byRegistration.end(), address);
    const auto ref = m_byRefresh.insert(m_byRefresh.end(), Freshness{address, now});
    m_index.emplace(address, Slot{reg, ref});
    m_listTextSize += formattedLength(address) + 1;
    m_listTextStale = true;
    return Result::Added;
}

bool Room::remove(Ipv4 address)
{
    const auto it = m_index.find(address);
    if (it == m_index.end())
        return false;
    m_byRegistration.erase(it->second.byRegistration);
    m_byRefresh.erase(it->second.byRefresh);
    m_index.erase(it);
    m_listTextSize -= formattedLength(address) + 1;
    m_listTextStale = true;
    return true;
}

std::vector<Ipv4> Room::forgetRefreshedBefore(Clock::time_point cutoff)
{
    std::vector<Ipv4> forgotten;
    // The cutoff is inclusive, and the loop can stop at the first later entry because the refresh
    // list is sorted by time.
    while (!m_byRefresh.empty() && m_byRefresh.front().lastRefresh <= cutoff) {
        const Ipv4 address = m_byRefresh.front().address;
        remove(address);
        forgotten.push_back(address);
    }
    return forgotten;
}

const std::string &Room::listText() const
{
    if (m_listTextStale) {
        m_listText.clear();
        // Sixteen bytes cover the longest address, 15 characters, and its bar.
        m_listText.reserve(m_byRegistration.size() * 16);
        for (const Ipv4 address : m_byRegistration) {
            m_listText += formatIpv4(address);
            m_listText += '|';
        }
        m_listTextStale = false;
    }
    return m_listText;
}

std::vector<Ipv4> Room::addresses() const
{
    return {m_byRegistration.begin(), m_byRegistration.end()};
}

} // namespace murmelo::cache
