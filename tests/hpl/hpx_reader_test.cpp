// Enciphered scripts: the block cipher and the cipher feedback against published known answers,
// the reader's limits, the key from the profile, and .hpx files compiled as plain scripts are.
#include "hpl/hpx_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <new>
#include <sstream>

#include "config/profile.h"
#include "hpl_fixture.h"
#include "hpx_writer.h"
#include "temp_dir.h"

namespace zf {
namespace {

using test::Bytes;
using test::hexBytes;
using test::hpxKey;

std::string hex(const Bytes& b) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (const std::uint8_t x : b) s += {digits[x >> 4], digits[x & 15]};
    return s;
}

// A 256-bit number as printed in the standard's examples (most significant word first) as key
// bytes 0..31: the last word printed is key word 0.
std::string keyBytesOf(std::string_view printed) {
    std::string words[8];
    std::istringstream in{std::string(printed)};
    for (auto& w : words) in >> w;
    std::string out;
    for (int w = 7; w >= 0; --w)
        for (int b = 3; b >= 0; --b) out += words[w].substr(static_cast<std::size_t>(2 * b), 2);
    return out;
}

// GOST R 34.11-94, Appendix A (reproduced in RFC 5831, section 7.3.1): hashing the 32-byte
// message "This is message, length=32 bytes" from H = 0 enciphers the four zero words h1..h4 of
// H under the keys K1..K4 it derives, giving S1..S4. The standard prints keys and results as
// numbers, most significant word first; the first half of a block is its low word.
TEST(Gost28147, EnciphersThePublishedHashExampleBlocks) {
    struct Case {
        const char* key;
        std::uint32_t high, low;
    };
    const Case cases[] = {
        {"733D2C20 65686573 74746769 79676120 626E7373 20657369 326C6568 33206D54", 0x42ABBCCE,
         0x32BC0B1B},
        {"110C733D 0D166568 130E7474 06417967 1D00626E 161A2065 090D326C 4D393320", 0x5203EBC8,
         0x5D9BCFFD},
        {"80B111F3 730DF216 850013F1 C7E1F941 620C1DFF 3ABAE91A 3FA109F2 F513B239", 0x8D345899,
         0x00FF0E28},
        {"A0E2804E FF1B73F2 ECE27A00 E7B8C7E1 EE1D620C AC0CC5BA A804C05E A18B0AEC", 0xE7860419,
         0x0D2A562D},
    };
    for (const Case& c : cases) {
        const Gost28147 cipher(hpxKey(keyBytesOf(c.key)));
        std::array<std::uint8_t, 8> block{};
        cipher.encipher(block);
        const std::uint32_t low = block[0] | block[1] << 8 | block[2] << 16 | std::uint32_t{block[3]} << 24;
        const std::uint32_t high = block[4] | block[5] << 8 | block[6] << 16 | std::uint32_t{block[7]} << 24;
        EXPECT_EQ(high, c.high) << c.key;
        EXPECT_EQ(low, c.low) << c.key;
    }
}

// 64-bit cipher feedback with the same S-boxes: the vectors Bouncy Castle publishes in its
// GOST28147Test (numbers 4 and 6, bytes as written there). They exercise a non-zero feedback
// block and several blocks of feedback.
struct CfbVector {
    const char* key;
    const char* iv;
    const char* plain;
    const char* cipher;
};
constexpr CfbVector kCfbVectors[] = {
    {"aafd12f659cae63489b479e5076ddec2f06cb58faafd12f659cae63489b479e5", "aafd12f659cae634",
     "000102030405060708090a0b0c0d0e0fff0102030405060708090a0b0c0d0e0f",
     "29b7083e0a6d955ca0ec5b04fdb4ea41949f1dd2efdf17baffc1780b031f3934"},
    {"546d203368656c326973652073736e62206167796967747473656865202c3d73", "1234567890abcdef",
     "0000000000000000", "b587f7a0814c911d"},
};

TEST(HpxCipher, FeedbackModeMatchesPublishedVectors) {
    for (const CfbVector& v : kCfbVectors) {
        const Bytes iv = hexBytes(v.iv);
        EXPECT_EQ(hex(test::hpxEncipher(hpxKey(v.key), std::span<const std::uint8_t, 8>(iv.data(), 8),
                                        hexBytes(v.plain))),
                  v.cipher);
    }
}

// The reader deciphers the published cipher texts to the published plain texts, seen as lines:
// a NUL ends a line, and a line holding a byte above 0x80 (0xFF here) reads as the marker.
TEST(HpxReader, DeciphersThePublishedCipherTexts) {
    const std::vector<std::string> expected[] = {
        {"", std::string(kHpxProcessError)},
        std::vector<std::string>(8, ""),
    };
    for (std::size_t i = 0; i < std::size(kCfbVectors); ++i) {
        const CfbVector& v = kCfbVectors[i];
        const Bytes body = hexBytes(v.cipher);
        const Bytes iv = hexBytes(v.iv);
        const HpxText t = readHpx(
            test::hpxFile(body, std::span<const std::uint8_t, 8>(iv.data(), 8),
                          static_cast<std::uint32_t>(body.size())),
            hpxKey(v.key));
        ASSERT_TRUE(t.ok) << t.reason;
        EXPECT_EQ(t.lines, expected[i]);
    }
}

TEST(HpxReader, LinesAndTheirLimits) {
    const HpxKey key = HpxKey::builtIn();
    const std::string longest(kHplLineChars, 'x');
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> expected;  // empty with ok false: the file is refused
        bool ok;
    };
    const Case cases[] = {
        {{"[READ]", "R1=5", ""}, {"[READ]", "R1=5", ""}, true},
        {{longest}, {longest}, true},
        {{"R1=1", longest + "y"}, {}, false},
        {{"R1=1", "PRINT(\"\x81\")", "R2=2"}, {"R1=1", std::string(kHpxProcessError), "R2=2"}, true},
        {{"PRINT(\"\x80\")"}, {"PRINT(\"\x80\")"}, true},  // 0x80 itself is kept
    };
    for (const Case& c : cases) {
        const HpxText t = readHpx(test::hpxScript(c.lines, key), key);
        EXPECT_EQ(t.ok, c.ok) << t.reason;
        if (c.ok) EXPECT_EQ(t.lines, c.expected);
        else EXPECT_FALSE(t.reason.empty());
    }

    // Reading stops at the body length; a last line without its NUL is kept.
    Bytes f = test::hpxScript({"R1=1", "R2=2"}, key);
    const std::uint32_t shorter = 4 + 1 + 2;  // "R1=1", its NUL, "R2"
    f[10] = shorter;
    const HpxText t = readHpx(f, key);
    ASSERT_TRUE(t.ok) << t.reason;
    EXPECT_EQ(t.lines, (std::vector<std::string>{"R1=1", "R2"}));
}

// Bad headers, a short body and an overlong line give result 10 through the compile; the
// reason never shows the key.
TEST(HpxReader, BadFilesGiveResult10) {
    test::TempDir dir;
    const HpxKey key = HpxKey::builtIn();
    const Bytes good = test::hpxScript({"[READ]", "R1=5"}, key);
    Bytes badMagic = good;
    badMagic[3] = 'X';
    Bytes badSize = good;
    badSize[4] = 57;
    Bytes shortBody = good;
    shortBody.pop_back();
    const Bytes header(good.begin(), good.begin() + 57);
    const Bytes overlong = test::hpxScript({"[READ]", std::string(kHplLineChars + 1, 'R')}, key);
    const std::pair<const char*, Bytes> cases[] = {
        {"magic.hpx", badMagic},   {"size.hpx", badSize},         {"short.hpx", shortBody},
        {"header.HPX", header},    {"overlong.hpx", overlong},    {"empty.hpx", {}},
    };
    for (const auto& [name, bytes] : cases) {
        std::ofstream(dir.file(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        test::HplBench b;
        HplTarget t = hplTarget(b);
        EXPECT_EQ(hplCompileFile(t, dir.file(name), &b.error), kHplFileError) << name;
        EXPECT_FALSE(b.error.reason.empty()) << name;
        EXPECT_TRUE(b.hplProgram.lastCompileFailed) << name;
    }
}

// An .hpx file compiles to exactly what its plain text compiles to; the key comes from the
// profile's [HPX] section, and a file is unreadable under another key.
TEST(HpxReader, CompilesAsThePlainScriptWithTheProfileKey) {
    std::ifstream in(std::string(ZFTOOL_HPL_SCRIPTS) + "/i2c_decoder.hpl", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    std::vector<std::string> lines;
    std::istringstream ls(text);
    for (std::string l; std::getline(ls, l);) lines.push_back(l);

    const std::string keyHex = "000102030405060708090a0b0c0d0e0f101112131415161718191A1B1C1D1E1F";
    test::TempDir dir;
    const Bytes file = test::hpxScript(lines, hpxKey(keyHex));
    std::ofstream(dir.file("i2c.hpx"), std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));

    test::HplBench plain;
    ASSERT_EQ(plain.compile(text), kHplCompiled);

    Profile profile;
    profile.parse("[HPX]\nKey=" + keyHex + "\n");
    test::HplBench enciphered;
    HplTarget t = hplTarget(enciphered);
    ASSERT_EQ(hplCompileFile(t, dir.file("i2c.hpx"), &enciphered.error, &profile), kHplCompiled)
        << enciphered.error.text() << enciphered.error.reason;
    EXPECT_EQ(enciphered.code(), plain.code());
    EXPECT_EQ(enciphered.texts(), plain.texts());
    EXPECT_EQ(enciphered.hplProgram.context.info, plain.hplProgram.context.info);

    // The same file under the built-in key (no profile, or a profile without the entry).
    Profile none;
    for (const Profile* p : std::initializer_list<const Profile*>{nullptr, &none}) {
        test::HplBench wrong;
        HplTarget w = hplTarget(wrong);
        EXPECT_NE(hplCompileFile(w, dir.file("i2c.hpx"), &wrong.error, p), kHplCompiled);
    }
}

TEST(HpxReader, KeyFromTheProfile) {
    const std::string keyHex(64, 'a');
    struct Case {
        const char* profile;
        bool ok;
        bool builtIn;
    };
    const Case cases[] = {
        {"", true, true},
        {"[HPX]\n", true, true},
        {"[HPX]\nKey=\n", true, true},
        {"[HPX]\nKey=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n", true, false},
        {"[HPX]\nKey=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n", false, false},
        {"[HPX]\nKey=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n", false, false},
        {"[HPX]\nKey=gaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n", false, false},
    };
    for (const Case& c : cases) {
        Profile p;
        p.parse(c.profile);
        const auto key = hpxKeyFromProfile(&p);
        ASSERT_EQ(key.has_value(), c.ok) << c.profile;
        if (!key) continue;
        const auto want = c.builtIn ? HpxKey::builtIn() : hpxKey(keyHex);
        EXPECT_TRUE(std::equal(key->bytes().begin(), key->bytes().end(), want.bytes().begin()))
            << c.profile;
    }
}

// The key schedule is overwritten with 0xA5 when the cipher goes, however the compiler
// optimises: the storage is looked at after the destructor ran.
TEST(Gost28147, KeyScheduleIsWipedWhenItGoes) {
    static_assert(sizeof(Gost28147) == 128);
    alignas(Gost28147) std::uint8_t storage[sizeof(Gost28147)] = {};
    auto* cipher = new (storage) Gost28147(hpxKey(std::string(64, 'f')));
    std::array<std::uint8_t, 8> block{};
    cipher->encipher(block);
    EXPECT_NE(storage[0], 0xA5);
    cipher->~Gost28147();
    for (const std::uint8_t b : storage) ASSERT_EQ(b, 0xA5);
}

}  // namespace
}  // namespace zf
