#pragma once
// Property checks of the self-clocked decoders: a line generated from random data, at a random
// rate, with random idle gaps (and, where the protocol lets a receiver find its way in, a start
// inside a frame) must decode to exactly the data that was generated. Each check takes a seed
// and returns an empty text when it holds, else what went wrong. Shared by the unit tests (a few
// hundred seeds) and the benchmark target (many more), so it holds no test-framework calls.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "decoder_bench.h"

namespace zf::property {

inline constexpr std::uint32_t kCapture = 1u << 17;
inline constexpr std::uint32_t kRate = DecoderBench::kRate;

// One line's levels laid out in time units of a fractional number of samples, with an optional
// jitter of up to one sample on every edge.
class Line {
public:
    Line(double samplesPerUnit, std::mt19937& rnd, bool jitter = false)
        : spu_(samplesPerUnit), rnd_(rnd), jitter_(jitter) {}

    void hold(bool high, double units) {
        t_ += units * spu_;
        long until = std::lround(t_);
        if (jitter_) until += static_cast<long>(rnd_() % 3) - 1;
        if (until < static_cast<long>(levels.size())) until = static_cast<long>(levels.size());
        levels.insert(levels.end(), static_cast<std::size_t>(until) - levels.size(), high ? 1 : 0);
        level = high;
    }
    bool full() const { return levels.size() + kCapture / 4 > kCapture; }
    std::size_t size() const { return levels.size(); }

    std::vector<std::uint8_t> levels;
    bool level = true;

private:
    double spu_;
    std::mt19937& rnd_;
    bool jitter_;
    double t_ = 0;
};

inline std::string hexBytes(const std::vector<std::uint32_t>& values, const char* format) {
    std::string out;
    char cell[16];
    for (std::uint32_t v : values) {
        std::snprintf(cell, sizeof cell, format, v);
        out += cell;
    }
    return out;
}

// Both texts from a little before the first place they differ.
inline std::string mismatch(const char* what, std::uint32_t seed, const std::string& want,
                            const std::string& got) {
    std::size_t at = 0;
    while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
    const std::size_t from = at > 40 ? at - 40 : 0;
    return std::string(what) + " seed " + std::to_string(seed) + " differs at " +
           std::to_string(at) + ":\n want " + want.substr(from, 120) + "\n got  " +
           got.substr(from, 120);
}

inline std::string afterFirstLine(const std::string& text) {
    const auto at = text.find("\r\n");
    return at == std::string::npos ? std::string() : text.substr(at + 2);
}

// The rate in a ";Baudrate=N" or "; Baudrate N" line.
inline double shownRate(const std::string& text) {
    const auto at = text.find("Baudrate");
    if (at == std::string::npos) return 0;
    return std::atof(text.c_str() + at + 9);
}

inline bool within(double shown, double truth, double share) {
    return std::fabs(shown - truth) <= share * truth;
}

// --- RS232: 8N1 characters, back to back or apart; the rate configured or measured ---

inline std::string rs232(std::uint32_t seed) {
    std::mt19937 rnd(seed);
    const bool measured = seed % 3 != 0;
    const bool jitter = measured && seed % 3 == 2;
    // Odd ratios of sample rate to baud rate, from 6 to 200 samples per bit (8 with jitter).
    const std::uint32_t baud = 5000 + rnd() % (jitter ? 120000 : 161000);
    const double spb = static_cast<double>(kRate) / baud;
    Line line(spb, rnd, jitter);
    line.hold(true, 2 + rnd() % 20);
    std::vector<std::uint32_t> sent;
    std::size_t startInside = 0;  // a run start inside the first character, or 0
    const bool midFrame = seed % 4 == 1;
    while (!line.full() && sent.size() < 400) {
        const std::uint32_t c = rnd() & 0xFF;
        const std::size_t charStart = line.size();
        line.hold(false, 1);
        for (int i = 0; i < 8; ++i) line.hold((c >> i & 1) != 0, 1);
        line.hold(true, 1);
        if (midFrame && startInside == 0) {
            // Somewhere in this character; a rest of a whole frame lets the receiver in.
            startInside = charStart + 1 + rnd() % static_cast<std::uint32_t>(9 * spb);
            line.hold(true, 11);
            continue;
        }
        sent.push_back(c);
        const std::uint32_t gap = rnd() % 4;
        if (gap != 0) line.hold(true, gap == 3 ? 1 + rnd() % 30 : 0.25 * gap);
    }
    line.hold(true, 12);
    DecoderBench b(kCapture);
    b.settings.viewHex = 1;
    b.decoders.catalogue.paramList(ParamListId::P3)[0].value = measured ? 0 : baud;
    b.select(43);
    b.putLine(line.levels, 0);
    const std::string text = b.run(static_cast<std::uint32_t>(startInside));
    const std::string want = hexBytes(sent, "%02X ");
    const std::string got = afterFirstLine(text);
    // From a start inside a character the receiver may show a stray character before the rest.
    // With edge jitter of a sample, a bit of fewer than 10 samples may be sampled in the wrong
    // bit; only the measured rate is checked there.
    const bool exact = !jitter || spb >= 10;
    const bool suffix = got.size() >= want.size() &&
                        got.compare(got.size() - want.size(), want.size(), want) == 0;
    const bool dataOk = !exact || (startInside != 0 ? suffix : got == want);
    if (!dataOk) return mismatch("rs232", seed, want, got);
    if (measured && !within(shownRate(text), baud, jitter ? 0.01 : 0.005))
        return mismatch("rs232 rate", seed, std::to_string(baud), text.substr(0, 20));
    return {};
}

// --- 1-Wire: resets, presence pulses and bytes with spikes in the slots' recovery ---

inline std::string oneWire(std::uint32_t seed) {
    std::mt19937 rnd(seed);
    static const std::uint32_t rates[] = {200000, 250000, 500000, 1000000, 2000000, 2700000};
    const std::uint32_t rate = rates[rnd() % std::size(rates)];
    const double perUs = rate / 1e6;
    Line line(perUs, rnd);  // units of 1 us
    line.hold(true, 100);
    std::string want;
    char cell[8];
    while (!line.full() && want.size() < 4000) {
        if (rnd() % 4 == 0) {
            line.hold(false, 480 + rnd() % 300);
            line.hold(true, 15 + rnd() % 30);
            line.hold(false, 60 + rnd() % 170);
            line.hold(true, 250 + rnd() % 200);
            want += "\r\nRESET\r\nPRESENCE\r\n";
        }
        const std::uint32_t bytes = 1 + rnd() % 4;
        for (std::uint32_t k = 0; k < bytes; ++k) {
            const std::uint32_t v = rnd() & 0xFF;
            for (int i = 0; i < 8; ++i) {
                if (v >> i & 1) {
                    // A low of 1.5 to 14 us, in whole samples (at least one).
                    const auto lo = static_cast<std::uint32_t>(std::ceil(1.5 * perUs));
                    const auto hi = std::max(lo, static_cast<std::uint32_t>(14 * perUs));
                    const double low = (lo + rnd() % (hi - lo + 1)) / perUs;
                    line.hold(false, low);
                    if (rnd() % 3 == 0 && rate >= 1000000) {
                        // A spike while the slot recovers, well before the slot ends.
                        const double before = 10 + rnd() % 30;
                        line.hold(true, before);
                        line.hold(false, 1);
                        line.hold(true, 72 - low - before - 1);
                    } else {
                        line.hold(true, 62 + rnd() % 18 - low);
                    }
                } else {
                    const double low = 20 + rnd() % 50;
                    line.hold(false, low);
                    line.hold(true, std::max(72 - low, 3 / perUs + 1) + rnd() % 10);
                }
            }
            std::snprintf(cell, sizeof cell, " %02X\r\n", v);
            want += cell;
        }
        line.hold(true, 100 + rnd() % 400);
    }
    DecoderBench b(kCapture);
    b.settings.viewHex = 1;
    b.settings.logicRate = rate;
    b.select(47);
    b.putLine(line.levels, 0);
    const std::string got = b.run();
    return got == want ? std::string()
                       : mismatch(("1-wire at " + std::to_string(rate) + " Hz").c_str(), seed,
                                  want, got);
}

// --- CAN: standard and extended frames apart by idle gaps, 2 to 20 samples per bit ---

inline std::uint32_t canCrc(const std::vector<int>& bits) {
    std::uint32_t reg = 0;
    for (int bit : bits) {
        const std::uint32_t feedback = static_cast<std::uint32_t>(bit) ^ (reg >> 14 & 1u);
        reg = (reg << 1) & 0x7FFFu;
        if (feedback) reg ^= 0x4599u;
    }
    return reg;
}

inline void pushBits(std::vector<int>& to, std::uint32_t value, unsigned n) {
    for (unsigned i = n; i-- > 0;) to.push_back(static_cast<int>(value >> i & 1u));
}

inline std::string can(std::uint32_t seed) {
    std::mt19937 rnd(seed);
    const bool measured = seed % 2 == 1;
    // Bit rates whose bit is a whole or odd fraction of samples, down to 2 samples per bit.
    const std::uint32_t baud = measured ? 50000 + rnd() % 150000 : kRate / (2 + rnd() % 19);
    Line line(static_cast<double>(kRate) / baud, rnd);
    line.hold(true, 11 + rnd() % 20);
    std::string want;
    char cell[32];
    for (int frames = 0; !line.full() && frames < 200; ++frames) {
        const bool ext = rnd() % 3 == 0;
        const std::uint32_t id = rnd() & 0x7FF;
        const std::uint32_t id2 = rnd() & 0x3FFFF;
        const std::uint32_t dlc = rnd() % 9;
        std::vector<int> content{0};
        pushBits(content, id, 11);
        if (ext) {
            pushBits(content, 3, 2);  // SRR, IDE
            pushBits(content, id2, 18);
            pushBits(content, 0, 3);  // RTR, r1, r0
        } else {
            pushBits(content, 0, 3);  // RTR, IDE, r0
        }
        pushBits(content, dlc, 4);
        std::vector<std::uint32_t> data;
        for (std::uint32_t k = 0; k < dlc; ++k) data.push_back(rnd() & 0xFF);
        for (std::uint32_t d : data) pushBits(content, d, 8);
        const std::uint32_t crc = canCrc(content);
        pushBits(content, crc, 15);
        std::vector<int> wire = canStuff(content);
        for (int bit : {1, 0, 1, 1, 1, 1, 1, 1, 1, 1}) wire.push_back(bit);
        for (int bit : wire) line.hold(bit != 0, 1);
        line.hold(true, 3 + rnd() % 30);
        // One list line per frame: the column fields, "EXT! " after an extended IDE.
        std::snprintf(cell, sizeof cell, "| %03X ", id);
        want += cell;
        if (ext) {
            std::snprintf(cell, sizeof cell, "| 1 | 1 EXT! | %04X ", id2);
            want += cell;
        } else {
            want += "| 0 | 0 ";
        }
        std::snprintf(cell, sizeof cell, "| %02X ", dlc);
        want += cell;
        if (dlc > 0) want += "| " + hexBytes(data, "%02X ");
        std::snprintf(cell, sizeof cell, "| %04X | 1 \r\n", crc);
        want += cell;
    }
    DecoderBench b(kCapture);
    b.settings.viewHex = 1;
    b.decoders.catalogue.paramList(ParamListId::P7)[0].value = measured ? 0 : baud;
    b.decoders.catalogue.paramList(ParamListId::P7)[1].value = 1;  // one line per frame
    b.select(49);
    b.putLine(line.levels, 0);
    const std::string text = b.run();
    const auto rows = text.find("ACK\r\n");
    const std::string got = rows == std::string::npos ? text : text.substr(rows + 5);
    if (got != want) return mismatch("can", seed, want, got);
    if (measured && !within(shownRate(text), baud, 0.005))
        return mismatch("can rate", seed, std::to_string(baud), text.substr(0, 20));
    return {};
}

// --- Manchester and Bi-Phase: frames of bytes apart by rests of the line ---

// The bytes of the decoder's hex view, in order ("41H" for Manchester, "41" for Bi-Phase).
inline std::vector<std::uint32_t> hexTokens(const std::string& text, bool withH) {
    std::vector<std::uint32_t> out;
    std::size_t i = 0;
    auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    while (i + 2 <= text.size()) {
        if (isHex(text[i]) && isHex(text[i + 1]) &&
            (!withH || (i + 2 < text.size() && text[i + 2] == 'H'))) {
            out.push_back(static_cast<std::uint32_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
            i += withH ? 3 : 2;
        } else {
            ++i;
        }
    }
    return out;
}

inline std::string lineCode(std::uint32_t seed, bool biPhase) {
    std::mt19937 rnd(seed);
    const bool measured = seed % 2 == 1;
    // Half cells of 4 to 60 samples: whole ones when configured, any when measured.
    const std::uint32_t configuredHalf = 4 + rnd() % 57;
    const double half = measured ? 6 + (rnd() % 5400) / 100.0 : configuredHalf;
    Line line(half, rnd);  // units of half a cell
    line.hold(false, 20);
    std::vector<std::uint32_t> sent;
    while (!line.full() && sent.size() < 2000) {
        const std::uint32_t n = 1 + rnd() % 6;
        for (std::uint32_t k = 0; k < n; ++k) {
            std::uint32_t v = rnd() & 0xFF;
            if (k == 0 && !biPhase) v |= 1;  // a Manchester frame starts with a 1 from rest
            sent.push_back(v);
            for (int i = 0; i < 8; ++i) {
                const bool bit = (v >> i & 1) != 0;
                if (biPhase) {
                    const bool start = !line.level;
                    if (bit) {
                        line.hold(start, 2);
                    } else {
                        line.hold(start, 1);
                        line.hold(!start, 1);
                    }
                } else {
                    line.hold(!bit, 1);
                    line.hold(bit, 1);
                }
            }
        }
        if (biPhase) {
            // A last 1 needs the edge that closes its cell; a last 0 ended at its middle edge.
            const bool lastOne = (sent.back() & 0x80) != 0;
            line.hold(lastOne ? !line.level : line.level, 4 + rnd() % 20);
        } else {
            line.hold(false, 8 + rnd() % 30);
        }
    }
    line.hold(!line.level, 4);
    DecoderBench b(kCapture);
    b.settings.viewHex = 1;
    const std::uint32_t baud = biPhase ? kRate / (2 * configuredHalf) : kRate / configuredHalf;
    b.decoders.catalogue.paramList(ParamListId::P5)[0].value = measured ? 0 : baud;
    b.settings.decoderShowHeader = 1;
    b.select(biPhase ? 46 : 45);
    b.putLine(line.levels, 0);
    const std::string text = b.run();
    const auto body = text.find("\r\n", text.find("Baudrate"));
    const std::vector<std::uint32_t> got =
        hexTokens(body == std::string::npos ? std::string() : text.substr(body), !biPhase);
    const char* what = biPhase ? "bi-phase" : "manchester";
    if (got != sent)
        return mismatch(what, seed, hexBytes(sent, "%02X "), hexBytes(got, "%02X "));
    const double truth = biPhase ? kRate / (2 * half) : kRate / half;
    if (measured && !within(shownRate(text), truth, 0.005))
        return mismatch(what, seed, std::to_string(truth), text.substr(0, 80));
    return {};
}

inline std::string manchester(std::uint32_t seed) { return lineCode(seed, false); }
inline std::string biPhase(std::uint32_t seed) { return lineCode(seed, true); }

// --- I2C: transfers with repeated STARTs, uneven clock phases (stretching) and idle gaps ---

inline std::string i2c(std::uint32_t seed) {
    std::mt19937 rnd(seed);
    constexpr std::uint8_t kScl = 1, kSda = 2;  // C1, C2
    const std::uint32_t longest = 1 + seed % 16;  // samples per clock phase, 1..longest
    std::vector<std::uint8_t> s;
    std::uint8_t lv = kScl | kSda;
    auto hold = [&] { s.insert(s.end(), 1 + rnd() % longest, lv); };
    auto set = [&](std::uint8_t line, bool on) { lv = on ? (lv | line) : (lv & ~line); };
    // A data or acknowledge bit: SDA changes somewhere in the low phase, then one clock pulse.
    auto bit = [&](bool b) {
        hold();
        set(kSda, b);
        hold();
        set(kScl, true);
        hold();
        set(kScl, false);
    };
    std::string want;
    hold();
    while (s.size() + 4096 < kCapture && want.size() < 4000) {
        const std::uint32_t parts = 1 + rnd() % 3;  // a START and then repeated STARTs
        for (std::uint32_t part = 0; part < parts; ++part) {
            if (lv & kScl) {
                hold();  // idle: both lines high
            } else {
                hold();  // after an acknowledge: release SDA, then SCL, for the repeated START
                set(kSda, true);
                hold();
                set(kScl, true);
                hold();
            }
            set(kSda, false);
            hold();
            set(kScl, false);
            want += " S ";
            const std::uint32_t bytes = rnd() % 6;
            for (std::uint32_t k = 0; k < bytes; ++k) {
                const std::uint32_t v = rnd() & 0xFF;
                for (int i = 7; i >= 0; --i) bit((v >> i & 1) != 0);
                bit(rnd() % 4 == 0);  // ACK mostly, a NACK now and then
                char cell[8];
                std::snprintf(cell, sizeof cell, "%02X ", v);
                want += cell;
            }
        }
        hold();  // STOP: SDA low while SCL low, SCL up, then SDA up
        set(kSda, false);
        hold();
        set(kScl, true);
        hold();
        set(kSda, true);
        want += " P\r\n";
        s.insert(s.end(), 1 + rnd() % 300, lv);  // the bus rests
    }
    DecoderBench b(kCapture);
    b.views(true, false, false, false);
    b.select(0);  // I2C Generic
    b.load(s);
    const std::string got = b.run();
    return got == want ? std::string() : mismatch("i2c", seed, want, got);
}

}  // namespace zf::property
