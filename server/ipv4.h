#pragma once

#include <cstddef>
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

/// False for the addresses that name no single host: "this network" 0.0.0.0/8, multicast
/// 224.0.0.0/4 and the reserved 240.0.0.0/4 with the limited broadcast 255.255.255.255.
/// Every client sends every chat line to every address in the room, so one of these would
/// turn chat into broadcast.
constexpr bool isUnicastHost(Ipv4 address)
{
    return (address >> 24) != 0 && (address >> 28) < 0xE;
}

/// The length of formatIpv4(address), 7 to 15.
std::size_t formattedLength(Ipv4 address);

} // namespace murmelo::cache
