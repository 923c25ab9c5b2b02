#pragma once
// Bytes as hexadecimal text.
#include <cstdint>
#include <span>
#include <string>

namespace kest::text {

// Two lowercase digits per byte, in byte order.
inline std::string hex_lower(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0f]);
    }
    return out;
}

} // namespace kest::text
