#pragma once
// Test-only: enciphers text into .hpx files (64-bit cipher feedback over the program's block
// cipher), so tests can build enciphered scripts in code.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hpl/hpx_reader.h"
#include "hpl/source_lines.h"

namespace zf::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes hexBytes(std::string_view hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(hexDigitValue(hex[i]) << 4 | hexDigitValue(hex[i + 1])));
    return out;
}

inline HpxKey hpxKey(std::string_view hex) { return *HpxKey::fromHex(hex); }

// 64-bit cipher feedback: each 8 plain bytes are XORed with the enciphered feedback register,
// and the cipher text becomes the next register.
inline Bytes hpxEncipher(const HpxKey& key, std::span<const std::uint8_t, 8> iv,
                         std::span<const std::uint8_t> plain) {
    const Gost28147 cipher(key);
    std::array<std::uint8_t, 8> feedback{};
    std::copy(iv.begin(), iv.end(), feedback.begin());
    std::array<std::uint8_t, 8> gamma{};
    Bytes out;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        if (i % 8 == 0) {
            gamma = feedback;
            cipher.encipher(gamma);
        }
        const auto c = static_cast<std::uint8_t>(plain[i] ^ gamma[i % 8]);
        feedback[i % 8] = c;
        out.push_back(c);
    }
    return out;
}

// A whole file: the header (with the body length unless told another), then the body.
inline Bytes hpxFile(const Bytes& body, std::span<const std::uint8_t, 8> iv,
                     std::uint32_t bodyLength, std::uint16_t headerSize = 58) {
    Bytes f(58 + body.size(), 0);
    f[0] = 'H', f[1] = 'P', f[2] = 'X', f[3] = 0;
    f[4] = static_cast<std::uint8_t>(headerSize), f[5] = static_cast<std::uint8_t>(headerSize >> 8);
    for (int i = 0; i < 4; ++i) f[10 + i] = static_cast<std::uint8_t>(bodyLength >> (8 * i));
    std::copy(iv.begin(), iv.end(), f.begin() + 50);
    std::copy(body.begin(), body.end(), f.begin() + 58);
    return f;
}

inline constexpr std::array<std::uint8_t, 8> kTestIv = {0x12, 0x34, 0x56, 0x78,
                                                        0x9A, 0xBC, 0xDE, 0xF0};

// Script lines, each ended by its NUL, enciphered under key into a file image.
inline Bytes hpxScript(const std::vector<std::string>& lines, const HpxKey& key) {
    Bytes plain;
    for (const std::string& l : lines) {
        plain.insert(plain.end(), l.begin(), l.end());
        plain.push_back(0);
    }
    const Bytes body = hpxEncipher(key, kTestIv, plain);
    return hpxFile(body, kTestIv, static_cast<std::uint32_t>(body.size()));
}

}  // namespace zf::test
