#pragma once
// Property checks of the decoders: lines generated from random data, at a random
// rate, with random idle gaps (and, where the protocol lets a receiver find its way in, a start
// inside a frame) must decode to exactly the data that was generated. Each check takes a seed
// and returns an empty text when it holds, else what went wrong. Shared by the unit tests (a few
// hundred seeds) and the benchmark target (many more), so it holds no test-framework calls.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "config/settings.h"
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
        // Kept on a grid far finer than a sample: a time meant to lie half a sample past an
        // edge then rounds the same way each time, so a stretch of whole samples keeps its length.
        t_ = std::round((t_ + units * spu_) * 1e6) / 1e6;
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
    // Odd ratios of sample rate to baud rate, from 6 to 200 samples per bit.
    const std::uint32_t baud = 5000 + rnd() % 161000;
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
    static const std::uint32_t rates[] = {100000,  200000,  250000, 500000,
                                          1000000, 2000000, 2700000};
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

// --- CAN: standard and extended frames apart by idle gaps, 2 to 20 samples per bit, a run
// started inside a frame ---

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
    const double spb = static_cast<double>(kRate) / baud;
    // A measured rate, now and then with a sample of jitter on every edge.
    const bool jitter = seed % 4 == 3 && spb >= 6;
    Line line(spb, rnd, jitter);
    line.hold(true, 11 + rnd() % 20);
    // A run started inside the first frame, before its acknowledge slot: the decoder waits for
    // the bus to be idle and shows nothing of that frame.
    const bool midFrame = seed % 4 == 2;
    std::uint32_t runStart = 0;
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
        const std::size_t frameStart = line.size();
        for (int bit : wire) line.hold(bit != 0, 1);
        line.hold(true, 3 + rnd() % 30);
        if (midFrame && frames == 0) {
            const auto beforeAck = static_cast<std::uint32_t>((wire.size() - 9) * spb);
            runStart = static_cast<std::uint32_t>(frameStart) + 1 + rnd() % (beforeAck - 1);
            continue;
        }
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
    const std::string text = b.run(runStart);
    const auto rows = text.find("ACK\r\n");
    const std::string got = rows == std::string::npos ? text : text.substr(rows + 5);
    // With jitter only the measured rate is checked: a sample of jitter at a few samples per
    // bit may move an edge past the sampling point.
    if (!jitter && got != want) return mismatch("can", seed, want, got);
    if (measured && !within(shownRate(text), baud, jitter ? 0.01 : 0.005))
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
    const bool jitter = seed % 4 == 3;  // measured, with a sample of jitter on every edge
    Line line(half, rnd, jitter);       // units of half a cell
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
    if (!jitter && got != sent)  // with jitter only the measured rate is checked
        return mismatch(what, seed, hexBytes(sent, "%02X "), hexBytes(got, "%02X "));
    const double truth = biPhase ? kRate / (2 * half) : kRate / half;
    if (measured && !within(shownRate(text), truth, jitter ? 0.01 : 0.005))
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

// --- Clocked buses: several lines of one capture, each phase of a random length ---

// The levels of several lines sample by sample; every hold lasts 1..longest samples, so clock
// phases come out uneven and data edges land anywhere inside the phase they belong to.
struct Pins {
    Pins(std::mt19937& random, std::uint32_t longestPhase, std::uint8_t idle)
        : rnd(random), longest(longestPhase), lv(idle) {}
    void hold() { s.insert(s.end(), 1 + rnd() % longest, lv); }
    void rest(std::uint32_t samples) { s.insert(s.end(), samples, lv); }
    void set(std::uint8_t line, bool on) { lv = on ? (lv | line) : (lv & ~line); }
    bool is(std::uint8_t line) const { return (lv & line) != 0; }
    std::uint32_t pos() const { return static_cast<std::uint32_t>(s.size()); }
    bool full() const { return s.size() + kCapture / 4 > kCapture; }
    // Now and then the clock runs on, with data, for another device on the bus while the one
    // decoded is not selected; it ends at its idle level.
    void otherDevice(std::uint8_t clock, std::uint8_t data, bool clockIdleHigh) {
        if (rnd() % 4 != 0) return;
        for (std::uint32_t k = 1 + rnd() % 20; k > 0; --k) {
            set(clock, !is(clock));
            set(data, false);
            set(data & static_cast<std::uint8_t>(rnd()), true);
            hold();
        }
        set(clock, clockIdleHigh);
        hold();
    }

    std::mt19937& rnd;
    std::uint32_t longest;
    std::uint8_t lv;
    std::vector<std::uint8_t> s;
};

// Four-wire buses on C1..C4.
inline constexpr std::uint8_t kSpiCs = 1, kSpiClk = 2, kSpiDi = 4, kSpiDo = 8;

// One bit with the clock idle low or high (SPI modes 0 and 3): data set while the clock is low,
// read by the rising edge; the chip drives DO (or lets it float) in the same low phase.
inline void spiBit(Pins& w, bool clockIdleHigh, bool di, bool dout) {
    if (clockIdleHigh) {
        w.set(kSpiClk, false);
        w.hold();
    }
    w.set(kSpiDi, di);
    w.hold();
    w.set(kSpiDo, dout);
    w.hold();
    w.set(kSpiClk, true);
    w.hold();
    if (!clockIdleHigh) w.set(kSpiClk, false);
}

// One clock of a Microwire-style bus: DI set while the clock is low; the chip's answer on DO
// (dout 0 or 1; -1 leaves DO as it is) changes a little after the rising edge and holds through
// the fall.
inline void microwireBit(Pins& w, bool di, int dout) {
    w.set(kSpiDi, di);
    w.hold();
    w.set(kSpiClk, true);
    w.hold();
    if (dout >= 0) w.set(kSpiDo, dout != 0);
    w.hold();
    w.set(kSpiClk, false);
}

// The end of a transfer: the clock back at its idle level, then CS high.
inline void spiDeselect(Pins& w, bool clockIdleHigh) {
    w.hold();
    if (clockIdleHigh && !w.is(kSpiClk)) {
        w.set(kSpiClk, true);
        w.hold();
    }
    w.set(kSpiCs, true);
}

// Loads a clocked capture: its last level held, then one change of C8 (a line none of these
// decoders reads) at the very end, so the scan, which stops before the last change, sees every
// change of the capture itself.
inline void loadClocked(DecoderBench& b, std::vector<std::uint8_t> s) {
    b.load(std::move(s));
    const std::uint32_t last = b.logicBuffer.capacity() - 1;
    b.logicBuffer.setSample(last, b.logicBuffer.getSample(last) ^ 0x80);
}

// A memory chip's dump as the decoders should leave it: for each address seen, the last value
// and whether it was read or written.
struct DumpModel {
    DumpModel(std::uint32_t sizeBytes, std::uint32_t dataWidth)
        : size(sizeBytes), words(dataWidth > 8), image(2 * std::size_t{sizeBytes}, 0) {}
    void store(std::uint32_t address, std::uint32_t value, char flag) {
        const std::size_t at = words ? 2 * std::size_t{address} : address;
        if (at + (words ? 1 : 0) >= size) return;
        image[at] = static_cast<std::uint8_t>(value);
        if (words) image[at + 1] = static_cast<std::uint8_t>(value >> 8);
        image[size + at] = static_cast<std::uint8_t>(flag);
    }
    // The bench's dump after a run in dump mode, or what differs.
    std::string check(const char* what, std::uint32_t seed, DecoderBench& b) const {
        b.settings.decoderDumpView = 1;
        b.frame();
        b.settings.decoderDumpView = 0;
        const auto got = b.decoders.output.dumpImage();
        for (std::size_t i = 0; i < image.size(); ++i) {
            const std::uint8_t have = i < got.size() ? got[i] : 0;
            if (have != image[i])
                return std::string(what) + " seed " + std::to_string(seed) + ": dump byte " +
                       std::to_string(i) + " is " + std::to_string(have) + ", want " +
                       std::to_string(image[i]);
        }
        return {};
    }
    std::uint32_t size;
    bool words;
    std::vector<std::uint8_t> image;
};

// With a run started inside the first transfer the decoder may show what it made of that
// transfer's tail; everything after it must be exact.
inline std::string checkText(const char* what, std::uint32_t seed, const std::string& want,
                             const std::string& got, bool suffixOnly) {
    const bool ok = suffixOnly ? got.size() >= want.size() &&
                                     got.compare(got.size() - want.size(), want.size(), want) == 0
                               : got == want;
    return ok ? std::string() : mismatch(what, seed, want, got);
}

// Runs a memory decoder over its capture: the texts of the transfers must come out exactly (after
// what a run started inside a transfer made of it), and a run from the start must leave the dump.
inline std::string checkMemory(const char* what, std::uint32_t seed, DecoderBench& b,
                               std::uint32_t chip, const std::vector<std::uint8_t>& samples,
                               const std::vector<std::string>& texts, std::size_t runStart,
                               const DumpModel& dump) {
    loadClocked(b, samples);
    b.select(chip);
    std::string want;
    for (const std::string& t : texts) want += t;
    const bool midFrame = runStart != 0;
    const std::string problem =
        checkText(what, seed, want, b.run(static_cast<std::uint32_t>(runStart)), midFrame);
    if (!problem.empty() || midFrame) return problem;
    return dump.check(what, seed, b);
}

// --- 25Cxxx SPI memories (and the M35080): both clock polarities, reads past the end ---

inline std::string eeprom25(std::uint32_t seed) {
    std::mt19937 rnd(seed);
    constexpr std::uint8_t kCs = 1, kClk = 2, kDi = 4, kDo = 8;
    const std::uint32_t chip = 11 + seed % 13;  // 25C010 .. 25C2048, M35080
    const bool variant = chip == 23;
    DecoderBench b(kCapture);
    b.views(true, false, false, false);
    const ChipEntry& entry = b.decoders.catalogue.entries[chip];
    const std::uint32_t ab = entry.addressBits, size = entry.size;
    const bool idleHigh = (seed / 13) % 2 == 1;  // clock polarity: SPI modes 0 and 3
    Pins w(rnd, 1 + seed % 12, kCs | (idleHigh ? kClk : 0));
    auto bit = [&](bool di, bool dout) { spiBit(w, idleHigh, di, dout); };
    auto bits = [&](std::uint32_t di, std::uint32_t n, std::int64_t dout = -1) {
        for (std::uint32_t i = n; i-- > 0;)
            bit((di >> i & 1) != 0, dout < 0 ? (rnd() & 1) != 0 : (dout >> i & 1) != 0);
    };
    DumpModel dump(size, 8);
    std::vector<std::string> texts;  // one per transfer
    std::size_t runStart = 0;
    const bool midFrame = seed % 5 == 2;
    char cell[64];
    w.rest(1 + rnd() % 40);
    while (!w.full() && texts.size() < 300) {
        const std::size_t transferStart = w.s.size();
        w.set(kCs, false);
        w.hold();
        std::string text;
        const std::uint32_t pick = rnd() % (variant ? 8 : 7);
        if (pick < 2) {
            const std::uint32_t cmd = pick == 0 ? 6 : 4;
            bits(cmd, 8);
            text = cmd == 6 ? "WREN\r\n" : "WRDI\r\n";
        } else if (pick == 2) {
            const std::uint32_t status = rnd() & 0xFF;
            bits(5, 8);
            bits(rnd() & 0xFF, 8, status);
            std::snprintf(cell, sizeof cell, "RDSR  %02X\r\n", status);
            text = cell;
        } else if (pick == 3) {
            const std::uint32_t status = rnd() & 0x8C;
            bits(1, 8);
            bits(status, 8);
            std::snprintf(cell, sizeof cell, "WRSR  %02X\r\n", status);
            text = cell;
        } else {
            // READ (now and then from near the end, running over it), WRITE within a page of
            // eight bytes, or WRINC with its 8-bit address.
            const bool write = pick == 5 || pick == 7;
            const bool wrinc = pick == 7;
            const std::uint32_t span = wrinc ? 256 : size;
            std::uint32_t a = rnd() % 3 == 0 && !write ? span - 1 - rnd() % 8 : rnd() % span;
            std::uint32_t count = 1 + rnd() % 24;
            if (write) count = 1 + rnd() % (8 - a % 8);
            const char* name = wrinc ? "WRINC" : write ? "WRITE" : "READ ";
            std::uint32_t instruction = wrinc ? 7 : write ? 2 : 3;
            if (ab == 8 && size > 256) instruction |= (a >> 8 & 1) << 3;  // A8 in bit 3
            bits(instruction, 8);
            bits(wrinc ? a : a & ((std::uint64_t{1} << ab) - 1), wrinc ? 8 : ab);
            for (std::uint32_t k = 0; k < count; ++k) {
                const std::uint32_t v = rnd() & 0xFF;
                if (write)
                    bits(v, 8);
                else
                    bits(rnd() & 0xFF, 8, v);
                if (k == 0)
                    std::snprintf(cell, sizeof cell, "%s %04X,%02X \r\n", name, a, v);
                else
                    std::snprintf(cell, sizeof cell, "%s %04X,%02X  ;>\r\n", name, a, v);
                text += cell;
                dump.store(a, v, write ? 'W' : 'R');
                a = (a + 1) % size;
            }
        }
        spiDeselect(w, idleHigh);
        if (midFrame && runStart == 0) {
            runStart = transferStart + 1 + rnd() % (w.s.size() - transferStart - 1);
        } else {
            texts.push_back(text);
        }
        w.hold();
        w.otherDevice(kClk, kDi | kDo, idleHigh);
        w.rest(rnd() % 200);
    }
    return checkMemory("25cxxx", seed, b, chip, w.s, texts, runStart, dump);
}

// --- 93Cxx Microwire memories: every command, sequential reads, busy polls between ---

inline std::string microwire93(std::uint32_t seed) {
    std::mt19937 rnd(seed);
    constexpr std::uint8_t kCs = kSpiCs, kDo = kSpiDo;
    static const std::uint32_t chips[] = {24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 41};
    const std::uint32_t chip = chips[seed % std::size(chips)];
    DecoderBench b(kCapture);
    b.views(true, false, false, false);
    const ChipEntry& entry = b.decoders.catalogue.entries[chip];
    const std::uint32_t ab = entry.addressBits, width = entry.dataWidth;
    const std::uint32_t words = entry.size / (width / 8);
    Pins w(rnd, 1 + seed % 12, 0);
    auto bit = [&](bool di, int dout) { microwireBit(w, di, dout); };
    auto bits = [&](std::uint32_t di, std::uint32_t n) {
        for (std::uint32_t i = n; i-- > 0;) bit((di >> i & 1) != 0, -1);
    };
    DumpModel dump(entry.size, width);
    std::vector<std::string> texts;
    std::size_t runStart = 0;
    const bool midFrame = seed % 5 == 3;
    char cell[64];
    const char* const valueFormat = width <= 8 ? ",%02X \r\n" : ",%04X \r\n";
    const std::uint32_t valueMask = width <= 8 ? 0xFF : 0xFFFF;
    w.rest(1 + rnd() % 40);
    while (!w.full() && texts.size() < 300) {
        const std::size_t transferStart = w.s.size();
        w.set(kCs, true);
        w.hold();
        // A few clocks with DI low before the start bit are no command.
        bits(0, rnd() % 3);
        bit(true, -1);
        std::string text;
        const std::uint32_t pick = rnd() % 7;
        std::uint32_t a = rnd() % words;
        if (pick <= 2) {  // READ, most often, of one or more words
            bits(2, 2);
            bits(a, ab);
            w.set(kDo, false);  // the dummy 0 before the data
            const std::uint32_t count = 1 + (rnd() % 3 == 0 ? rnd() % 20 : 0);
            for (std::uint32_t k = 0; k < count; ++k) {
                const std::uint32_t v = rnd() & valueMask;
                for (std::uint32_t i = width; i-- > 0;) bit(rnd() & 1, v >> i & 1);
                std::snprintf(cell, sizeof cell, "READ  %03X", a);
                text += cell;
                std::snprintf(cell, sizeof cell, valueFormat, v);
                text += cell;
                dump.store(a, v, 'R');
                a = (a + 1) % words;
            }
        } else if (pick == 3) {  // WRITE
            const std::uint32_t v = rnd() & valueMask;
            bits(1, 2);
            bits(a, ab);
            bits(v, width);
            std::snprintf(cell, sizeof cell, "WRITE %03X", a);
            text = cell;
            std::snprintf(cell, sizeof cell, valueFormat, v);
            text += cell;
            dump.store(a, v, 'W');
        } else if (pick == 4) {  // ERASE
            bits(3, 2);
            bits(a, ab);
            std::snprintf(cell, sizeof cell, "ERASE %03X\r\n", a);
            text = cell;
        } else {  // the extended commands: EWDS, WRAL, ERAL, EWEN by the two top address bits
            static const char* const names[4] = {"EWDS", "WRAL ", "ERAL", "EWEN"};
            const std::uint32_t x = rnd() % 4;
            bits(0, 2);
            bits(x << (ab - 2) | (rnd() & ((1u << (ab - 2)) - 1)), ab);
            text = names[x];
            if (x == 1) {
                const std::uint32_t v = rnd() & valueMask;
                bits(v, width);
                std::snprintf(cell, sizeof cell, valueFormat, v);
                text += cell;
            } else {
                text += "\r\n";
            }
        }
        w.hold();
        w.set(kCs, false);
        w.hold();
        // After a write the host raises CS again and waits for DO to show ready.
        if (rnd() % 3 == 0) {
            w.set(kCs, true);
            w.set(kDo, false);
            w.hold();
            w.rest(rnd() % 50);
            w.set(kDo, true);
            w.hold();
            w.set(kCs, false);
        }
        if (midFrame && runStart == 0) {
            runStart = transferStart + 1 + rnd() % (w.s.size() - transferStart - 1);
        } else {
            texts.push_back(text);
        }
        w.set(kDo, rnd() & 1);
        w.rest(rnd() % 200);
    }
    return checkMemory("93cxx", seed, b, chip, w.s, texts, runStart, dump);
}

// --- 24Cxxx I2C memories: writes, random and current-address reads, other devices between ---

inline std::string eeprom24(std::uint32_t seed) {
    std::mt19937 rnd(seed);
    constexpr std::uint8_t kScl = 1, kSda = 2;
    const std::uint32_t chip = 1 + seed % 10;  // 24C01 .. 24C512
    DecoderBench b(kCapture);
    b.views(true, false, false, false);
    const ChipEntry& entry = b.decoders.catalogue.entries[chip];
    const std::uint32_t ab = entry.addressBits, size = entry.size;
    const bool blockBits = ab > 8 && ab <= 11;
    const std::uint32_t pins = blockBits ? 0 : (rnd() % 8) << 1;  // the chip's address pins
    Pins w(rnd, 1 + seed % 12, kScl | kSda);
    auto bit = [&](bool v) {
        w.hold();
        w.set(kSda, v);
        w.hold();
        w.set(kScl, true);
        w.hold();
        w.set(kScl, false);
    };
    // A byte and its acknowledge; the receiver answers ACK unless told otherwise.
    auto byte = [&](std::uint32_t v, bool ack = true) {
        for (int i = 7; i >= 0; --i) bit((v >> i & 1) != 0);
        bit(!ack);
    };
    auto start = [&] {
        if (!w.is(kScl)) {  // a repeated START: release SDA, then SCL
            w.hold();
            w.set(kSda, true);
            w.hold();
            w.set(kScl, true);
        }
        w.hold();
        w.set(kSda, false);
        w.hold();
        w.set(kScl, false);
    };
    auto stop = [&] {
        w.hold();
        w.set(kSda, false);
        w.hold();
        w.set(kScl, true);
        w.hold();
        w.set(kSda, true);
    };
    auto control = [&](std::uint32_t a, bool read) {
        const std::uint32_t block = blockBits ? (a >> 8 & 7) << 1 : pins;
        return 0xA0u | block | (read ? 1u : 0u);
    };
    DumpModel dump(size, 8);
    std::vector<std::string> texts;
    std::size_t runStart = 0;
    const bool midFrame = seed % 5 == 4;
    const char* const readFormat = ab <= 8 ? "READ  %02X,%02X\r\n" : "READ  %04X,%02X\r\n";
    const char* const writeFormat = ab <= 8 ? "WRITE %02X,%02X\r\n" : "WRITE %04X,%02X\r\n";
    char cell[64];
    std::uint32_t address = 0;  // the chip's address counter
    bool counterKnown = true;   // false after a write (its page may have wrapped the counter)
    w.rest(1 + rnd() % 40);
    while (!w.full() && texts.size() < 300) {
        const std::size_t transferStart = w.s.size();
        std::string text;
        const std::uint32_t pick = rnd() % 6;
        auto readBytes = [&] {
            const std::uint32_t count = 1 + rnd() % 20;
            for (std::uint32_t k = 0; k < count; ++k) {
                const std::uint32_t v = rnd() & 0xFF;
                byte(v, k + 1 < count);  // the host ends a read with a NACK
                std::snprintf(cell, sizeof cell, readFormat, address, v);
                text += cell;
                dump.store(address, v, 'R');
                address = (address + 1) % size;
            }
        };
        start();
        if (pick <= 1 || (pick == 2 && !counterKnown)) {
            // A random read: the address written, a repeated START, then the data read; now and
            // then from near the end, running over it.
            address = rnd() % 3 == 0 ? size - 1 - rnd() % 8 : rnd() % size;
            byte(control(address, false));
            if (ab > 11) byte(address >> 8);
            byte(address & 0xFF);
            start();
            byte(control(address, true));
            readBytes();
            counterKnown = true;
        } else if (pick == 2) {  // a current-address read
            byte(control(address, true));
            readBytes();
        } else if (pick == 3) {  // a write inside a page of eight bytes, short of its end
            std::uint32_t a = rnd() % size;
            if (a % 8 == 7) --a;
            byte(control(a, false));
            if (ab > 11) byte(a >> 8);
            byte(a & 0xFF);
            for (std::uint32_t k = 1 + rnd() % (7 - a % 8); k > 0; --k) {
                const std::uint32_t v = rnd() & 0xFF;
                byte(v);
                std::snprintf(cell, sizeof cell, writeFormat, a, v);
                text += cell;
                dump.store(a, v, 'W');
                ++a;
            }
            counterKnown = false;
        } else if (pick == 4) {  // the host polls for the end of a write: no answer
            byte(control(rnd() % size, false), false);
        } else {                                            // another device on the bus
            byte((0x10 + 2 * (rnd() % 72)) | (rnd() & 1));  // below 0xA0
            for (std::uint32_t k = rnd() % 4; k > 0; --k) byte(rnd() & 0xFF);
        }
        stop();
        if (midFrame && runStart == 0) {
            runStart = transferStart + 1 + rnd() % (w.s.size() - transferStart - 1);
            counterKnown = false;  // the decoder did not see where this transfer left it
        } else {
            texts.push_back(text);
        }
        w.rest(rnd() % 200);
    }
    return checkMemory("24cxxx", seed, b, chip, w.s, texts, runStart, dump);
}

// --- Serial Sync: every chip-select mode, clock phase, bit order and word size ---

inline std::string serialSync(std::uint32_t seed) {
    std::mt19937 rnd(seed);
    constexpr std::uint8_t kCs = 1, kClk = 2, kDi = 4, kDo = 8;
    const std::uint32_t csMode = seed % 3;  // Off, active low, active high
    const bool lsbFirst = (seed / 3) % 2 == 1;
    const bool following = (seed / 6) % 2 == 1;
    const bool idleHigh = (seed / 12) % 2 == 1;
    const bool dual = (seed / 24) % 2 == 1;
    const std::uint32_t n = 1 + rnd() % 32;
    const bool midFrame = csMode != 0 && seed % 7 == 5;
    const std::uint8_t csIdle = csMode == 1 ? kCs : 0;
    Pins w(rnd, 1 + seed % 12, static_cast<std::uint8_t>(csIdle | (idleHigh ? kClk : 0)));
    const std::uint32_t valueMask = n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1;
    auto hexWord = [&](std::uint32_t v) {
        char cell[16];
        if (n <= 4)
            std::snprintf(cell, sizeof cell, " %01X ", v);
        else if (n <= 8)
            std::snprintf(cell, sizeof cell, " %02X ", v);
        else if (n <= 12)
            std::snprintf(cell, sizeof cell, " %03X ", v);
        else
            std::snprintf(cell, sizeof cell, " %04X ", v);
        return std::string(cell);
    };
    // One word: each bit is two clock edges, DI read at one and DO at the other; each data
    // line changes in the phase before the edge that reads it.
    auto word = [&](std::uint32_t di, std::uint32_t dout) {
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::uint32_t i = lsbFirst ? k : n - 1 - k;
            for (int e = 0; e < 2; ++e) {
                const bool rising = !w.is(kClk);
                w.hold();
                if (rising != following)
                    w.set(kDi, (di >> i & 1) != 0);
                else
                    w.set(kDo, (dout >> i & 1) != 0);
                w.hold();
                w.set(kClk, rising);
            }
        }
        return hexWord(di) + (dual ? hexWord(dout) : std::string());
    };
    std::vector<std::string> texts;  // one per chip-select frame (one in all with CS off)
    std::size_t runStart = 0;
    w.rest(1 + rnd() % 40);
    while (!w.full() && texts.size() < 400) {
        const std::size_t frameStart = w.s.size();
        w.set(kCs, csMode == 2);
        w.hold();
        std::string text;
        for (std::uint32_t k = 1 + rnd() % 4; k > 0; --k) {
            text += word(rnd() & valueMask, rnd() & valueMask);
            w.hold();
        }
        if (csMode == 0) {
            if (texts.empty()) texts.emplace_back();
            texts.back() += text;
            w.rest(rnd() % 100);
            continue;
        }
        w.set(kCs, csMode == 1);
        if (midFrame && runStart == 0) {
            runStart = frameStart + 1 + rnd() % (w.s.size() - frameStart - 1);
        } else {
            texts.push_back(text + "\r\n");
        }
        w.hold();
        w.otherDevice(kClk, kDi | kDo, idleHigh);
        w.rest(rnd() % 200);
    }
    DecoderBench b(kCapture);
    b.views(true, false, false, false);
    b.select(42);
    b.param(0, csMode);
    b.param(1, lsbFirst ? 1 : 0);
    b.param(2, following ? 1 : 0);
    b.param(3, n);
    b.channels[3].enabled = dual ? 1 : 0;
    b.load(w.s);
    std::string want;
    for (const std::string& t : texts) want += t;
    return checkText("serial sync", seed, want, b.run(static_cast<std::uint32_t>(runStart)),
                     midFrame);
}

// --- VAN: frames of 0 to 28 bytes in the enhanced Manchester code, apart by idle gaps ---

inline std::string van(std::uint32_t seed) {
    std::mt19937 rnd(seed);
    const bool measured = seed % 2 == 1;
    // Time slots of 3 to 20 samples: whole ones when configured, any when measured.
    const std::uint32_t slot = 3 + rnd() % 18;
    const std::uint32_t baud = measured ? 50000 + rnd() % 280000 : kRate / slot;
    // Measured, now and then with a sample of jitter on every edge.
    const bool jitter = seed % 4 == 3 && kRate >= 6 * baud;
    Line line(static_cast<double>(kRate) / baud, rnd, jitter);  // units of one time slot
    // A recording that starts inside a frame: the decoder finds its way in at the next start
    // of frame, after what it made of the rest of this one.
    const bool midFrame = seed % 5 == 1;
    line.hold(true, midFrame ? 0 : 10 + rnd() % 20);
    std::string want;
    std::size_t cut = 0;
    char cell[64];
    for (int frames = 0; !line.full() && frames < 200; ++frames) {
        std::vector<int> slots{0, 0, 0, 0, 1, 1, 1, 1, 0, 1};  // start of frame
        std::vector<int> crcBits;  // identifier, command and data: what the CRC covers
        const std::uint32_t id = rnd() & 0xFFF, com = rnd() & 0xF, count = rnd() % 29;
        pushBits(crcBits, id, 12);
        pushBits(crcBits, com, 4);
        std::vector<std::uint32_t> data;
        for (std::uint32_t k = 0; k < count; ++k) data.push_back(rnd() & 0xFF);
        for (std::uint32_t d : data) pushBits(crcBits, d, 8);
        std::uint32_t reg = 0x7FFF;
        for (int bit : crcBits) {
            const std::uint32_t feedback = static_cast<std::uint32_t>(bit) ^ (reg >> 14 & 1u);
            reg = (reg << 1) & 0x7FFFu;
            if (feedback) reg ^= 0x0F9Du;
        }
        const std::uint32_t crc = reg ^ 0x7FFF;
        std::vector<int> coded = crcBits;
        pushBits(coded, crc, 15);
        // After every four bits a Manchester bit, the last one's complement.
        for (std::size_t i = 0; i < coded.size(); ++i) {
            slots.push_back(coded[i]);
            if (i % 4 == 3) slots.push_back(!coded[i]);
        }
        slots.push_back(0);  // end of data: a Manchester bit that breaks the code
        slots.push_back(0);
        const bool ack = rnd() % 4 != 0;
        slots.push_back(1);
        slots.push_back(ack ? 0 : 1);
        const std::size_t frameStart = line.size();
        for (int level : slots) line.hold(level != 0, 1);
        line.hold(true, 12 + rnd() % 30);  // end of frame and the gap to the next
        if (midFrame && frames == 0) {
            cut =
                frameStart + 1 + rnd() % static_cast<std::uint32_t>(line.size() - frameStart - 20);
            continue;
        }
        std::snprintf(cell, sizeof cell, "\r\nSTART\r\nID:%03X \r\nCOM:", id);
        want += cell;
        std::snprintf(cell, sizeof cell, "EXT=%u RAK=%u R/W=%c RTR=%u ", com >> 3 & 1, com >> 2 & 1,
                      (com & 2) != 0 ? 'R' : 'W', com & 1);
        want += cell;
        if (count > 0) want += "\r\nDATA: " + hexBytes(data, "%02X ");
        std::snprintf(cell, sizeof cell, "\r\nCRC=%04X(OK)\r\nEOD\r\nACK:%s \r\n", crc,
                      ack ? "YES" : "NO");
        want += cell;
    }
    DecoderBench b(kCapture);
    b.views(true, false, false, false);
    b.select(50);
    b.param(0, measured ? 0 : baud);
    b.param(1, 1);  // View CRC
    b.param(2, 1);  // View START
    b.putLine(std::vector<std::uint8_t>(line.levels.begin() + static_cast<std::ptrdiff_t>(cut),
                                        line.levels.end()),
              0);
    const std::string text = b.run();
    const auto body = text.find("\r\n");
    const std::string got = body == std::string::npos ? text : text.substr(body + 2);
    // With jitter only the measured rate is checked.
    if (const std::string problem = checkText("van", seed, want, got, midFrame);
        !jitter && !problem.empty())
        return problem;
    if (measured && !within(shownRate(text), baud, jitter ? 0.01 : 0.005))
        return mismatch("van rate", seed, std::to_string(baud), text.substr(0, 20));
    return {};
}

// --- CXK101X: frames of address, command and data bytes; reads answered on DO ---

inline std::string cxk101x(std::uint32_t seed) {
    std::mt19937 rnd(seed);
    constexpr std::uint8_t kCs = 1, kClk = 2, kDi = 4, kDo = 8;
    static const char* const names[8] = {"?", "WRITE", "ALDW ", "TEST ",
                                         "?", "READ ", "TEST ", "TEST "};
    constexpr std::uint32_t chip = 37;
    // Now and then no DO channel: the chip then answers on the one data line the host reads.
    const bool withDo = seed % 4 != 3;
    const bool idleHigh = (seed / 4) % 2 == 1;  // clock polarity
    Pins w(rnd, 1 + seed % 12, kCs | (idleHigh ? kClk : 0));
    auto bit = [&](bool di, bool dout) { spiBit(w, idleHigh, di, dout); };
    auto byte = [&](std::uint32_t di, std::uint32_t dout) {
        for (int i = 7; i >= 0; --i) bit((di >> i & 1) != 0, (dout >> i & 1) != 0);
    };
    DumpModel dump(256, 8);
    std::vector<std::string> texts;
    std::size_t runStart = 0;
    const bool midFrame = seed % 5 == 2;
    char cell[64];
    w.rest(1 + rnd() % 40);
    while (!w.full() && texts.size() < 400) {
        const std::size_t transferStart = w.s.size();
        w.set(kCs, false);
        w.hold();
        std::string text;
        const std::uint32_t a = rnd() & 0xFF, cmd = rnd() % 8, value = rnd() & 0xFF;
        byte(a, rnd() & 0xFF);
        if (rnd() % 12 == 0) {
            // A transfer broken off after the command byte's first bits: nothing to show.
            for (std::uint32_t k = 1 + rnd() % 7; k > 0; --k) bit(rnd() & 1, rnd() & 1);
        } else {
            byte(cmd << 5 | (rnd() & 0x1F), rnd() & 0xFF);
            if (cmd == 5) {
                // A read: the chip answers on DO, or on the shared line without one.
                if (withDo)
                    byte(rnd() & 0xFF, value);
                else
                    byte(value, rnd() & 0xFF);
            } else {
                byte(value, rnd() & 0xFF);
            }
            std::snprintf(cell, sizeof cell, "%s %02X,%02X\r\n", names[cmd], a, value);
            text = cell;
            if (cmd == 5) dump.store(a, value, 'R');
            if (cmd == 1) dump.store(a, value, 'W');
        }
        spiDeselect(w, idleHigh);
        if (midFrame && runStart == 0) {
            runStart = transferStart + 1 + rnd() % (w.s.size() - transferStart - 1);
        } else {
            texts.push_back(text);
        }
        w.hold();
        w.otherDevice(kClk, kDi | kDo, idleHigh);
        w.rest(rnd() % 200);
    }
    DecoderBench b(kCapture);
    b.views(true, false, false, false);
    b.channels[3].enabled = withDo ? 1 : 0;
    return checkMemory("cxk101x", seed, b, chip, w.s, texts, runStart, dump);
}

// --- SDA2506: write, erase and read frames under CE, each read followed by its read-out ---

inline std::string sda2506(std::uint32_t seed) {
    std::mt19937 rnd(seed);
    constexpr std::uint8_t kC = 1, kD = 2, kCe = 4;
    constexpr std::uint32_t chip = 38;
    Pins w(rnd, 1 + seed % 12, 0);
    // D set while the clock is low, read by the rising edge.
    auto clockBit = [&](bool d) {
        w.set(kD, d);
        w.hold();
        w.set(kC, true);
        w.hold();
        w.set(kC, false);
    };
    auto bitsLsb = [&](std::uint32_t v, std::uint32_t n) {
        for (std::uint32_t i = 0; i < n; ++i) clockBit((v >> i & 1) != 0);
    };
    // A command frame: CE high around the clocks.
    auto frame = [&](std::uint32_t v, std::uint32_t n) {
        w.set(kCe, true);
        w.hold();
        bitsLsb(v, n);
        w.hold();
        w.set(kCe, false);
        w.hold();
    };
    DumpModel dump(128, 8);
    std::vector<std::string> texts;
    std::size_t runStart = 0;
    const bool midFrame = seed % 5 == 1;
    char cell[64];
    w.rest(1 + rnd() % 40);
    while (!w.full() && texts.size() < 400) {
        const std::size_t frameStart = w.s.size();
        const std::uint32_t a = rnd() & 0x7F, v = rnd() & 0xFF, pick = rnd() % 8;
        // A longer ERASE or READ frame keeps its last eight bits.
        const std::uint32_t lead = rnd() % 4 == 0 ? 1 + rnd() % 7 : 0;
        std::string text;
        if (pick <= 2) {
            frame((rnd() & 1) << 15 | a << 8 | v, 16);
            std::snprintf(cell, sizeof cell, "WRITE %02X,%02X\r\n", a, v);
            text = cell;
            dump.store(a, v, 'W');
        } else if (pick == 3) {
            frame((0x80 | a) << lead | (rnd() & ((1u << lead) - 1)), 8 + lead);
            std::snprintf(cell, sizeof cell, "ERASE %02X\r\n", a);
            text = cell;
        } else if (pick <= 6) {
            frame(a << lead | (rnd() & ((1u << lead) - 1)), 8 + lead);
            // The read-out: the first clock carries nothing, the next seven bits 0..6, and bit 7
            // stays on D after the last clock until CE rises again.
            clockBit(rnd() & 1);
            bitsLsb(v, 7);
            w.set(kD, (v >> 7 & 1) != 0);
            w.hold();
            w.hold();
            w.set(kCe, true);  // a pulse of CE ends the read-out
            w.hold();
            w.set(kCe, false);
            w.hold();
            std::snprintf(cell, sizeof cell, "READ  %02X,%02X\r\n", a, v);
            text = cell;
            dump.store(a, v, 'R');
        } else {
            // Frames of fewer than eight or more than sixteen clocks are dropped.
            frame(rnd(), rnd() % 2 == 0 ? rnd() % 8 : 17 + rnd() % 8);
        }
        if (midFrame && runStart == 0) {
            runStart = frameStart + 1 + rnd() % (w.s.size() - frameStart - 1);
        } else {
            texts.push_back(text);
        }
        w.set(kD, rnd() & 1);
        w.rest(rnd() % 200);
    }
    DecoderBench b(kCapture);
    b.views(true, false, false, false);
    return checkMemory("sda2506", seed, b, chip, w.s, texts, runStart, dump);
}

// --- S2100: reads after a reset or a chip-select pulse, running over the end of the array ---

inline std::string s2100(std::uint32_t seed) {
    std::mt19937 rnd(seed);
    constexpr std::uint8_t kCs = 1, kClk = 2, kDo = 4, kRst = 8;
    constexpr std::uint32_t chip = 39, size = 8;
    Pins w(rnd, 1 + seed % 12, kRst);
    // The chip's bit on DO while the clock is low, read by the rising edge.
    auto clockBit = [&](bool d) {
        w.set(kDo, d);
        w.hold();
        w.set(kClk, true);
        w.hold();
        w.set(kClk, false);
    };
    DumpModel dump(size, 8);
    std::vector<std::string> texts;
    std::size_t runStart = 0;
    const bool midFrame = seed % 5 == 3;
    char cell[64];
    w.rest(1 + rnd() % 40);
    while (!w.full() && texts.size() < 400) {
        const std::size_t sessionStart = w.s.size();
        std::string text;
        std::uint32_t first = 0;  // the bit the first clock brings
        if (rnd() % 3 != 0) {
            // A reset: bit 0 of the first byte is on DO as RST rises.
            w.set(kRst, false);
            w.hold();
            if (rnd() % 2 == 0) clockBit(rnd() & 1);  // a clock during reset does nothing
            w.hold();
            w.set(kDo, rnd() & 1);
            w.hold();
            first = w.is(kDo) ? 1 : 0;
            w.set(kRst, true);
            w.hold();
            text = "RESET\r\n";
        } else {
            // Deselected for a while (other traffic on the clock does nothing), then read from
            // address 0 again.
            w.set(kCs, true);
            w.hold();
            for (std::uint32_t k = rnd() % 10; k > 0; --k) clockBit(rnd() & 1);
            w.hold();
            w.set(kCs, false);
            w.hold();
        }
        bool afterReset = !text.empty();
        std::uint32_t a = 0;
        for (std::uint32_t k = 1 + rnd() % 12; k > 0; --k) {
            std::uint32_t v = rnd() & 0xFF;
            std::uint32_t from = 0;
            if (afterReset) {  // its bit 0 came with the reset
                v = (v & 0xFE) | first;
                from = 1;
                afterReset = false;
            }
            for (std::uint32_t i = from; i < 8; ++i) clockBit((v >> i & 1) != 0);
            std::snprintf(cell, sizeof cell, "READ %02X,%02X\r\n", a, v);
            text += cell;
            dump.store(a, v, 'R');
            a = (a + 1) % size;
        }
        // Now and then the host stops inside a byte.
        if (rnd() % 4 == 0)
            for (std::uint32_t k = 1 + rnd() % 7; k > 0; --k) clockBit(rnd() & 1);
        if (midFrame && runStart == 0) {
            runStart = sessionStart + 1 + rnd() % (w.s.size() - sessionStart - 1);
        } else {
            texts.push_back(text);
        }
        w.rest(rnd() % 200);
    }
    DecoderBench b(kCapture);
    b.views(true, false, false, false);
    return checkMemory("s2100", seed, b, chip, w.s, texts, runStart, dump);
}

// --- S2444: start bit, address, command, and 16-bit data least significant first ---

inline std::string s2444(std::uint32_t seed) {
    std::mt19937 rnd(seed);
    constexpr std::uint8_t kCs = 1, kClk = 2, kDi = 4, kDo = 8;
    static const char* const names[8] = {"WRDS", "STO", "SLEEP", "WRITE",
                                         "WREN", "RCL", "READ",  "READ"};
    constexpr std::uint32_t chip = 40;
    Pins w(rnd, 1 + seed % 12, 0);
    auto bit = [&](bool di, int dout) { microwireBit(w, di, dout); };
    auto bits = [&](std::uint32_t di, std::uint32_t n) {
        for (std::uint32_t i = n; i-- > 0;) bit((di >> i & 1) != 0, -1);
    };
    DumpModel dump(32, 16);
    std::vector<std::string> texts;
    std::size_t runStart = 0;
    const bool midFrame = seed % 5 == 4;
    char cell[64];
    w.rest(1 + rnd() % 40);
    while (!w.full() && texts.size() < 400) {
        const std::size_t transferStart = w.s.size();
        if (rnd() % 6 == 0) {
            // The start bit given by CS rising while DI and the clock are high.
            w.set(kDi, true);
            w.set(kClk, true);
            w.hold();
            w.set(kCs, true);
            w.hold();
            w.set(kClk, false);
        } else {
            w.set(kCs, true);
            w.hold();
            bits(0, rnd() % 3);  // clocks with DI low before the start bit are no command
            bit(true, -1);
        }
        const std::uint32_t a = rnd() % 16, cmd = rnd() % 8;
        bits(a, 4);
        bits(cmd, 3);
        std::string text = std::string("\r\n") + names[cmd];
        if (cmd == 3 || cmd >= 6) {
            std::uint32_t v = rnd() & 0xFFFF;
            if (cmd == 3) {
                for (std::uint32_t i = 0; i < 16; ++i) bit((v >> i & 1) != 0, -1);
            } else {
                // The answer from its bit 1 on, least significant first: the decoder shows
                // bit 0 as 0, so the word made here has it clear.
                v &= 0xFFFE;
                for (std::uint32_t i = 0; i < 16; ++i)
                    bit(rnd() & 1, static_cast<int>(i < 15 ? v >> (i + 1) & 1 : rnd() & 1));
            }
            std::snprintf(cell, sizeof cell, " %02X,%04X", a, v);
            text += cell;
            dump.store(a, v, cmd == 3 ? 'W' : 'R');
        }
        w.hold();
        w.set(kCs, false);
        if (midFrame && runStart == 0) {
            runStart = transferStart + 1 + rnd() % (w.s.size() - transferStart - 1);
        } else {
            texts.push_back(text);
        }
        w.hold();
        w.otherDevice(kClk, kDi | kDo, false);
        w.rest(rnd() % 200);
    }
    DecoderBench b(kCapture);
    b.views(true, false, false, false);
    return checkMemory("s2444", seed, b, chip, w.s, texts, runStart, dump);
}

// --- SLE4432/42: reset, a command framed by START and STOP, then what the card sends ---

inline std::string sle4432(std::uint32_t seed) {
    std::mt19937 rnd(seed);
    constexpr std::uint8_t kClk = 1, kData = 2, kRst = 4;
    constexpr std::uint32_t chip = 52;
    // The hex view alone puts a session on few lines; with another view each byte has its own.
    const bool hexOnly = seed % 2 == 0;
    Pins w(rnd, 1 + seed % 12, kData);
    auto clock = [&] {
        w.set(kClk, true);
        w.hold();
        w.set(kClk, false);
        w.hold();
    };
    auto byte = [&](std::uint32_t v) {  // least significant first, DATA set while CLK is low
        for (int i = 0; i < 8; ++i) {
            w.set(kData, (v >> i & 1) != 0);
            w.hold();
            clock();
        }
    };
    // START and STOP: DATA falls or rises while CLK is high.
    auto condition = [&](bool start) {
        w.set(kData, start);
        w.hold();
        w.set(kClk, true);
        w.hold();
        w.set(kData, !start);
        w.hold();
        w.set(kClk, false);
        w.hold();
    };
    DumpModel dump(256, 8);
    std::vector<std::string> texts;
    std::size_t runStart = 0;
    const bool midFrame = seed % 5 == 2;
    bool lineOpen = false;  // the text's last line has no line end yet
    char cell[64];
    auto put = [&](std::string& text, const std::string& piece) {
        text += piece;
        lineOpen = true;
    };
    auto endLine = [&](std::string& text) {
        if (lineOpen) text += "\r\n";
        lineOpen = false;
    };
    auto hexByte = [&](std::string& text, std::uint32_t v) {
        std::snprintf(cell, sizeof cell, hexOnly ? "%02X " : "%02X \r\n", v);
        put(text, cell);
    };
    w.rest(1 + rnd() % 40);
    while (!w.full() && texts.size() < 300) {
        const std::size_t sessionStart = w.s.size();
        // The line a session leaves open is ended by the next one's RESET: that line end is
        // counted with the session before, so each session's text starts at its RESET.
        if (!texts.empty()) endLine(texts.back());
        std::string text;
        w.set(kRst, true);
        w.hold();
        clock();
        w.set(kRst, false);
        w.hold();
        put(text, "RESET");
        endLine(text);
        condition(true);
        put(text, hexOnly ? "S " : " START\r\n");
        const std::uint32_t pick = rnd() % 4;
        const std::uint32_t a = rnd() & 0xFF, d = rnd() & 0xFF;
        const std::uint32_t command = pick <= 1        ? 0x30
                                      : pick == 2      ? 0x38
                                      : rnd() % 2 == 0 ? 0x31
                                                       : 0x34;
        for (std::uint32_t v : {command, a, d}) {
            byte(v);
            hexByte(text, v);
        }
        condition(false);
        put(text, hexOnly ? "P" : " STOP");
        endLine(text);
        if (command == 0x30) {
            // The card sends the memory from the address on, up to its end at most.
            for (std::uint32_t k = 0, n = 1 + rnd() % 24; k < n && a + k < 256; ++k) {
                const std::uint32_t v = rnd() & 0xFF;
                byte(v);
                hexByte(text, v);
                dump.store(a + k, v, 'R');
            }
        } else if (command == 0x38) {
            // The card writes: it holds DATA low for the clocks of its processing, then lets go.
            w.set(kData, false);
            const std::uint32_t clocks = 100 + rnd() % 120;
            for (std::uint32_t k = 0; k < clocks; ++k) clock();
            for (std::uint32_t k = 0; k < clocks / 8; ++k) hexByte(text, 0);
            w.set(kData, true);
            dump.store(a, d, 'W');
        } else {
            for (std::uint32_t k = 0; k < 4; ++k) {  // four bytes of another memory
                const std::uint32_t v = rnd() & 0xFF;
                byte(v);
                hexByte(text, v);
            }
        }
        w.hold();
        if (midFrame && runStart == 0) {
            runStart = sessionStart + 1 + rnd() % (w.s.size() - sessionStart - 1);
        } else {
            texts.push_back(text);
        }
        w.rest(rnd() % 200);
    }
    DecoderBench b(kCapture);
    b.views(true, !hexOnly, false, false);
    return checkMemory("sle4432", seed, b, chip, w.s, texts, runStart, dump);
}

// --- Pulse width: a stream of bits coded as long or short periods, edges jittered ---

inline std::string pulseWidth(std::uint32_t seed) {
    std::mt19937 rnd(seed);
    const bool jitter = seed % 3 == 0;
    const std::uint32_t width = 12 + rnd() % 290;
    const std::uint32_t n = 1 + rnd() % 32;
    const bool msbFirst = seed % 2 == 0;
    Line line(1, rnd, jitter);  // units of one sample
    // The line rests low; its first rise opens the first period.
    line.hold(false, 5 + rnd() % 100);
    // A short period is at most width - 3 samples, a long one at least width + 2, so two
    // samples of jitter on a period never move it across the width.
    const std::uint32_t shortest = std::max<std::uint32_t>(6, width / 3);
    std::vector<std::uint32_t> words;
    while (!line.full() && words.size() < 2000) {
        std::uint32_t v = 0;
        for (std::uint32_t k = 0; k < n; ++k) {
            const bool one = (rnd() & 1) != 0;
            const std::uint32_t period =
                one ? width + 2 + rnd() % (width + 1) : shortest + rnd() % (width - 2 - shortest);
            const std::uint32_t high = 3 + rnd() % (period - 5);
            line.hold(true, high);
            line.hold(false, period - high);
            v |= (one ? 1u : 0u) << (msbFirst ? n - 1 - k : k);
        }
        words.push_back(v);
    }
    line.hold(true, 3);  // the rise that closes the last period
    std::string want;
    char cell[24];
    for (std::uint32_t v : words) {
        std::snprintf(cell, sizeof cell, " %02XH\r\n", v);
        want += cell;
    }
    DecoderBench b(kCapture);
    b.views(true, false, false, false);
    b.select(48);
    b.param(0, width);
    b.param(1, n);
    b.param(2, msbFirst ? 0 : 1);
    b.putLine(line.levels, 0);
    return checkText("pulse width", seed, want, b.run(), false);
}

// --- Parallel bus: values apart by random holds, lines switching with skew, channels moved ---

inline std::string parallelBus(std::uint32_t seed) {
    std::mt19937 rnd(seed);
    DecoderBench b(kCapture);
    b.select(51);
    const bool hex = rnd() % 4 != 0, dec = rnd() % 2 == 0, ascii = rnd() % 2 == 0;
    const bool bin = rnd() % 3 == 0;
    b.views(hex, dec, ascii, bin);
    // Signal k on a shuffled channel; now and then a channel is disabled and reads low.
    std::uint32_t channelOf[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    if (seed % 2 == 1) std::shuffle(std::begin(channelOf), std::end(channelOf), rnd);
    for (std::size_t k = 0; k < 8; ++k)
        b.decoders.channelTable[k].channel = static_cast<std::int32_t>(channelOf[k]);
    std::uint8_t enabled = 0xFF;
    if (seed % 3 == 2) {
        const unsigned off = rnd() % 8;
        b.channels[off].enabled = 0;
        enabled = static_cast<std::uint8_t>(~(1u << off));
    }
    auto busValue = [&](std::uint8_t sample) {
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 8; ++k)
            if (sample & enabled & (1u << channelOf[k])) v |= 1u << k;
        return v;
    };
    std::vector<std::uint8_t> s(1 + rnd() % 50, static_cast<std::uint8_t>(rnd()));
    const std::uint32_t runStart = seed % 4 == 1 ? 1 + rnd() % 20000 : 0;
    while (s.size() + kCapture / 4 < kCapture) {
        auto next = static_cast<std::uint8_t>(rnd());
        if (rnd() % 3 == 0) {
            // The lines settle one by one, a sample apart: each step is a value of its own.
            std::uint8_t cur = s.back();
            for (unsigned bit = 0; bit < 8; ++bit) {
                const auto m = static_cast<std::uint8_t>(1u << bit);
                if ((cur ^ next) & m && rnd() % 2 == 0) {
                    cur ^= m;
                    s.push_back(cur);
                }
            }
        }
        s.insert(s.end(), 1 + rnd() % 40, next);
    }
    std::string want;
    char cell[40];
    for (std::size_t p = std::size_t{runStart} + 1; p < s.size(); ++p) {
        if ((s[p] & enabled) == (s[p - 1] & enabled)) continue;
        const std::uint32_t v = busValue(s[p]);
        if (bin) {
            for (int i = 7; i >= 0; --i) want += (v >> i & 1) ? '1' : '0';
            want += ' ';
        }
        if (hex) {
            std::snprintf(cell, sizeof cell, "%02X", v);
            want += cell;
        }
        if (dec) {
            std::snprintf(cell, sizeof cell, " %03u", v);
            want += cell;
        }
        if (ascii && v >= 32) {
            std::snprintf(cell, sizeof cell, " '%c'", static_cast<int>(v));
            want += cell;
        }
        want += "\r\n";
    }
    b.load(s);
    return checkText("parallel bus", seed, want, b.run(runStart), false);
}

}  // namespace zf::property
