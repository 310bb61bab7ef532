#pragma once
// Little-endian integers with byte alignment, for records that are plain images of files,
// clipboard blocks and controller frames. They read and write like ordinary integers but occupy
// exactly their width with no padding, whatever the host's byte order.
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace zf {

template <typename T>
class LeInt {
    static_assert(std::is_integral_v<T>);

public:
    using value_type = T;
    static constexpr std::size_t width = sizeof(T);

    constexpr LeInt() = default;
    constexpr LeInt(T v) {
        *this = v;
    }  // NOLINT: implicit on purpose, like the field it stands for

    constexpr operator T() const {  // NOLINT
        using U = std::make_unsigned_t<T>;
        U v = 0;
        for (std::size_t i = width; i-- > 0;) v = static_cast<U>((v << 8) | bytes_[i]);
        return static_cast<T>(v);
    }
    constexpr LeInt& operator=(T v) {
        using U = std::make_unsigned_t<T>;
        U u = static_cast<U>(v);
        for (std::size_t i = 0; i < width; ++i) {
            bytes_[i] = static_cast<std::uint8_t>(u & 0xFFu);
            u = static_cast<U>(u >> 8);
        }
        return *this;
    }
    constexpr LeInt& operator+=(T v) { return *this = static_cast<T>(T(*this) + v); }
    constexpr LeInt& operator-=(T v) { return *this = static_cast<T>(T(*this) - v); }
    constexpr LeInt& operator|=(T v) { return *this = static_cast<T>(T(*this) | v); }
    constexpr LeInt& operator&=(T v) { return *this = static_cast<T>(T(*this) & v); }
    constexpr LeInt& operator^=(T v) { return *this = static_cast<T>(T(*this) ^ v); }

private:
    std::uint8_t bytes_[sizeof(T)] = {};
};

using LeU16 = LeInt<std::uint16_t>;
using LeU32 = LeInt<std::uint32_t>;
using LeI32 = LeInt<std::int32_t>;

static_assert(sizeof(LeU32) == 4 && alignof(LeU32) == 1);

}  // namespace zf
