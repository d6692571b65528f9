#pragma once

#include "session.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace murmelo::cache {

/// Feeds `input` to `session` as a connection would: in reads that end at each of `cuts`
/// (ascending offsets into the input), at the end of the input, and wherever the read space
/// ends. Calls `drive` (which acts on the session's steps and sets `closed` once it is done)
/// first and after every read; once all is read and the session is still open, reports the end
/// of input and drives once more.
template<typename Cuts, typename Drive>
void feedInReads(Session &session, std::string_view input, const Cuts &cuts, Drive drive,
                 const bool &closed)
{
    drive();
    std::size_t at = 0;
    auto readTo = [&](std::size_t cut) {
        while (!closed && at < cut) {
            const auto space = session.readSpace();
            const std::size_t n = std::min(space.size(), cut - at);
            std::memcpy(space.data(), input.data() + at, n);
            session.received(n);
            at += n;
            drive();
        }
    };
    for (const auto cut : cuts)
        readTo(std::min(std::size_t(cut), input.size()));
    readTo(input.size());
    if (!closed) {
        session.receivedEnd();
        drive();
    }
}

} // namespace murmelo::cache
