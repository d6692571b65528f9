#pragma once

#include <cstddef>
#include <cstdint>

/// The fuzzer's bytes read one at a time as choices; past the end every choice is 0.
struct FuzzInput
{
    const std::uint8_t *data;
    std::size_t size;
    std::size_t pos = 0;
    bool more() const { return pos < size; }
    std::uint8_t next() { return pos < size ? data[pos++] : 0; }
};
