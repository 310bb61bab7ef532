/*
 * Deciphers .hpx scripts. The header is checked first, and the body is then read only as far as
 * both the header's length word and the file allow. The key comes from the profile or is built in.
 * The body is deciphered with GOST 28147-89 in cipher feedback mode, eight bytes at a time, and
 * the plain bytes are split into lines at each NUL. The key, its text form, the key schedule and
 * the gamma buffer are overwritten once they are no longer used.
 */
#include "hpl/hpx_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>

#include "base/le_int.h"
#include "config/profile.h"
#include "hpl/source_lines.h"

namespace zf {

namespace {

// GOST R 34.11-94 test parameter set: row n substitutes nibble n (row 0 is K1, applied to the
// least significant nibble).
constexpr std::uint8_t kSBox[8][16] = {
    {4, 10, 9, 2, 13, 8, 0, 14, 6, 11, 1, 12, 7, 15, 5, 3},
    {14, 11, 4, 12, 6, 13, 15, 10, 2, 3, 8, 1, 0, 7, 5, 9},
    {5, 8, 1, 13, 10, 3, 4, 2, 14, 15, 12, 7, 6, 0, 9, 11},
    {7, 13, 10, 1, 0, 8, 9, 15, 14, 4, 6, 12, 11, 2, 5, 3},
    {6, 12, 7, 1, 5, 15, 13, 8, 4, 10, 9, 14, 0, 3, 11, 2},
    {4, 11, 10, 0, 7, 2, 1, 13, 3, 6, 8, 5, 9, 12, 15, 14},
    {13, 11, 4, 1, 3, 15, 5, 9, 0, 10, 14, 7, 6, 8, 2, 12},
    {1, 15, 13, 0, 5, 7, 10, 4, 9, 2, 3, 14, 6, 11, 8, 12},
};

// The key used when the profile names none.
constexpr std::array<std::uint8_t, kHpxKeyBytes> kBuiltInKey = {
    0x01, 0x96, 0x28, 0x83, 0xCC, 0x67, 0xF2, 0xD8, 0x0A, 0xC6, 0x3D, 0x21, 0x8B, 0x42, 0xA5, 0x81,
    0x1E, 0x0C, 0x39, 0xB5, 0x63, 0xB3, 0x7C, 0xB7, 0x7D, 0x88, 0x4B, 0x4F, 0xF0, 0x8B, 0x25, 0x4C,
};

// Fill byte for the key schedule in the Gost28147 destructor.
constexpr std::uint8_t kScheduleWipe = 0xA5;
constexpr std::size_t kMagicBytes = 4;
// Header offsets: the 16-bit header size at 4, the body length word at 10 and the eight-byte
// initial feedback block at 50.
constexpr std::size_t kHeaderSizeAt = 4;
constexpr std::size_t kBodyLengthAt = 10;
constexpr std::size_t kFeedbackAt = 50;

// Block halves, key words and the header's numbers are little-endian.
std::uint32_t loadLe32(const std::uint8_t* p) {
    // Copying through memcpy puts no alignment requirement on p.
    LeU32 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void storeLe32(std::uint8_t* p, std::uint32_t v) {
    const LeU32 le = v;
    std::memcpy(p, &le, sizeof le);
}

std::uint32_t roundFunction(std::uint32_t half, std::uint32_t roundKey) {
    // The key is added modulo 2^32; for example, 0xFFFFFFFF + 1 wraps to 0.
    const std::uint32_t t = half + roundKey;
    std::uint32_t s = 0;
    // Nibble n of the sum goes through row n of the table and is put back at the same position,
    // before the rotation left by 11.
    for (unsigned n = 0; n < 8; ++n) s |= std::uint32_t{kSBox[n][(t >> (4 * n)) & 0xF]} << (4 * n);
    return std::rotl(s, 11);
}

HpxText failure(std::string reason) {
    HpxText t;
    t.reason = std::move(reason);
    return t;
}

// The header's checks; empty when it is good.
std::string headerProblem(std::span<const std::uint8_t> file) {
    // The size check must come first, because the later checks index up to byte 5 and the callers
    // read offsets 10 and 50.
    if (file.size() < kHpxHeaderBytes) return "the file is shorter than its header";
    if (!std::equal(file.begin(), file.begin() + kMagicBytes, "HPX"))  // with its NUL
        return "not an enciphered script";
    // 16-bit little-endian value from bytes 4 and 5.
    const unsigned headerSize = file[kHeaderSizeAt] | unsigned{file[kHeaderSizeAt + 1]} << 8;
    if (headerSize != kHpxHeaderBytes) return "unknown header size";
    return {};
}

}  // namespace

void wipeBytes(void* p, std::size_t n, std::uint8_t value) {
    // The volatile writes keep the compiler from dropping stores to memory that is about to be
    // freed.
    volatile std::uint8_t* b = static_cast<volatile std::uint8_t*>(p);
    for (std::size_t i = 0; i < n; ++i) b[i] = value;
}

HpxKey::HpxKey(std::span<const std::uint8_t, kHpxKeyBytes> bytes) {
    std::copy(bytes.begin(), bytes.end(), bytes_.begin());
}

std::optional<HpxKey> HpxKey::fromHex(std::string_view hex) {
    // Exactly 64 characters are required, so 63 or 65 give none. A pair such as "0A" becomes byte
    // 0x0A, the high digit first.
    if (hex.size() != 2 * kHpxKeyBytes) return std::nullopt;
    HpxKey key;
    for (std::size_t i = 0; i < kHpxKeyBytes; ++i) {
        const int hi = hexDigitValue(hex[2 * i]);
        const int lo = hexDigitValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        key.bytes_[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return key;
}

HpxKey HpxKey::builtIn() { return HpxKey(kBuiltInKey); }

std::optional<HpxKey> hpxKeyFromProfile(const Profile* profile) {
    if (!profile) return HpxKey::builtIn();
    std::string text = profile->value(kHpxProfileSection, kHpxProfileKey);
    // Only an empty value falls back to the built-in key. A value that is present but malformed
    // gives none, and the read then fails.
    std::optional<HpxKey> key = text.empty() ? HpxKey::builtIn() : HpxKey::fromHex(text);
    // The string's buffer held the key as text, so it is cleared before the string is freed.
    wipeBytes(text.data(), text.size(), 0);
    return key;
}

Gost28147::Gost28147(const HpxKey& key) {
    const auto k = key.bytes();
    // Rounds 1 to 24 use key words 0 to 7 three times in order, and rounds 25 to 32 use them in
    // reverse, 7 down to 0.
    for (std::size_t i = 0; i < 24; ++i) schedule_[i] = loadLe32(&k[4 * (i % 8)]);
    for (std::size_t i = 0; i < 8; ++i) schedule_[24 + i] = loadLe32(&k[4 * (7 - i)]);
}

Gost28147::~Gost28147() { wipeBytes(schedule_.data(), sizeof schedule_, kScheduleWipe); }

void Gost28147::encipher(std::span<std::uint8_t, kHpxBlockBytes> block) const {
    std::uint32_t n1 = loadLe32(&block[0]);
    std::uint32_t n2 = loadLe32(&block[4]);
    // In each round, n2 XOR f(n1, k) becomes the new n1 and the old n1 moves to n2.
    for (const std::uint32_t k : schedule_) {
        const std::uint32_t t = n2 ^ roundFunction(n1, k);
        n2 = n1;
        n1 = t;
    }
    // The last round does not swap the halves.
    storeLe32(&block[0], n2);
    storeLe32(&block[4], n1);
}

HpxText readHpx(std::span<const std::uint8_t> file, const HpxKey& key) {
    if (std::string problem = headerProblem(file); !problem.empty()) return failure(problem);
    // In bounds: headerProblem has ensured that at least kHpxHeaderBytes bytes are present.
    const std::uint32_t bodyLength = loadLe32(&file[kBodyLengthAt]);
    const std::span<const std::uint8_t> body = file.subspan(kHpxHeaderBytes);
    // Bytes beyond bodyLength are ignored; too few bytes fail.
    if (body.size() < bodyLength) return failure("the file ends before its body does");

    const Gost28147 cipher(key);
    std::array<std::uint8_t, kHpxBlockBytes> feedback{};
    std::copy_n(file.begin() + kFeedbackAt, kHpxBlockBytes, feedback.begin());
    std::array<std::uint8_t, kHpxBlockBytes> gamma{};
    HpxText out;
    std::string line;
    bool damaged = false;  // a byte above 0x80 was deciphered in this line
    for (std::uint32_t i = 0; i < bodyLength; ++i) {
        const std::size_t at = i % kHpxBlockBytes;
        // At each eight-byte boundary the gamma is the encipherment of the previous ciphertext
        // block. The first block uses the header's initial block.
        if (at == 0) {
            gamma = feedback;
            cipher.encipher(gamma);
        }
        const std::uint8_t c = body[i];
        const std::uint8_t p = c ^ gamma[at];
        // Feedback takes the ciphertext byte, which chains the next block's gamma. It can be
        // overwritten in place because gamma was copied from it at this block's start.
        feedback[at] = c;
        // A NUL ends a line, so two NULs in a row give an empty line.
        if (p == 0) {
            out.lines.push_back(damaged ? std::string(kHpxProcessError) : line);
            line.clear();
            damaged = false;
            continue;
        }
        // The check runs before the append, so a line may hold exactly kHplLineChars characters;
        // one more non-NUL byte fails. The line number counts from 1.
        if (line.size() == kHplLineChars) {
            wipeBytes(gamma.data(), gamma.size(), 0);
            return failure("line " + std::to_string(out.lines.size() + 1) +
                           " is longer than " + std::to_string(kHplLineChars) + " characters");
        }
        // The mark stays set until the line's NUL, and the whole line is then replaced.
        damaged = damaged || p > 0x80;
        line.push_back(static_cast<char>(p));
    }
    // A remainder with no NUL is kept; an empty remainder adds no line.
    if (!line.empty()) out.lines.push_back(damaged ? std::string(kHpxProcessError) : line);
    // The cipher's key schedule is wiped by its destructor as the function returns.
    wipeBytes(gamma.data(), gamma.size(), 0);
    out.ok = true;
    return out;
}

HpxText readHpxFile(const std::string& path, const Profile* profile) {
    struct stat st {};
    // Directories and other non-regular files are rejected before anything is opened.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return failure("the file cannot be opened");
    std::ifstream in(path, std::ios::binary);
    if (!in) return failure("the file cannot be opened");
    std::vector<std::uint8_t> file(kHpxHeaderBytes);
    in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size()));
    // A file shorter than the header leaves a short vector, which headerProblem then reports.
    file.resize(static_cast<std::size_t>(in.gcount()));
    if (std::string problem = headerProblem(file); !problem.empty()) return failure(problem);
    // The body is read as far as the file goes, never sized by the header's word alone.
    const std::uint64_t want = std::uint64_t{kHpxHeaderBytes} + loadLe32(&file[kBodyLengthAt]);
    std::array<char, 65536> chunk{};
    // Reads in chunks of up to 64 KiB and stops at the wanted size or at the end of the stream. A
    // short file is reported by readHpx.
    while (file.size() < want && in) {
        const auto n = static_cast<std::size_t>(
            std::min<std::uint64_t>(chunk.size(), want - file.size()));
        in.read(chunk.data(), static_cast<std::streamsize>(n));
        file.insert(file.end(), chunk.begin(), chunk.begin() + in.gcount());
    }
    // The key is looked up only after the header has passed, so header errors are reported before
    // key errors.
    const std::optional<HpxKey> key = hpxKeyFromProfile(profile);
    if (!key) return failure("the [HPX] Key entry of the profile is not 64 hexadecimal digits");
    return readHpx(file, *key);
}

}  // namespace zf
