#pragma once
// Enciphered scripts (.hpx): an HPL script enciphered with GOST 28147-89 in 64-bit cipher
// feedback mode, S-boxes of the GOST R 34.11-94 test parameter set.
//
// File layout (little-endian numbers):
//   0  4   "HPX" and a NUL
//   4  2   header size, 58
//   6  4   not read
//  10  4   body length in bytes
//  14  36  not read
//  50  8   initial feedback block
//  58  ... the enciphered body
// The plain body is a sequence of lines, each ended by a NUL byte.
//
// The 256-bit key is a setting of the profile ([HPX] Key=, 64 hexadecimal digits giving key
// bytes 0..31); without that entry the built-in key is used. The key is never logged or shown,
// and every copy of it and the key schedule are wiped when a read ends.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zf {

class Profile;

inline constexpr std::size_t kHpxKeyBytes = 32;
inline constexpr std::size_t kHpxBlockBytes = 8;
inline constexpr std::size_t kHpxHeaderBytes = 58;
inline constexpr std::string_view kHpxProfileSection = "HPX";
inline constexpr std::string_view kHpxProfileKey = "Key";
// The line that replaces a deciphered line holding a byte above 0x80.
inline constexpr std::string_view kHpxProcessError = "HPX-process-error!";

// Overwrites n bytes at p with value; the writes are never optimised away.
void wipeBytes(void* p, std::size_t n, std::uint8_t value);

// A 256-bit key that wipes itself when it goes.
class HpxKey {
public:
    HpxKey() = default;
    explicit HpxKey(std::span<const std::uint8_t, kHpxKeyBytes> bytes);
    HpxKey(const HpxKey& other) : bytes_(other.bytes_) {}
    HpxKey& operator=(const HpxKey& other) {
        bytes_ = other.bytes_;
        return *this;
    }
    ~HpxKey() { wipeBytes(bytes_.data(), bytes_.size(), 0); }

    // 64 hexadecimal digits, key byte 0 first; anything else gives none.
    static std::optional<HpxKey> fromHex(std::string_view hex);
    // The key compiled into the program.
    static HpxKey builtIn();

    std::span<const std::uint8_t, kHpxKeyBytes> bytes() const { return bytes_; }

private:
    std::array<std::uint8_t, kHpxKeyBytes> bytes_{};
};

// The key of the profile's [HPX] Key= entry, the built-in key when the entry is absent (or no
// profile is given); none when the entry is not 64 hexadecimal digits.
std::optional<HpxKey> hpxKeyFromProfile(const Profile* profile);

// GOST 28147-89 encipherment of one 64-bit block. Key words and block halves are read
// little-endian (key bytes 0..3 are the first key word, block bytes 0..3 the first half), and
// S-box row K1 substitutes the least significant nibble. The key schedule (the 32 round keys,
// the object's only member) is set to 0xA5 bytes when the object goes.
class Gost28147 {
public:
    explicit Gost28147(const HpxKey& key);
    ~Gost28147();
    Gost28147(const Gost28147&) = delete;
    Gost28147& operator=(const Gost28147&) = delete;

    void encipher(std::span<std::uint8_t, kHpxBlockBytes> block) const;

private:
    std::array<std::uint32_t, 32> schedule_{};
};

struct HpxText {
    bool ok = false;
    std::vector<std::string> lines;  // the plain lines, without their NULs
    std::string reason;              // why it could not be read; never holds key material
};

// Deciphers a whole .hpx file image. Fails when the header is short, has another magic or
// another header size, when the file ends before the body length, or when a line is longer
// than the script line buffer (511 characters). A line ending at the body's end without its
// NUL is kept.
HpxText readHpx(std::span<const std::uint8_t> file, const HpxKey& key);
// Reads and deciphers the file at path with the profile's key.
HpxText readHpxFile(const std::string& path, const Profile* profile);

}  // namespace zf
