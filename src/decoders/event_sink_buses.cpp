// The formatter of the bus, line-code and word decoders (Serial Sync, pulse width, parallel bus,
// 1-Wire, Manchester, Bi-Phase, CAN, VAN): their events as the text and remarks those decoders
// have always written.
#include <cstdio>

#include "capture/sample_buffer.h"
#include "decoders/decoder_output.h"
#include "decoders/event_sink.h"
#include "decoders/van_decoder.h"

namespace zf {

namespace {

// " %02X " and its siblings: as many digits as a word of n bits needs, at least four for wide
// words (more when the value has them). Returns the text length; dst holds at least 12 bytes.
int hexWordText(char* dst, std::uint32_t n, std::uint32_t value) {
    dst[0] = ' ';
    const std::size_t length = 1 + hexText(dst + 1, value,
                                           n <= 4    ? 1
                                           : n <= 8  ? 2
                                           : n <= 12 ? 3
                                                     : 4);
    dst[length] = '\0';
    return static_cast<int>(length);
}

// value as 8 characters '0'/'1', most significant first.
char* putBits8(char* p, std::uint32_t value) {
    for (int i = 7; i >= 0; --i) *p++ = ((value >> i) & 1u) ? '1' : '0';
    return p;
}

char* putHex2(char* p, std::uint32_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    *p++ = kDigits[(value >> 4) & 15u];
    *p++ = kDigits[value & 15u];
    return p;
}

char* putDec3(char* p, std::uint32_t value) {
    *p++ = static_cast<char>('0' + value / 100 % 10);
    *p++ = static_cast<char>('0' + value / 10 % 10);
    *p++ = static_cast<char>('0' + value % 10);
    return p;
}

// The name a VAN field opens with; the start of frame and the data field have none.
const char* vanFieldName(std::uint32_t field) {
    switch (field) {
        case kVanStartBit: return "START";
        case kVanIdField: return "ID:";
        case kVanComField: return "COM:";
        case kVanCrcField: return "CRC:";
        case kVanEodField: return "EOD";
        case kVanAckField: return "ACK:";
        default: return nullptr;
    }
}

}  // namespace

void EventSink::busHeader() {
    DecoderOutput& out = job_.output;
    switch (job_.kind) {
        case DecoderKind::SerialSync: out.decoderPrint("; Serial Sync. decoder"); break;
        case DecoderKind::PulseWidth: out.decoderPrint(";Vantix Pulse width decoder\r\n"); break;
        case DecoderKind::ParallelBus: out.decoderPrint("; Parallel bus decoder\r\n"); break;
        case DecoderKind::Manchester: out.decoderPrint("; Manchester decoder\r\n"); break;
        case DecoderKind::BiPhase: out.decoderPrint("; Bi-Phase decoder\r\n"); break;
        case DecoderKind::OneWire: out.decoderPrint("; Vantix DALLAS 1-WIRE decoder\r\n"); break;
        case DecoderKind::Can: out.decoderPrint("; CAN decoder\r\n"); break;
        case DecoderKind::Van: out.decoderPrint("; VAN decoder\r\n"); break;
        default: break;
    }
}

void EventSink::lineRate(unsigned long baud) {
    if (!job_.run.showHeader) return;
    DecoderOutput& out = job_.output;
    out.decoderPrint("; Sample %luHz\r\n", static_cast<unsigned long>(job_.run.sampleRate));
    // Bi-Phase leaves a blank line before its bits.
    out.decoderPrint(
        job_.kind == DecoderKind::BiPhase ? "; Baudrate %lu\r\n\r\n" : "; Baudrate %lu\r\n", baud);
}

void EventSink::tableHeader() {
    if (job_.kind == DecoderKind::Can && can_.listView)
        job_.output.decoderText(";| ID |SRR|IDE|CTRL|DATA|CRC|ACK\r\n");
}

void EventSink::sampleRateTooLow() { job_.output.decoderText("Error: Sample Speed too low\r\n"); }

// One word of Serial Sync in the enabled views; its hex text joins the word's remark. Both
// lines' words of one clock run make one line and one remark.
void EventSink::formatSerialSync(const DecoderEvent& e) {
    const DecoderRun& run = job_.run;
    DecoderOutput& out = job_.output;
    switch (e.kind) {
        case EventKind::Stop: out.decoderEndLine(); break;
        case EventKind::Bit:
            if (e.row != 0 || syncDual_) break;
            out.decoderPrint("%u", e.value);
            if (!run.hex) job_.buffer.formatRemark(e.start, "%u", e.value);
            break;
        case EventKind::Word: {
            if (e.row == 0) syncRemark_.clear();
            if (run.hex) {
                char text[24];
                const auto length = static_cast<std::size_t>(hexWordText(text, e.bits, e.value));
                out.decoderText(std::string_view(text, length));
                if (!syncRemark_.empty()) syncRemark_ += ' ';
                syncRemark_ += text;
            }
            if (run.dec) out.decoderPrint("%03u ", e.value);
            if (run.ascii && (e.value & 0xFFu) >= 32)
                out.decoderPrint("'%c'", static_cast<int>(e.value & 0xFFu));
            if (syncDual_ && e.row == 0) break;  // the DO word follows
            if (!syncRemark_.empty()) job_.buffer.setRemark(e.aux, syncRemark_);
            if (!run.hexOnly) out.decoderEndLine();
            break;
        }
        default: break;
    }
}

void EventSink::formatPulseWidth(const DecoderEvent& e) {
    const DecoderRun& run = job_.run;
    DecoderOutput& out = job_.output;
    if (e.kind == EventKind::Pulse) {
        if (run.bin) {
            out.decoderPrint("%u", e.value);
            job_.buffer.setMark(e.aux, static_cast<std::uint8_t>('0' + e.value));
        }
    } else if (e.kind == EventKind::Word) {
        if (run.hex) out.decoderPrint(" %02XH", e.value);
        // Only a printable byte: a wider value would put its low byte, maybe a NUL, in the text.
        if (run.ascii && e.value >= 32 && e.value <= 255)
            out.decoderPrint(" %c", static_cast<int>(e.value));
        out.decoderPrint("\r\n");
    }
}

// One line per bus value, built here: this runs for every change of a busy bus.
void EventSink::formatParallelBus(const DecoderEvent& e) {
    if (e.kind != EventKind::Word) return;
    const DecoderRun& run = job_.run;
    const std::uint32_t value = e.value & 0xFFu;
    char line[40];
    char* q = line;
    if (run.bin) {
        q = putBits8(q, value);
        *q++ = ' ';
    }
    if (run.hex) {
        char hex[3];
        putHex2(hex, value);
        hex[2] = '\0';
        q = putHex2(q, value);
        job_.buffer.setRemark(e.start, std::string_view(hex, 2));
    }
    if (run.dec) {
        *q++ = ' ';
        q = putDec3(q, value);
    }
    if (run.ascii && value >= 32) {
        *q++ = ' ';
        *q++ = '\'';
        *q++ = static_cast<char>(value);
        *q++ = '\'';
    }
    *q++ = '\r';
    *q++ = '\n';
    job_.output.decoderText(std::string_view(line, static_cast<std::size_t>(q - line)));
}

void EventSink::formatManchester(const DecoderEvent& e) {
    const DecoderRun& run = job_.run;
    DecoderOutput& out = job_.output;
    switch (e.kind) {
        case EventKind::Bit: out.decoderPrint("%u", e.value); break;
        case EventKind::Violation: out.decoderPrint("?"); break;
        case EventKind::Byte: {
            const std::uint32_t byte = e.value;
            if (run.bin) out.decoderPrint(" ");
            if (run.hex) out.decoderPrint("%02XH ", byte);
            if (run.dec) out.decoderPrint("%3u ", byte);
            if (run.ascii) {
                if (byte >= 32) {
                    if (run.asciiOnly)
                        out.decoderPrint("%c", static_cast<int>(byte));
                    else
                        out.decoderPrint("'%c' ", static_cast<int>(byte));
                }
                if (run.asciiOnly && (byte == 13 || byte == 10)) out.decoderPrint("\r\n");
            }
            if (!run.asciiOnly) out.decoderPrint("\r\n");
            break;
        }
        default: break;
    }
}

// Every Bi-Phase bit is labelled in the middle of its cell, a bar marks the cell's end.
void EventSink::formatBiPhase(const DecoderEvent& e) {
    const DecoderRun& run = job_.run;
    DecoderOutput& out = job_.output;
    SampleBuffer& buf = job_.buffer;
    switch (e.kind) {
        case EventKind::Bit:
            buf.setRemark(e.aux, e.value ? "1" : "0");
            buf.setRemark(e.end, "|");
            if (run.bin) out.decoderPrint("%u", e.value);
            break;
        case EventKind::Byte:  // a byte cut short by a gap shows as far as it got
            if (run.bin) out.decoderPrint(" ");
            out.printValue(e.value, 8);
            break;
        case EventKind::Gap: out.decoderPrint("\r\n"); break;
        case EventKind::Violation:
            buf.formatRemark(e.start, "?");
            out.decoderPrint("?\r\n");
            break;
        default: break;
    }
}

void EventSink::formatOneWire(const DecoderEvent& e) {
    const DecoderRun& run = job_.run;
    DecoderOutput& out = job_.output;
    SampleBuffer& buf = job_.buffer;
    switch (e.kind) {
        case EventKind::Reset:
            out.decoderPrint("\r\nRESET\r\n");
            // The middle of the reset pulse.
            buf.setRemark(static_cast<std::uint32_t>((std::uint64_t{e.start} + e.end) / 2), "R");
            break;
        case EventKind::Presence: out.decoderPrint("PRESENCE\r\n"); break;
        case EventKind::Violation:
            out.decoderPrint("?\r\n");
            if (run.bin) buf.setRemark(e.start, "?");
            break;
        case EventKind::Bit:
            out.decoderPrint("%u", e.value);
            buf.formatRemark(e.end, "%u", e.value);
            break;
        case EventKind::Byte:
        case EventKind::Command:
            if (run.hex) {
                out.decoderPrint(" %02X", e.value);
                if (!run.bin) buf.formatRemark(e.aux, "%02XH", e.value);
            }
            if (run.ascii && e.value >= 32) out.decoderPrint(" %c", static_cast<int>(e.value));
            out.decoderPrint("\r\n");
            break;
        default: break;
    }
}

// A CAN field's name: the remote-request bit of a standard frame stands where an extended frame
// has its SRR bit, and goes by that name.
const char* EventSink::canFieldName(const DecoderEvent& e) const {
    switch (e.kind) {
        case EventKind::FrameStart: return "START";
        case EventKind::Identifier: return e.aux ? "ID2" : "ID";
        case EventKind::Srr: return "SRR";
        case EventKind::Rtr: return can_.extended ? "RTR" : "SRR";
        case EventKind::Ide: return "IDE";
        case EventKind::Control: return "CTRL";
        case EventKind::Byte: return "DATA";
        case EventKind::Crc: return "CRC";
        case EventKind::CrcDelimiter: return "CRCDEL";
        case EventKind::Ack: return "ACK";
        case EventKind::FrameEnd: return "END";
        default: return nullptr;
    }
}

// The fields the list view has a column for: all but the start and end of frame, the CRC
// delimiter and an extended frame's remote-request bit.
bool EventSink::canColumn(const DecoderEvent& e) const {
    return e.kind != EventKind::FrameStart && e.kind != EventKind::CrcDelimiter &&
           e.kind != EventKind::FrameEnd && !(can_.extended && e.kind == EventKind::Rtr);
}

// A CAN field opens with its name on a line of its own, or, in the list view, with the column
// bar; its bits (bin view) follow.
void EventSink::openCanField(const DecoderEvent& e, const char* name) {
    DecoderOutput& out = job_.output;
    if (!can_.listView) {
        if (job_.debugMode)
            out.decoderPrint("\r\n[%05u] ", e.start);
        else
            out.decoderText("\r\n");
        out.decoderText(name);
        out.decoderText(":");
        if (e.kind == EventKind::FrameStart && !job_.run.bin) job_.buffer.setRemark(e.start, "S");
    } else if (canColumn(e)) {
        out.decoderText("| ");
    }
    if (!can_.bits.empty()) out.decoderText(can_.bits);
    can_.bits.clear();
}

void EventSink::formatCan(const DecoderEvent& e) {
    const DecoderRun& run = job_.run;
    DecoderOutput& out = job_.output;
    if (e.kind == EventKind::Bit) {
        can_.bits += e.value ? '1' : '0';
        if (e.aux % 8 == 7) can_.bits += ' ';
        job_.buffer.setRemark(e.start, e.value ? "1" : "0");
        return;
    }
    if (e.kind == EventKind::StuffError) {
        out.decoderPrint(" BSF ERROR[%u]!\r\n", e.start);
        job_.buffer.setRemark(e.start, "E");
        can_ = {can_.listView, false, false, false, {}};
        return;
    }
    const char* name = canFieldName(e);
    if (!name) return;
    if (e.kind == EventKind::FrameStart) can_.extended = can_.remote = false;
    // The data field opens once, before its first byte.
    const bool opens = e.kind != EventKind::Byte || !can_.dataOpen;
    if (opens) openCanField(e, name);
    if (e.flags & kEventIncomplete) return;
    if (opens && run.bin) out.decoderPrint(" ");
    const bool shown = !can_.listView || canColumn(e);
    switch (e.kind) {
        case EventKind::Byte:
            can_.dataOpen = true;
            out.printValue(e.value, 8);
            return;
        case EventKind::Rtr: can_.remote = e.value == 1; break;
        default: break;
    }
    if (shown) out.printHexBits(e.value, e.bits);
    switch (e.kind) {
        case EventKind::Ide:
            if (e.value == 1) {
                out.decoderText("EXT! ");
                can_.extended = true;
            }
            break;
        case EventKind::Crc:
            if (!(e.flags & kEventCrcError)) {
                if (!can_.listView) out.decoderText(" OK");
            } else {
                out.decoderPrint("REAL=%04X! ", e.aux);
            }
            break;
        case EventKind::Control:
            if (can_.remote)
                out.decoderPrint(" REMOTE ");
            else if ((e.value & 15u) > 8)
                out.decoderPrint("?");
            if (!can_.listView) out.decoderPrint(" [Dsize=%u]", e.aux);
            can_.dataOpen = false;
            break;
        case EventKind::FrameEnd:
            if (e.value != 127) out.decoderText(" ?");
            out.decoderText("\r\n");
            break;
        default: break;
    }
}

// A VAN field opens on a line of its own with its name (START only with "View START"), at its
// first bit when the bits are shown, else with its value.
void EventSink::openVanField(std::uint32_t field) {
    if (van_.named) return;
    DecoderOutput& out = job_.output;
    out.decoderText("\r\n");
    if (field != kVanStartBit || van_.viewStart) out.decoderText(vanFieldName(field));
    van_.named = true;
}

void EventSink::formatVanField(const DecoderEvent& e, std::uint32_t field) {
    DecoderOutput& out = job_.output;
    openVanField(field);
    van_.named = false;
    if ((e.flags & kEventIncomplete) || field == kVanStartBit) return;
    if (job_.run.bin) out.decoderText(" ");
    switch (field) {
        case kVanComField:
            out.decoderPrint("EXT=%u RAK=%u R/W=%c RTR=%u ", (e.value >> 3) & 1u,
                             (e.value >> 2) & 1u, (e.value & 2u) ? 'R' : 'W', e.value & 1u);
            break;
        case kVanAckField: out.decoderText((e.value & 1u) ? "NO \r\n" : "YES \r\n"); break;
        default: out.printHexBits(e.value, e.bits); break;
    }
}

void EventSink::formatVan(const DecoderEvent& e) {
    const DecoderRun& run = job_.run;
    DecoderOutput& out = job_.output;
    SampleBuffer& buf = job_.buffer;
    switch (e.kind) {
        case EventKind::FrameStart:
            buf.setRemark(e.start, "S");
            van_.overlong = false;
            break;
        case EventKind::Bit: {
            const std::uint32_t field = e.aux >> 8;
            const std::uint32_t place = e.aux & 0xFFu;
            if (e.flags & kEventCodeBit) {
                if (run.bin && field > kVanStartBit) buf.setRemark(e.start, "m");
                break;
            }
            if (place == 0 && vanFieldName(field)) openVanField(field);
            if (run.bin) {
                out.decoderText(e.value ? "1" : "0");
                if (place % 8 == 7) out.decoderText(" ");
                buf.setRemark(e.start, e.value ? "1" : "0");
            }
            van_.nibble = ((van_.nibble << 1) | (e.value & 1u)) & 15u;
            if (run.hexOnly && place % 4 == 3 && e.start >= 4)
                hexRemark(buf, e.start - 4, van_.nibble, 1);
            break;
        }
        case EventKind::Start: formatVanField(e, kVanStartBit); break;
        case EventKind::Identifier: formatVanField(e, kVanIdField); break;
        case EventKind::Control: formatVanField(e, kVanComField); break;
        case EventKind::Ack: formatVanField(e, kVanAckField); break;
        case EventKind::Word:
            if (vanFieldName(e.aux)) formatVanField(e, e.aux);
            break;
        case EventKind::Violation:
            if (e.flags & kEventCodeBit) {
                out.decoderText(" MANCHESTER ERROR!\r\n");
                if (run.bin) buf.setRemark(e.start, "E");
                van_.named = false;
            } else {
                if (run.bin) out.decoderText(" ");
                van_.overlong = true;
            }
            break;
        case EventKind::Byte:
            if (!van_.overlong && e.aux == 0) out.decoderText("\r\nDATA: ");
            out.printValue(e.value, 8);
            break;
        case EventKind::Crc: {
            const bool wrong = (e.flags & kEventCrcError) != 0;
            out.decoderText("\r\n");
            if (van_.viewCrc) {
                out.decoderPrint("CRC=%04X", e.aux);
                if (wrong)
                    out.decoderPrint("(WRONG %04X)\r\n", e.value);
                else
                    out.decoderText("(OK)\r\n");
            } else if (wrong) {
                out.decoderPrint("WRONG CRC %04X:%04X\r\n", e.aux, e.value);
            }
            break;
        }
        case EventKind::EndOfData:
            out.decoderText("EOD");
            buf.setRemark(e.start, "EOD");
            break;
        default: break;
    }
}

}  // namespace zf
