#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace murmelo::cache {

/// An IPv4 address as a number, the first dotted part in the high byte.
using Ipv4 = std::uint32_t;

/// Reads strict dotted IPv4 text: four decimal parts 0..255, no sign, no space, no leading
/// zero except a part that is "0" itself. So a valid text has exactly one spelling, which
/// lets the room compare addresses as numbers and print them back unchanged.
std::optional<Ipv4> parseIpv4(std::string_view text);

/// The dotted text of `address`.
std::string formatIpv4(Ipv4 address);

/// True for 127.0.0.0/8.
constexpr bool isLoopback(Ipv4 address)
{
    return (address >> 24) == 127;
}

} // namespace murmelo::cache
