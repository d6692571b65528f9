#pragma once

#include "ipv4.h"

#include <chrono>
#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace murmelo::cache {

using Clock = std::chrono::steady_clock;

/// The registered addresses of the room, in the order of their registration, each with the
/// time of its last refresh. Pure state: the caller passes the time, so a test can drive
/// the clock. Every operation but listing and expiry with something to forget is O(1).
class Room
{
public:
    /// The room never holds more addresses than a 16-bit signed count can number.
    static constexpr std::size_t DefaultCapacity = 32767;

    enum class Result {
        Added,     ///< the address was new and now has the last place in the order
        Refreshed, ///< the address was there; its place is kept, its time renewed
        Full,      ///< the address was new but the room is at capacity; nothing changed
    };

    explicit Room(std::size_t capacity = DefaultCapacity);

    /// Registers `address` or renews its refresh time.
    Result refresh(Ipv4 address, Clock::time_point now);
    /// Forgets `address`; false when it was not registered.
    bool remove(Ipv4 address);
    /// Forgets every address last refreshed at or before `cutoff` and returns them, the
    /// least recently refreshed first.
    std::vector<Ipv4> forgetRefreshedBefore(Clock::time_point cutoff);

    /// "a.b.c.d|" for every address, oldest registration first; rebuilt only after a change.
    const std::string &listText() const;
    /// listText().size(), without building it.
    std::size_t listTextSize() const { return m_listTextSize; }
    std::vector<Ipv4> addresses() const;
    bool contains(Ipv4 address) const { return m_index.count(address) != 0; }
    std::size_t size() const { return m_index.size(); }
    std::size_t capacity() const { return m_capacity; }

private:
    struct Freshness
    {
        Ipv4 address;
        Clock::time_point lastRefresh;
    };
    struct Slot
    {
        std::list<Ipv4>::iterator byRegistration;
        std::list<Freshness>::iterator byRefresh;
    };

    std::size_t m_capacity;
    std::list<Ipv4> m_byRegistration; // oldest registration first
    std::list<Freshness> m_byRefresh; // least recently refreshed first
    std::unordered_map<Ipv4, Slot> m_index;
    std::size_t m_listTextSize = 0;
    mutable std::string m_listText;
    mutable bool m_listTextStale = false;
};

} // namespace murmelo::cache
