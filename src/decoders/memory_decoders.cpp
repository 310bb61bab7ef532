#include "decoders/memory_decoders.h"

#include <cstdint>

#include "capture/sample_buffer.h"
#include "decoders/clocked_serial_scan.h"
#include "decoders/decoder_declaration.h"
#include "decoders/event_sink.h"

namespace zf {

namespace {

// Signal k as a sample bit. Decoders that set no mask of their own read under the run's enabled
// channels, so a signal on a disabled channel reads as always low.
std::uint8_t signalBit(const DecoderJob& job, std::size_t k) {
    return static_cast<std::uint8_t>(job.channels.mask(k));
}
std::uint8_t enabledSignalBit(const DecoderJob& job, std::size_t k) {
    return static_cast<std::uint8_t>(job.channels.mask(k) & job.run.enabledMask);
}

bool rises(std::uint8_t prev, std::uint8_t cur, std::uint8_t bit) {
    return !(prev & bit) && (cur & bit);
}
bool falls(std::uint8_t prev, std::uint8_t cur, std::uint8_t bit) {
    return (prev & bit) && !(cur & bit);
}
unsigned level(std::uint8_t sample, std::uint8_t bit) { return (sample & bit) ? 1u : 0u; }

// Most events of these chips carry a byte.
constexpr DecoderEvent event(EventKind kind, std::uint32_t start, std::uint32_t end,
                             std::uint32_t value, std::uint32_t aux = 0, std::uint8_t bits = 8,
                             std::uint8_t flags = 0) {
    return makeEvent(kind, start, end, value, aux, bits, flags);
}

// --- 25Cxxx ---

// One 25Cxxx run: an 8-bit instruction, then up to three phases (address or status, the first
// data byte, each further data byte) of the lengths the command table gives.
class Eeprom25Scan {
public:
    Eeprom25Scan(const DecoderJob& job, EventSink& sink)
        : sink_(sink),
          variant_(job.kind == DecoderKind::M35080),
          addressBits_(job.run.addressBits),
          size_(job.run.size),
          bits_(sink.wantsBits()) {
        for (std::uint32_t c = 0; c < 8; ++c)
            table_[c] = eeprom25Command(c, variant_, addressBits_);
    }

    // CS high ends the command; one cut inside its address, status or first data byte is
    // incomplete.
    void deselect(std::uint32_t p) {
        const bool cut = (state_ == 1 || state_ == 2) && table_[cmd_].phase[state_ - 1] != 0;
        sink_.emit(event(EventKind::Stop, p, p, 0, 0, 0, cut ? kEventIncomplete : 0));
        cmd_ = 0;
        n_ = 0;
        state_ = 0;
        v_ = u_ = 0;
    }

    void clock(std::uint32_t p, unsigned di, unsigned dout) {
        if (n_ == 0) firstBitPos_ = p;
        v_ = 2 * v_ + di;
        u_ = 2 * u_ + dout;
        if (bits_) {
            bit(p, di, 0);
            if (state_ >= 2) bit(p, dout, 1);
        }
        ++n_;
        if (state_ == 0) {
            if (n_ == 8) instruction(p);
            return;
        }
        if (n_ != table_[cmd_].phase[state_ - 1]) return;
        n_ = 0;
        if (state_ == 1)
            addressPhase(p);
        else
            dataPhase(p);
        v_ = u_ = 0;
    }

private:
    void bit(std::uint32_t p, unsigned value, std::uint8_t row) {
        DecoderEvent e = event(EventKind::Bit, p, p, value, 0, 1);
        e.row = row;
        sink_.emit(e);
    }
    bool isWrite() const { return cmd_ == 2 || (variant_ && cmd_ == 7); }
    bool isAccess() const { return isWrite() || cmd_ == 3; }

    void instruction(std::uint32_t p) {
        cmd_ = v_ & 7;
        // Small chips carry address bit 8 in instruction bit 3.
        address_ = addressBits_ == 8 ? (v_ & 8) << 5 : 0;
        sink_.emit(event(EventKind::Command, firstBitPos_, p, cmd_, v_));
        state_ = table_[cmd_].phase[0] == 0 ? 0 : 1;
        n_ = v_ = u_ = 0;
    }
    void addressPhase(std::uint32_t p) {
        address_ |= v_;
        if (cmd_ == 1 || cmd_ == 5)  // the status the host writes or the chip sends
            sink_.emit(event(EventKind::Byte, firstBitPos_, p, cmd_ == 1 ? v_ : u_, firstBitPos_));
        else if (isAccess())
            sink_.emit(event(EventKind::Address, firstBitPos_, p, address_, 0, 16));
        state_ = table_[cmd_].phase[1] == 0 ? 0 : 2;
    }
    // Only reads and writes have data phases.
    void dataPhase(std::uint32_t p) {
        const EventKind kind = isWrite() ? EventKind::Write : EventKind::Read;
        sink_.emit(event(kind, firstBitPos_, p, isWrite() ? v_ : u_, address_));
        address_ = nextAddress(address_, size_);
        state_ = 3;
    }

    EventSink& sink_;
    const bool variant_;
    const std::uint32_t addressBits_;
    const std::uint32_t size_;
    const bool bits_;
    SpiCommand table_[8];
    int state_ = 0;  // 0 instruction, 1 address or status, 2 first data byte, 3 further data
    std::uint32_t cmd_ = 0;
    std::uint32_t n_ = 0;
    std::uint32_t v_ = 0;  // DI
    std::uint32_t u_ = 0;  // DO
    std::uint32_t address_ = 0;
    std::uint32_t firstBitPos_ = 0;
};

// --- 93Cxx ---

// One 93Cxx run: a start bit, a 2-bit opcode, the address and, for a write or read, a data word;
// a read goes on with the next words while CS stays high and the clock runs.
class Microwire93Scan {
public:
    Microwire93Scan(const DecoderJob& job, EventSink& sink, const ScanRange& range)
        : sink_(sink),
          range_(range),
          cs_(enabledSignalBit(job, 0)),
          clk_(enabledSignalBit(job, 1)),
          di_(enabledSignalBit(job, 2)),
          addressBits_(job.run.addressBits),
          dataWidth_(job.run.dataWidth),
          bits_(sink.wantsBits()) {
        // Without a DO channel the chip's answer is read from DI (a shared data line).
        const std::uint8_t dout = enabledSignalBit(job, 3);
        answer_ = dout != 0 ? dout : di_;
        // Where the two top address bits of an extended command lie; kept inside the register.
        topShift_ = addressBits_ >= 2 ? addressBits_ - 2 : 0;
        // A sequential read wraps at the end of the array: the chip's words, or every address
        // the address bits can name when the entry gives no size.
        const std::uint32_t words = job.run.size / (dataWidth_ > 8 ? 2 : 1);
        addressCount_ = words > 0            ? words
                        : addressBits_ >= 32 ? 0
                                             : std::uint32_t{1} << addressBits_;
    }

    void change(std::uint32_t p, std::uint8_t prev, std::uint8_t cur) {
        if (!(cur & cs_)) {
            // Every change with CS low ends the open line; one event stands for a run of them.
            if (selected_) sink_.emit(event(EventKind::Stop, p, p, 0, 0, 0));
            selected_ = false;
            f_ = n_ = l_ = 0;
            state_ = 1;
            return;
        }
        selected_ = true;
        if (!rises(prev, cur, clk_)) return;
        if (state_ == 1) {
            if (cur & di_) startBit(p);
            return;
        }
        if (state_ >= 2) clock(p, cur);
    }

private:
    void startBit(std::uint32_t p) {
        sink_.emit(event(EventKind::Start, p, p, 1, 0, 1));
        f_ = n_ = l_ = 0;
        state_ = 2;
        m_ = p;
    }

    void clock(std::uint32_t p, std::uint8_t cur) {
        f_ = 2 * f_ + level(cur, di_);
        // The chip shifts its answer out after the rising edge: take it where the clock is low.
        const std::uint32_t q = nextClockLow(range_, p, clk_);
        l_ = 2 * l_ + level(range_.samples[q], answer_);
        if (state_ == 3 && n_ == addressBits_ / 2) m_ = p;
        if (state_ >= 4 && n_ == dataWidth_ / 2) m_ = p;
        if (bits_) {
            const bool answerBit = state_ >= 4 && o_ == 2;
            sink_.emit(event(EventKind::Bit, answerBit ? q : p, answerBit ? q : p,
                             answerBit ? (l_ & 1) : (f_ & 1), 0, 1));
        }
        ++n_;
        if (state_ == 2) {
            if (n_ == 2) opcode(p);
        } else if (state_ == 3) {
            if (n_ == addressBits_) address(p);
        } else if (n_ == dataWidth_) {
            data(p);
        }
    }

    void opcode(std::uint32_t p) {
        o_ = f_ & 3;
        // Opcode 0 is named by the top address bits, once they are in.
        if (o_ != 0) sink_.emit(event(EventKind::Command, m_, p, o_, 0, 2));
        f_ = n_ = l_ = 0;
        state_ = 3;
    }

    void address(std::uint32_t p) {
        if (o_ == 0) {
            const std::uint32_t x = topShift_ < 32 ? (f_ >> topShift_) & 3 : 0;
            sink_.emit(event(EventKind::Command, m_, p, 0, x, 2));
            state_ = x == 1 ? 4 : 0;  // only WRAL has data
        } else {
            sink_.emit(event(EventKind::Address, m_, p, f_, 0, 16));
            h_ = f_;
            state_ = o_ == 3 ? 0 : 4;
        }
        f_ = n_ = l_ = 0;
    }

    void data(std::uint32_t p) {
        const EventKind kind = o_ == 2   ? EventKind::Read
                               : o_ == 1 ? EventKind::Write
                                         : EventKind::Word;  // WRAL: every word
        const auto width = static_cast<std::uint8_t>(dataWidth_ > 32 ? 32 : dataWidth_);
        sink_.emit(event(kind, m_, p, o_ == 2 ? l_ : f_, h_, width));
        f_ = n_ = l_ = 0;
        if (o_ == 2) {
            h_ = nextAddress(h_, addressCount_);
            state_ = 5;
        } else {
            state_ = 0;
        }
    }

    EventSink& sink_;
    const ScanRange& range_;
    const std::uint8_t cs_, clk_, di_;
    std::uint8_t answer_ = 0;
    const std::uint32_t addressBits_, dataWidth_;
    const bool bits_;
    std::uint32_t topShift_ = 0;
    std::uint32_t addressCount_ = 0;
    bool selected_ = true;  // no change with CS low since the last with CS high
    // 0 done, waiting for CS low; 1 start bit; 2 opcode; 3 address; 4 data; 5 the next words
    // of a READ, which the chip goes on sending while CS stays high and the clock runs
    int state_ = 1;
    std::uint32_t o_ = 0;
    std::uint32_t f_ = 0;  // DI, most significant first
    std::uint32_t l_ = 0;  // data out
    std::uint32_t n_ = 0;
    std::uint32_t m_ = 0;  // label position
    std::uint32_t h_ = 0;  // address of the data phase
};

}  // namespace

SpiCommand eeprom25Command(std::uint32_t cmd, bool variant, std::uint32_t addressBits) {
    switch (cmd & 7) {
        case 1: return {"WRSR ", {8, 0, 0}};
        case 2: return {"WRITE", {addressBits, 8, 8}};
        case 3: return {"READ ", {addressBits, 8, 8}};
        case 4: return {"WRDI", {0, 0, 0}};
        case 5: return {"RDSR ", {8, 0, 0}};
        case 6: return {"WREN", {0, 0, 0}};
        case 7: return variant ? SpiCommand{"WRINC", {8, 8, 8}} : SpiCommand{"?", {0, 0, 0}};
        default: return {"?", {0, 0, 0}};
    }
}

int decodeEeprom25(DecoderJob& job) {
    const std::uint8_t cs = enabledSignalBit(job, 0);
    const std::uint8_t clk = enabledSignalBit(job, 1);
    const std::uint8_t di = enabledSignalBit(job, 2);
    const std::uint8_t dout = enabledSignalBit(job, 3);
    // Only CS and CLK edges act; the data lines are read at the clock edge.
    const std::uint8_t edges = cs | clk;
    const std::uint8_t lines = cs | clk | di | dout;

    EventSink sink(job);
    sink.header();
    Eeprom25Scan scan(job, sink);
    const ScanRange range = scanRangeOf(job, false);
    forEachMaskedChange(range, edges, [&](std::uint32_t p, std::uint8_t prev, std::uint8_t) {
        const std::uint8_t cur = range.samples[p] & lines;
        if (cur & cs) {
            // Only the change that raises CS can end a command: every other leaves state 0.
            if (!(prev & cs)) scan.deselect(p);
            return;
        }
        if (rises(prev, cur, clk)) scan.clock(p, level(cur, di), level(cur, dout));
    });
    return 0;
}

int decodeMicrowire93(DecoderJob& job) {
    job.buffer.setMask(job.run.enabledMask);
    EventSink sink(job);
    sink.header();
    const ScanRange range = scanRangeOf(job, false);
    Microwire93Scan scan(job, sink, range);
    // Every enabled channel counts: a change anywhere with CS low ends the open line.
    forEachMaskedChange(
        range, static_cast<std::uint8_t>(job.run.enabledMask),
        [&](std::uint32_t p, std::uint8_t prev, std::uint8_t cur) { scan.change(p, prev, cur); });
    return 0;
}

// --- CXK101X ---

int decodeCxk101x(DecoderJob& job) {
    const std::uint8_t cs = enabledSignalBit(job, 0);
    const std::uint8_t clk = enabledSignalBit(job, 1);
    const std::uint8_t di = enabledSignalBit(job, 2);
    const std::uint8_t dout = enabledSignalBit(job, 3);
    const std::uint8_t edges = cs | clk;
    const std::uint8_t lines = cs | clk | di | dout;

    EventSink sink(job);
    sink.header();
    std::uint32_t n = 0, v = 0, u = 0, k = 0, a = 0, c = 0, frameStart = 0;
    const ScanRange range = scanRangeOf(job, false);
    forEachMaskedChange(range, edges, [&](std::uint32_t p, std::uint8_t prev, std::uint8_t) {
        const std::uint8_t cur = range.samples[p] & lines;
        if (falls(prev, cur, cs)) n = v = u = k = 0;
        // While CS is high the chip is not selected: the clock belongs to another device.
        if ((cur & cs) || !rises(prev, cur, clk)) return;
        if (n == 0 && k == 0) frameStart = p;
        v = 2 * v + level(cur, di);
        u = 2 * u + level(cur, dout);
        if (++n != 8) return;
        ++k;
        if (k == 1) {
            a = v;
        } else if (k == 2) {
            c = v;
        } else {
            // Address, command byte (the command in its top three bits), data.
            const std::uint32_t command = (c >> 5) & 7;
            const std::uint32_t value = dout != 0 && command == 5 ? u : v;
            const EventKind kind = command == 5   ? EventKind::Read
                                   : command == 1 ? EventKind::Write
                                                  : EventKind::Word;
            sink.emit(event(EventKind::Command, frameStart, p, command, a, 3));
            sink.emit(event(kind, frameStart, p, value, a));
            k = 0;
        }
        n = v = u = 0;
    });
    return 0;
}

// --- SDA2506 ---

int decodeSda2506(DecoderJob& job) {
    const std::uint8_t c = enabledSignalBit(job, 0);
    const std::uint8_t d = enabledSignalBit(job, 1);
    const std::uint8_t ce = enabledSignalBit(job, 2);
    const std::uint8_t mask = c | d | ce;

    EventSink sink(job);
    sink.header();
    std::uint32_t acc = 0;
    std::uint32_t count = 0;
    std::uint32_t ra = 0;
    std::uint32_t frameStart = 0;

    auto endFrame = [&](std::uint32_t p, std::uint8_t prev) {
        if (prev & ce) {
            if (count == 16) {
                sink.emit(event(EventKind::Write, frameStart, p, acc & 0xFF, (acc >> 8) & 0x7F));
            } else if (count >= 8 && count <= 15) {
                // A longer command keeps its last eight bits: an erase, or a read whose data
                // come in the next frame.
                acc >>= count - 8;
                if (!(acc & 0x80)) ra = acc & 0x7F;
                sink.emit(event(EventKind::Command, frameStart, p, acc & 0xFF, acc & 0x7F));
            }
        } else if (count == 8) {
            // The first clock of a read-out carries no data; the level after the last one is
            // the top bit.
            const std::uint32_t data = ((level(prev, d) << 7) + (acc >> 1)) & 0xFF;
            sink.emit(event(EventKind::Read, frameStart, p, data, ra));
        }
        acc = 0;
        count = 0;
        frameStart = p;
    };

    const ScanRange range = scanRangeOf(job, false);
    bool lastWasChange = false;
    forEachMaskedChange(range, mask, [&](std::uint32_t p, std::uint8_t prev, std::uint8_t cur) {
        if (rises(prev, cur, c)) {
            if (count < 15) acc += level(cur, d) << count;
            if (count < UINT32_MAX) ++count;
        }
        const bool last = p == range.last;
        if (last) lastWasChange = true;
        if (((prev ^ cur) & ce) || last) endFrame(p, prev);
    });
    // The last position ends a frame even when nothing changes there.
    if (!range.empty && range.last > range.first && !lastWasChange)
        endFrame(range.last, range.samples[range.last] & mask);
    return 0;
}

// --- S2100 ---

int decodeS2100(DecoderJob& job) {
    const std::uint8_t cs = enabledSignalBit(job, 0);
    const std::uint8_t clk = enabledSignalBit(job, 1);
    const std::uint8_t dout = enabledSignalBit(job, 2);
    const std::uint8_t rst = enabledSignalBit(job, 3);
    const std::uint8_t mask = cs | clk | dout | rst;
    const std::uint32_t size = job.run.size;

    EventSink sink(job);
    sink.header();
    std::uint32_t a = 0;
    unsigned n = 0;
    std::uint32_t s = 0;
    std::uint32_t byteStart = 0;
    bool resetPending = false;
    forEachMaskedChange(scanRangeOf(job, false), mask,
                        [&](std::uint32_t p, std::uint8_t prev, std::uint8_t cur) {
                            if (cur & cs) {
                                a = n = s = 0;
                                return;
                            }
                            if (!(cur & rst)) {
                                a = n = s = 0;
                                resetPending = true;
                                return;
                            }
                            if (resetPending) {
                                sink.emit(event(EventKind::Reset, p, p, 0, 0, 0));
                                // The chip presents bit 0 of the first byte as reset ends.
                                s = level(prev, dout);
                                n = 1;
                                byteStart = p;
                                resetPending = false;
                            }
                            if (!rises(prev, cur, clk)) return;
                            if (n == 0) byteStart = p;
                            if (cur & dout) s += 1u << n;
                            if (n == 7) {
                                sink.emit(event(EventKind::Read, byteStart, p, s, a));
                                a = nextAddress(a, size);
                                s = 0;
                                n = 0;
                            } else {
                                ++n;
                            }
                        });
    return 0;
}

// --- S2444 ---

int decodeS2444(DecoderJob& job) {
    const std::uint8_t cs = enabledSignalBit(job, 0);
    const std::uint8_t clk = enabledSignalBit(job, 1);
    const std::uint8_t di = enabledSignalBit(job, 2);
    const std::uint8_t dout = enabledSignalBit(job, 3);
    const std::uint8_t answer = dout != 0 ? dout : di;
    const std::uint8_t edges = cs | clk;
    const std::uint8_t lines = cs | clk | di | dout;
    const std::uint32_t addressBits = job.run.addressBits;
    const std::uint32_t dataWidth = job.run.dataWidth;

    EventSink sink(job);
    sink.header();
    const ScanRange range = scanRangeOf(job, false);
    int state = 0;  // 0 idle, 1 address, 2 command, 3 data
    std::uint32_t f = 0, d = 0, n = 0, address = 0, cmd = 0, phaseStart = 0;
    forEachMaskedChange(range, edges, [&](std::uint32_t p, std::uint8_t prev, std::uint8_t) {
        const std::uint8_t cur = range.samples[p] & lines;
        if (!(cur & cs)) {
            f = n = d = 0;
            state = 0;
            return;
        }
        const bool clockRises = rises(prev, cur, clk);
        if (state == 0) {
            if (rises(prev, cur, cs) && (cur & di) && (cur & clk)) {
                state = 1;
            } else if (clockRises && (cur & di)) {
                f = n = d = 0;
                state = 1;
            }
            return;
        }
        if (!clockRises) return;

        if (n == 0) phaseStart = p;
        f = 2 * f + level(cur, di);
        const std::uint32_t q = nextClockLow(range, p, clk);
        if ((range.samples[q] & answer) && n < 32) d |= 1u << n;
        ++n;

        if (state == 1) {
            if (n != addressBits) return;
            address = f;
            f = n = d = 0;
            state = 2;
        } else if (state == 2) {
            if (n != 3) return;
            cmd = f & 7;
            sink.emit(event(EventKind::Command, phaseStart, p, cmd, address, 3));
            f = n = d = 0;
            state = cmd == 3 || cmd >= 6 ? 3 : 0;
        } else {
            if (n != dataWidth) return;
            // Both READ codes take the chip's answer; WRITE the reversed DI bits.
            const bool read = cmd >= 6;
            const std::uint32_t value = read ? (d << 1) & 0xFFFE : reverseBits(f, dataWidth);
            sink.emit(event(read ? EventKind::Read : EventKind::Write, phaseStart, p, value,
                            address, 16));
            state = 0;
            n = f = d = 0;
        }
    });
    return 0;
}

// --- SLE4432/42 ---

int decodeSle4432(DecoderJob& job) {
    const std::uint8_t clk = signalBit(job, 0);
    const std::uint8_t data = signalBit(job, 1);
    const std::uint8_t rst = signalBit(job, 2);
    const std::uint8_t mask = clk | data | rst;
    job.buffer.setMask(mask);

    EventSink sink(job);
    sink.header();
    const bool bits = sink.wantsBits();
    bool resetSeen = false;
    bool commandPhase = true;
    unsigned n = 0;
    std::uint32_t b = 0;
    std::uint32_t k = 0;
    char mode = 0;  // 'R', 'W' or none
    std::uint32_t j = 0;
    std::uint32_t byteStart = 0;

    // A whole byte: the command, the address, the write's data, then what follows the STOP.
    auto byte = [&](std::uint32_t p) {
        if (k == 0 && (b == 0x30 || b == 0x38)) {
            sink.emit(event(EventKind::Command, byteStart, p, b, 0));
            mode = b == 0x30 ? 'R' : 'W';
            k = 1;
            return;
        }
        sink.emit(event(EventKind::Byte, byteStart, p, b, byteStart));
        if (k == 1) j = b;
        // A write's third byte is the value written at the address (what the card clocks while
        // it writes is no data); a read's data follow the command from the address on.
        if (mode == 'W' && k == 2) sink.emit(event(EventKind::Write, byteStart, p, b, j));
        if (mode == 'R' && k > 2) {
            sink.emit(event(EventKind::Read, byteStart, p, b, j));
            ++j;
        }
        if (k < UINT32_MAX) ++k;
    };

    forEachMaskedChange(
        scanRangeOf(job, false), mask, [&](std::uint32_t p, std::uint8_t prev, std::uint8_t cur) {
            if (cur & rst) {
                resetSeen = true;
                n = 0;
                b = 0;
                return;
            }
            if (resetSeen) {
                resetSeen = false;
                n = 0;
                sink.emit(event(EventKind::Reset, p, p, 0, 0, 0));
                commandPhase = true;
                k = 0;
                mode = 0;
            }
            if (commandPhase && (prev & clk) && (cur & clk) && ((prev ^ cur) & data)) {
                const bool start = !(cur & data);
                sink.emit(event(start ? EventKind::Start : EventKind::Stop, p, p, 0, 0, 0));
                if (!start) commandPhase = false;
                b = 0;
                n = 0;
                return;
            }
            if (!rises(prev, cur, clk)) return;
            const unsigned bit = level(cur, data);
            if (bits) sink.emit(event(EventKind::Bit, p, p, bit, n, 1));
            if (n == 0) byteStart = p;
            b += bit << n;
            if (++n != 8) return;
            byte(p);
            n = 0;
            b = 0;
        });
    return 0;
}

namespace {
constexpr ChannelDef kSpiSignals[] = {{"CS", 0}, {"CLK", 1}, {"DI", 2}, {"DO", 3}};
constexpr ChannelDef kSda2506Signals[] = {{"C", 0}, {"D", 1}, {"CE", 2}};
constexpr ChannelDef kS2100Signals[] = {{"CS", 0}, {"CLK", 1}, {"DO", 2}, {"RST", 3}};
constexpr ChannelDef kSle4432Signals[] = {{"CLK", 0}, {"DATA", 1}, {"RST", 2}};
using D = DecoderKind;
}  // namespace

extern const DecoderDecl kEeprom25Decoder{D::Eeprom25, "25Cxxx", kSpiSignals, ParamListId::None, {},
                                          decodeEeprom25};
extern const DecoderDecl kM35080Decoder{D::M35080, "M35080", kSpiSignals, ParamListId::None, {},
                                        decodeEeprom25};
extern const DecoderDecl kMicrowire93Decoder{D::Microwire93, "93Cxx", kSpiSignals,
                                             ParamListId::None, {}, decodeMicrowire93};
extern const DecoderDecl kCxk101xDecoder{D::Cxk101x, "CXK101X", kSpiSignals, ParamListId::None, {},
                                         decodeCxk101x};
extern const DecoderDecl kSda2506Decoder{D::Sda2506, "SDA2506", kSda2506Signals, ParamListId::None,
                                         {}, decodeSda2506};
extern const DecoderDecl kS2100Decoder{D::S2100, "S2100", kS2100Signals, ParamListId::None, {},
                                       decodeS2100};
extern const DecoderDecl kS2444Decoder{D::S2444, "S2444", kSpiSignals, ParamListId::None, {},
                                       decodeS2444};
extern const DecoderDecl kSle4432Decoder{D::Sle4432, "SLE4432", kSle4432Signals, ParamListId::None,
                                         {}, decodeSle4432};

}  // namespace zf
