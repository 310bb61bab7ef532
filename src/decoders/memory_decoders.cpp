#include "decoders/memory_decoders.h"

#include <cstdint>

#include "capture/sample_buffer.h"
#include "decoders/clocked_serial_scan.h"
#include "decoders/decoder_declaration.h"
#include "decoders/decoder_output.h"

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

// --- 25Cxxx ---

struct SpiCommand {
    const char* name;
    std::uint32_t phase[3];  // bits after the instruction: address/status, first data, more data
};

}  // namespace

int decodeEeprom25(DecoderJob& job) {
    const DecoderRun& run = job.run;
    DecoderOutput& out = job.output;
    SampleBuffer& buf = job.buffer;
    const bool variant = job.kind == DecoderKind::M35080;
    const std::uint8_t cs = enabledSignalBit(job, 0);
    const std::uint8_t clk = enabledSignalBit(job, 1);
    const std::uint8_t di = enabledSignalBit(job, 2);
    const std::uint8_t dout = enabledSignalBit(job, 3);
    // Only CS and CLK edges act; the data lines are read at the clock edge.
    const std::uint8_t edges = cs | clk;
    const std::uint8_t lines = cs | clk | di | dout;
    const std::uint32_t ab = run.addressBits;

    const SpiCommand table[8] = {
        {"?", {0, 0, 0}},     {"WRSR ", {8, 0, 0}}, {"WRITE", {ab, 8, 8}}, {"READ ", {ab, 8, 8}},
        {"WRDI", {0, 0, 0}},  {"RDSR ", {8, 0, 0}}, {"WREN", {0, 0, 0}},
        variant ? SpiCommand{"WRINC", {8, 8, 8}} : SpiCommand{"?", {0, 0, 0}},
    };

    if (run.showHeader) out.decoderText("; 25cXXX decoder\r\n");

    auto addressRemark = [&](std::uint32_t p, std::uint32_t address) {
        if (run.size <= 256) buf.formatRemark(p, "%02X", address);
        else if (run.size <= 4096) buf.formatRemark(p, "%03X", address);
        else buf.formatRemark(p, "%04X", address);
    };

    int state = 0;  // 0 instruction, 1 address or status, 2 first data byte, 3 further data
    unsigned cmd = 0;
    std::uint32_t n = 0;
    std::uint32_t v = 0;  // DI
    std::uint32_t u = 0;  // DO
    std::uint32_t address = 0;
    std::uint32_t firstBitPos = 0;

    const ScanRange range = scanRangeOf(job, false);
    forEachMaskedChange(range, edges, [&](std::uint32_t p, std::uint8_t prev, std::uint8_t) {
        const std::uint8_t cur = range.samples[p] & lines;
        if (cur & cs) {
            if ((state == 1 || state == 2) && table[cmd].phase[state - 1] != 0)
                out.decoderText(" ?\r\n");
            cmd = 0;
            n = 0;
            state = 0;
            v = u = 0;
            return;
        }
        if (!rises(prev, cur, clk)) return;

        if (n == 0) firstBitPos = p;
        v = 2 * v + level(cur, di);
        u = 2 * u + level(cur, dout);
        if (run.bin) {
            out.decoderText(level(cur, di) ? "1" : "0");
            if (state >= 2) out.decoderText(level(cur, dout) ? "1" : "0");
        }
        ++n;

        if (state == 0) {
            if (n != 8) return;
            cmd = v & 7;
            // Small chips carry address bit 8 in instruction bit 3.
            address = ab == 8 ? (v & 8) << 5 : 0;
            if (run.bin) out.decoderText(" ");
            out.decoderText(table[cmd].name);
            buf.setRemark(firstBitPos, table[cmd].name);
            if (table[cmd].phase[0] == 0) out.decoderText("\r\n");
            else state = 1;
            n = v = u = 0;
            return;
        }
        if (n != table[cmd].phase[state - 1]) return;

        n = 0;
        if (run.bin) out.decoderText(" ");
        const bool isWrite = cmd == 2 || (variant && cmd == 7);
        const bool isRead = cmd == 3;
        if (state == 1) {
            address |= v;
            if (cmd == 1 || cmd == 5) {
                const std::uint32_t status = cmd == 1 ? v : u;
                out.decoderPrint(" %02X\r\n", status);
                buf.formatRemark(firstBitPos, "%02X", status);
            } else if (cmd == 2 || cmd == 3 || (variant && cmd == 7)) {
                out.decoderPrint(" %04X", address);
                addressRemark(firstBitPos, address);
            }
            v = u = 0;
            state = table[cmd].phase[1] == 0 ? 0 : 2;
            return;
        }
        if (state == 2) {
            if (isWrite || isRead) {
                const std::uint32_t value = isWrite ? v : u;
                out.decoderText(",");
                out.printValue(value, 8);
                out.decoderText("\r\n");
                if (run.hex) buf.formatRemark(firstBitPos, "%02X", value);
                out.dumpStore(address, value, isWrite ? 'W' : 'R');
            } else {
                out.decoderText(",??\r\n");
            }
            address = nextAddress(address, run.size);
            state = 3;
            v = u = 0;
            return;
        }
        out.decoderPrint("%s %04X,", table[cmd].name, address);
        if (isWrite || isRead) {
            const std::uint32_t value = isWrite ? v : u;
            out.printValue(value, 8);
            out.decoderText(" ;>\r\n");
            out.dumpStore(address, value, isWrite ? 'W' : 'R');
            if (run.hex) buf.formatRemark(firstBitPos, "%02X", value);
        } else {
            out.decoderText("??\r\n");
        }
        address = nextAddress(address, run.size);
        v = u = 0;
    });
    return 0;
}

// --- 93Cxx ---

int decodeMicrowire93(DecoderJob& job) {
    static const char* const kNames[4] = {"", "WRITE", "READ ", "ERASE"};
    static const char* const kExtended[4] = {"EWDS", "WRAL ", "ERAL", "EWEN"};

    const DecoderRun& run = job.run;
    DecoderOutput& out = job.output;
    SampleBuffer& buf = job.buffer;
    job.buffer.setMask(run.enabledMask);
    const std::uint8_t cs = enabledSignalBit(job, 0);
    const std::uint8_t clk = enabledSignalBit(job, 1);
    const std::uint8_t di = enabledSignalBit(job, 2);
    const std::uint8_t dout = enabledSignalBit(job, 3);
    // Without a DO channel the chip's answer is read from DI (a shared data line).
    const std::uint8_t answer = dout != 0 ? dout : di;
    // Every enabled channel counts: a change anywhere with CS low ends the open line.
    const auto mask = static_cast<std::uint8_t>(run.enabledMask);
    const std::uint32_t addressBits = run.addressBits;
    const std::uint32_t dataWidth = run.dataWidth;
    // Where the two top address bits of an extended command lie; kept inside the register.
    const std::uint32_t topShift = addressBits >= 2 ? addressBits - 2 : 0;

    out.lineOpen = false;
    if (run.showHeader) out.decoderText("; 93cXX decoder");

    const ScanRange range = scanRangeOf(job, false);
    // 0 done, waiting for CS low; 1 start bit; 2 opcode; 3 address; 4 data; 5 the next words
    // of a READ, which the chip goes on sending while CS stays high and the clock runs
    int state = 1;
    // A sequential read wraps at the end of the array: the chip's words, or every address the
    // address bits can name when the entry gives no size.
    const std::uint32_t wordBytes = dataWidth > 8 ? 2 : 1;
    const std::uint32_t words = run.size / wordBytes;
    const std::uint32_t addressCount = words > 0           ? words
                                       : addressBits >= 32 ? 0
                                                           : std::uint32_t{1} << addressBits;
    std::uint32_t o = 0;
    std::uint32_t f = 0;  // DI, most significant first
    std::uint32_t l = 0;  // data out
    std::uint32_t n = 0;
    std::uint32_t m = 0;  // label position
    std::uint32_t h = 0;  // address of the data phase

    forEachMaskedChange(range, mask, [&](std::uint32_t p, std::uint8_t prev, std::uint8_t cur) {
        if (!(cur & cs)) {
            out.decoderEndLine();
            f = n = l = 0;
            state = 1;
            return;
        }
        const bool clockRises = rises(prev, cur, clk);
        if (state == 1) {
            if (clockRises && (cur & di)) {
                out.decoderEndLine();
                f = n = l = 0;
                state = 2;
                m = p;
                if (run.bin) buf.setMark(p, '1');
            }
            return;
        }
        if (state < 2 || !clockRises) return;

        f = 2 * f + level(cur, di);
        // The chip shifts its answer out after the rising edge: take it where the clock is low.
        const std::uint32_t q = nextClockLow(range, p, clk);
        l = 2 * l + level(range.samples[q], answer);
        if (state == 3 && n == addressBits / 2) m = p;
        if (state >= 4 && n == dataWidth / 2) m = p;
        if (run.bin) {
            if (state >= 4 && o == 2) buf.setMark(q, static_cast<std::uint8_t>('0' + (l & 1)));
            else buf.setMark(p, static_cast<std::uint8_t>('0' + (f & 1)));
        }
        ++n;

        if (state == 2) {
            if (n != 2) return;
            o = f & 3;
            if (o != 0) {
                out.decoderText(kNames[o]);
                if (!run.bin) buf.setRemark(m, kNames[o]);
            }
            f = n = l = 0;
            state = 3;
        } else if (state == 3) {
            if (n != addressBits) return;
            if (o == 0) {
                const std::uint32_t x = topShift < 32 ? (f >> topShift) & 3 : 0;
                out.decoderText(kExtended[x]);
                if (!run.bin) buf.setRemark(m, kExtended[x]);
                state = x == 1 ? 4 : 0;
            } else {
                out.decoderPrint(" %03X", f);
                h = f;
                if (!run.bin) buf.formatRemark(m, "%03X", f);
                state = o == 3 ? 0 : 4;
            }
            f = n = l = 0;
        } else {
            if (n != dataWidth) return;
            const std::uint32_t value = o == 2 ? l : f;
            if (state == 5) {
                // A further word of a sequential read: a READ line of its own.
                out.decoderText(kNames[2]);
                out.decoderPrint(" %03X", h);
            }
            if (dataWidth <= 8) {
                out.decoderPrint(",%02X ", value);
                if (!run.bin) buf.formatRemark(m, "%02X", value);
            } else {
                out.decoderPrint(",%04X ", value);
                if (!run.bin) buf.formatRemark(m, "%04X", value);
            }
            if (o == 2) out.dumpStore(h, value, 'R');
            else if (o == 1) out.dumpStore(h, value, 'W');
            out.decoderEndLine();
            f = n = l = 0;
            if (o == 2) {
                h = nextAddress(h, addressCount);
                state = 5;
            } else {
                state = 0;
            }
        }
    });
    return 0;
}

// --- CXK101X ---

int decodeCxk101x(DecoderJob& job) {
    static const char* const kNames[8] = {"?",     "WRITE", "ALDW ", "TEST ",
                                          "?",     "READ ", "TEST ", "TEST "};
    const DecoderRun& run = job.run;
    DecoderOutput& out = job.output;
    const std::uint8_t cs = enabledSignalBit(job, 0);
    const std::uint8_t clk = enabledSignalBit(job, 1);
    const std::uint8_t di = enabledSignalBit(job, 2);
    const std::uint8_t dout = enabledSignalBit(job, 3);
    const std::uint8_t edges = cs | clk;
    const std::uint8_t lines = cs | clk | di | dout;

    if (run.showHeader) out.decoderText("; CXK101X decoder\r\n");

    std::uint32_t n = 0, v = 0, u = 0, k = 0, a = 0, c = 0;
    const ScanRange range = scanRangeOf(job, false);
    forEachMaskedChange(range, edges, [&](std::uint32_t p, std::uint8_t prev, std::uint8_t) {
        const std::uint8_t cur = range.samples[p] & lines;
        if (falls(prev, cur, cs)) n = v = u = k = 0;
        // While CS is high the chip is not selected: the clock belongs to another device.
        if ((cur & cs) || !rises(prev, cur, clk)) return;
        v = 2 * v + level(cur, di);
        u = 2 * u + level(cur, dout);
        if (++n != 8) return;
        ++k;
        if (k == 1) {
            a = v;
        } else if (k == 2) {
            c = v;
        } else {
            const std::uint32_t command = (c >> 5) & 7;
            const std::uint32_t value = dout != 0 && command == 5 ? u : v;
            out.decoderPrint("%s %02X,%02X\r\n", kNames[command], a, value);
            if (command == 5) out.dumpStore(a, value, 'R');
            else if (command == 1) out.dumpStore(a, value, 'W');
            k = 0;
        }
        n = v = u = 0;
    });
    return 0;
}

// --- SDA2506 ---

int decodeSda2506(DecoderJob& job) {
    const DecoderRun& run = job.run;
    DecoderOutput& out = job.output;
    const std::uint8_t c = enabledSignalBit(job, 0);
    const std::uint8_t d = enabledSignalBit(job, 1);
    const std::uint8_t ce = enabledSignalBit(job, 2);
    const std::uint8_t mask = c | d | ce;

    if (run.showHeader) out.decoderText("; SDA2506 decoder\r\n");

    std::uint32_t acc = 0;
    std::uint32_t count = 0;
    std::uint32_t ra = 0;

    auto endFrame = [&](std::uint8_t prev) {
        if (prev & ce) {
            if (count == 16) {
                const std::uint32_t address = (acc >> 8) & 0x7F;
                const std::uint32_t data = acc & 0xFF;
                out.decoderPrint("WRITE %02X,%02X\r\n", address, data);
                out.dumpStore(address, data, 'W');
            } else if (count >= 8 && count <= 15) {
                // A longer command keeps its last eight bits.
                acc >>= count - 8;
                if (acc & 0x80) {
                    out.decoderPrint("ERASE %02X\r\n", acc & 0x7F);
                } else {
                    ra = acc & 0x7F;
                    out.decoderPrint("READ  %02X,", ra);
                }
            }
        } else if (count == 8) {
            // The first clock of a read-out carries no data; the level after the last one is
            // the top bit.
            const std::uint32_t data = ((level(prev, d) << 7) + (acc >> 1)) & 0xFF;
            out.decoderPrint("%02X\r\n", data);
            out.dumpStore(ra, data, 'R');
        }
        acc = 0;
        count = 0;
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
        if (((prev ^ cur) & ce) || last) endFrame(prev);
    });
    // The last position ends a frame even when nothing changes there.
    if (!range.empty && range.last > range.first && !lastWasChange)
        endFrame(range.samples[range.last] & mask);
    return 0;
}

// --- S2100 ---

int decodeS2100(DecoderJob& job) {
    const DecoderRun& run = job.run;
    DecoderOutput& out = job.output;
    const std::uint8_t cs = enabledSignalBit(job, 0);
    const std::uint8_t clk = enabledSignalBit(job, 1);
    const std::uint8_t dout = enabledSignalBit(job, 2);
    const std::uint8_t rst = enabledSignalBit(job, 3);
    const std::uint8_t mask = cs | clk | dout | rst;

    if (run.showHeader) out.decoderText("; S2100 decoder\r\n");

    std::uint32_t a = 0;
    unsigned n = 0;
    std::uint32_t s = 0;
    bool resetPending = false;
    forEachMaskedChange(scanRangeOf(job, false), mask, [&](std::uint32_t, std::uint8_t prev,
                                                           std::uint8_t cur) {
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
            out.decoderText("RESET\r\n");
            // The chip presents bit 0 of the first byte as reset ends.
            s = level(prev, dout);
            n = 1;
            resetPending = false;
        }
        if (!rises(prev, cur, clk)) return;
        if (cur & dout) s += 1u << n;
        if (n == 7) {
            out.decoderPrint("READ %02X,%02X\r\n", a, s);
            out.dumpStore(a, s, 'R');
            a = nextAddress(a, run.size);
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
    static const char* const kNames[8] = {"WRDS", "STO", "SLEEP", "WRITE",
                                          "WREN", "RCL", "READ",  "READ"};
    const DecoderRun& run = job.run;
    DecoderOutput& out = job.output;
    const std::uint8_t cs = enabledSignalBit(job, 0);
    const std::uint8_t clk = enabledSignalBit(job, 1);
    const std::uint8_t di = enabledSignalBit(job, 2);
    const std::uint8_t dout = enabledSignalBit(job, 3);
    const std::uint8_t answer = dout != 0 ? dout : di;
    const std::uint8_t edges = cs | clk;
    const std::uint8_t lines = cs | clk | di | dout;
    const std::uint32_t addressBits = run.addressBits;
    const std::uint32_t dataWidth = run.dataWidth;

    if (run.showHeader) out.decoderText("; Seiko S2444 decoder");

    const ScanRange range = scanRangeOf(job, false);
    int state = 0;  // 0 idle, 1 address, 2 command, 3 data
    std::uint32_t f = 0, d = 0, n = 0, address = 0, cmd = 0;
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
            out.decoderText("\r\n");
            out.decoderText(kNames[cmd]);
            f = n = d = 0;
            if (cmd == 3 || cmd >= 6) {
                out.decoderPrint(" %02X", address);
                state = 3;
            } else {
                state = 0;
            }
        } else {
            if (n != dataWidth) return;
            // Both READ codes take the chip's answer; WRITE the reversed DI bits.
            const bool read = cmd >= 6;
            const std::uint32_t value = read ? (d << 1) & 0xFFFE : reverseBits(f, dataWidth);
            if (dataWidth == 8) out.decoderPrint(",%02X", value);
            else out.decoderPrint(",%04X", value);
            if (read) out.dumpStore(address, value, 'R');
            else out.dumpStore(address, value, 'W');
            state = 0;
            n = f = d = 0;
        }
    });
    return 0;
}

// --- SLE4432/42 ---

int decodeSle4432(DecoderJob& job) {
    const DecoderRun& run = job.run;
    DecoderOutput& out = job.output;
    const std::uint8_t clk = signalBit(job, 0);
    const std::uint8_t data = signalBit(job, 1);
    const std::uint8_t rst = signalBit(job, 2);
    const std::uint8_t mask = clk | data | rst;
    job.buffer.setMask(mask);

    if (run.showHeader) out.decoderText("; Vantix SLE4432 decoder\r\n");

    bool resetSeen = false;
    bool commandPhase = true;
    unsigned n = 0;
    std::uint32_t b = 0;
    std::uint32_t k = 0;
    char mode = 0;  // 'R', 'W' or none
    std::uint32_t j = 0;

    forEachMaskedChange(scanRangeOf(job, false), mask, [&](std::uint32_t, std::uint8_t prev,
                                                           std::uint8_t cur) {
        if (cur & rst) {
            resetSeen = true;
            n = 0;
            b = 0;
            return;
        }
        if (resetSeen) {
            resetSeen = false;
            n = 0;
            out.decoderEndLine();
            out.decoderText("RESET");
            out.decoderEndLine();
            commandPhase = true;
            k = 0;
            mode = 0;
        }
        if (commandPhase && (prev & clk) && (cur & clk) && ((prev ^ cur) & data)) {
            if (!(cur & data)) {
                out.decoderText(run.hexOnly ? "S " : " START\r\n");
            } else {
                out.decoderText(run.hexOnly ? "P" : " STOP");
                out.decoderEndLine();
                commandPhase = false;
            }
            b = 0;
            n = 0;
            return;
        }
        if (!rises(prev, cur, clk)) return;
        const unsigned bit = level(cur, data);
        if (run.bin) out.decoderText(bit ? "1" : "0");
        b += bit << n;
        if (++n != 8) return;
        if (run.bin) out.decoderText(" ");
        out.decoderPrint("%02X ", b);
        if (!run.hexOnly) out.decoderText("\r\n");
        if (k == 0 && (b == 0x30 || b == 0x38)) {
            mode = b == 0x30 ? 'R' : 'W';
            k = 1;
        } else {
            if (k == 1) j = b;
            // A write's third byte is the value written at the address (what the card clocks
            // while it writes is no data); a read's data follow the command from the address on.
            if (mode == 'W' && k == 2) out.dumpStore(j, b, 'W');
            if (mode == 'R' && k > 2) {
                out.dumpStore(j, b, 'R');
                ++j;
            }
            if (k < UINT32_MAX) ++k;
        }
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
