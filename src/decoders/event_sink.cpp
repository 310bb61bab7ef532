#include "decoders/event_sink.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "capture/sample_buffer.h"
#include "decoders/decoder_output.h"
#include "decoders/generic_decoders.h"

namespace zf {

void hexRemark(SampleBuffer& buf, std::uint32_t p, std::uint32_t value, unsigned width) {
    char text[12];
    const std::size_t length = hexText(text, value, width);  // the digits and a space
    buf.writeRemark(p, std::string_view(text, length - 1));
}

namespace {

// What a script's base decoder is handed for a START and a STOP; a byte is handed as its value.
constexpr std::uint32_t kScriptStart = 0x10000;
constexpr std::uint32_t kScriptStop = 0x20000;

// The "%02X" label of a character goes to the first free place from `from` on, so that it stands
// over the character rather than after it. The search ends at the character's last sample:
// remarks kept from earlier runs (hidden remarks are not cleared) could otherwise fill the area
// and make every search walk to its end, far from the character.
void labelCharacter(SampleBuffer& buf, std::uint32_t from, std::uint32_t p, std::uint32_t value) {
    // Dropped remarks are not even looked at: the search reads the remark area.
    if (!buf.hasStorage() || buf.remarksDropped()) return;
    std::uint32_t q = from;
    const std::uint32_t last = std::min(p, buf.capacity());
    // The area reaches past the capacity, so q + 1 is always inside.
    const std::uint8_t* marks = buf.remarkData();
    while (q <= last && (marks[q] != 0 || marks[q + 1] != 0)) ++q;
    if (q <= last) hexRemark(buf, q, value, 2);
}

// Line ends after a character: only after CR and LF in the ASCII-only view, none in the
// Hex-only view (the characters run on, broken by the timeout), else after every character.
void endCharacterLine(DecoderOutput& out, const DecoderRun& run, std::uint32_t value) {
    if (run.asciiOnly) {
        if (value == 13 || value == 10) out.decoderText("\r\n");
    } else if (!run.hexOnly) {
        out.decoderText("\r\n");
    }
}

}  // namespace

EventSink::EventSink(DecoderJob& job)
    : job_(job), events_(job.events), textEnds_(job.eventTextEnds) {
    if (job.kind == DecoderKind::Rs232) detectStop_ = (job.param("detect_stop") & 1) != 0;
    if (job.kind == DecoderKind::SerialSync) syncDual_ = serialSyncDual(job);
    if (job.kind == DecoderKind::Can) can_.listView = job.param("list_view") != 0;
    if (job.kind == DecoderKind::Van) {
        van_.viewCrc = job.param("view_crc") != 0;
        van_.viewStart = job.param("view_start") != 0;
    }
    // The 93Cxx header has no line end of its own: the first line that ends it ends it.
    if (job.kind == DecoderKind::Microwire93) job.output.lineOpen = false;
}

std::size_t EventSink::textLength() const { return job_.output.length(); }

void EventSink::baudRate(unsigned long baud) {
    if (job_.baseDecoder == 0) job_.output.decoderPrint(";Baudrate=%lu\r\n", baud);
}

std::string_view eventKindName(EventKind kind) {
    static constexpr std::string_view kNames[] = {
        "start",     "stop",        "bit",           "byte",       "read",  "write",    "address",
        "character", "gap",         "word",          "pulse",      "reset", "presence", "command",
        "violation", "stuff_error", "sof",           "identifier", "srr",   "ide",      "rtr",
        "control",   "crc",         "crc_delimiter", "ack",        "eod",   "eof"};
    static_assert(std::size(kNames) == static_cast<std::size_t>(EventKind::Count));
    const auto i = static_cast<std::size_t>(kind);
    return i < std::size(kNames) ? kNames[i] : std::string_view("?");
}

void EventSink::header() {
    const DecoderRun& run = job_.run;
    DecoderOutput& out = job_.output;
    if (!run.showHeader) return;
    switch (job_.kind) {
        case DecoderKind::I2cGeneric: {
            out.decoderText(";I2C decoder\r\n");
            const std::uint32_t lo = job_.param("filter_lo");
            const std::uint32_t hi = job_.param("filter_hi");
            if (lo > 0 || hi < 255) out.decoderPrint(";filter: %02X-%02X\r\n", lo, hi);
            break;
        }
        case DecoderKind::Eeprom24: out.decoderText(";24cXXX decoder\r\n"); break;
        case DecoderKind::Rs232:
            if (job_.baseDecoder == 0) out.decoderPrint("; RS232 decoder\r\n");
            break;
        case DecoderKind::Rs232Duplex:
            if (job_.baseDecoder == 0) out.decoderPrint("; RS232 duplex decoder\r\n");
            break;
        default:
            if (!memoryHeader()) busHeader();
            break;
    }
}

bool EventSink::wantsBits() const {
    switch (job_.kind) {
        case DecoderKind::I2cGeneric:
        case DecoderKind::Rs232Duplex: return job_.run.bin;
        case DecoderKind::Rs232: return job_.run.bin && job_.baseDecoder == 0;
        case DecoderKind::SerialSync:
        case DecoderKind::Manchester:
        case DecoderKind::OneWire:
        case DecoderKind::Can:
        case DecoderKind::Eeprom25:
        case DecoderKind::M35080:
        case DecoderKind::Microwire93:
        case DecoderKind::Sle4432: return job_.run.bin;
        // The hex view labels every four bits of a field with their digit.
        case DecoderKind::Van: return job_.run.bin || job_.run.hexOnly;
        default: return false;
    }
}

void EventSink::format(const DecoderEvent& e) {
    switch (job_.kind) {
        case DecoderKind::I2cGeneric: formatI2c(e); break;
        case DecoderKind::Eeprom24: formatEeprom24(e); break;
        case DecoderKind::Rs232: formatRs232(e); break;
        case DecoderKind::Rs232Duplex: formatRs232Duplex(e); break;
        case DecoderKind::SerialSync: formatSerialSync(e); break;
        case DecoderKind::PulseWidth: formatPulseWidth(e); break;
        case DecoderKind::ParallelBus: formatParallelBus(e); break;
        case DecoderKind::Manchester: formatManchester(e); break;
        case DecoderKind::BiPhase: formatBiPhase(e); break;
        case DecoderKind::OneWire: formatOneWire(e); break;
        case DecoderKind::Can: formatCan(e); break;
        case DecoderKind::Van: formatVan(e); break;
        default: formatMemory(e); break;
    }
}

void EventSink::formatI2c(const DecoderEvent& e) {
    const DecoderRun& run = job_.run;
    DecoderOutput& out = job_.output;
    SampleBuffer& buf = job_.buffer;
    const bool base = job_.baseDecoder != 0;
    switch (e.kind) {
        case EventKind::Start:
        case EventKind::Stop: {
            const bool start = e.kind == EventKind::Start;
            if (base) {
                job_.hplBaseEvent(start ? kScriptStart : kScriptStop, e.start);
            } else if (start) {
                out.decoderText(run.hexOnly ? " S " : " START\r\n");
                buf.setRemark(e.start, "S");
            } else {
                out.decoderText(run.hexOnly ? " P\r\n" : " STOP\r\n");
                buf.setRemark(e.start, "P");
            }
            // The clock pulse before a STOP or repeated START was taken as a new word's first bit;
            // its bit remark is wrong, so erase it.
            if (firstBitPos_ > 0) buf.setMark(firstBitPos_, 0);
            break;
        }
        case EventKind::Bit:
            if (!base) buf.setRemark(e.start, e.value ? "1" : "0");
            firstBitPos_ = e.aux == 1 ? e.start : 0;
            break;
        case EventKind::Byte: {
            if (base) {
                job_.hplBaseEvent(e.value, e.end);
                break;
            }
            const bool nack = (e.flags & kEventNack) != 0;
            if (run.bin) {
                char bits[9];
                for (unsigned i = 0; i < 8; ++i)
                    bits[i] = static_cast<char>('0' + ((e.value >> (7 - i)) & 1u));
                bits[8] = '\0';
                out.decoderPrint("%s %c ", bits, nack ? '1' : '0');
                buf.setRemark(e.end, nack ? "N" : "A");
            }
            out.printValue(e.value, 8);
            if (!run.bin) hexRemark(buf, e.aux, e.value, 2);
            if (!run.hexOnly) out.decoderText("\r\n");
            break;
        }
        default: break;
    }
}

void EventSink::formatEeprom24(const DecoderEvent& e) {
    DecoderOutput& out = job_.output;
    switch (e.kind) {
        case EventKind::Byte: hexRemark(job_.buffer, e.aux, e.value, 2); break;
        case EventKind::Read:
        case EventKind::Write: {
            const bool read = e.kind == EventKind::Read;
            // Up to 8 address bits show as two digits, more as four.
            if (job_.run.addressBits <= 8)
                out.decoderPrint(read ? "READ  %02X,%02X\r\n" : "WRITE %02X,%02X\r\n", e.aux,
                                 e.value);
            else
                out.decoderPrint(read ? "READ  %04X,%02X\r\n" : "WRITE %04X,%02X\r\n", e.aux,
                                 e.value);
            out.dumpStore(e.aux, e.value, read ? 'R' : 'W');
            break;
        }
        default: break;
    }
}

// A character as both serial decoders show it: its value in the views and its label; for a
// script's base decoder, handed over when it kept its stop bit.
void EventSink::characterValue(const DecoderEvent& e) {
    if (job_.baseDecoder != 0) {
        if (!(e.flags & kEventFramingError)) job_.hplBaseEvent(e.value, e.end);
        return;
    }
    job_.output.printValue(e.value, 8);
    if (!job_.run.bin) labelCharacter(job_.buffer, e.aux, e.end, e.value);
}

void EventSink::formatRs232(const DecoderEvent& e) {
    const DecoderRun& run = job_.run;
    DecoderOutput& out = job_.output;
    const bool base = job_.baseDecoder != 0;
    switch (e.kind) {
        case EventKind::Gap:
            if (!base) out.decoderText("\r\n");
            break;
        case EventKind::Start:
            if (run.bin) job_.buffer.setRemark(e.start + 1, "S");
            break;
        case EventKind::Bit:
            out.decoderPrint("%u", e.value);
            if (e.aux == 0 || e.aux == e.bits) out.decoderPrint(" ");
            if (e.aux > 0) job_.buffer.setMark(e.start, static_cast<std::uint8_t>('0' + e.value));
            break;
        case EventKind::Character:
            if (base) {
                characterValue(e);
                break;
            }
            if (run.bin) out.decoderPrint(" ");
            if (e.flags & kEventBreak) {
                out.decoderPrint("[BREAK] \n");
            } else if (e.flags & kEventFramingError) {
                out.printValue(e.value, 8);
                if (detectStop_) out.decoderPrint(" [NO STOP!]");
            } else {
                characterValue(e);
            }
            endCharacterLine(out, run, e.value);
            break;
        default: break;
    }
}

void EventSink::formatRs232Duplex(const DecoderEvent& e) {
    const DecoderRun& run = job_.run;
    DecoderOutput& out = job_.output;
    const bool base = job_.baseDecoder != 0;
    std::string& bits = bitText_[e.row & 1];
    if (e.kind == EventKind::Bit) {
        bits += e.value ? '1' : '0';
        if (e.aux == 0 || e.aux == 8) bits += ' ';
        return;
    }
    if (e.kind != EventKind::Character) return;
    if (!base) {
        const std::int32_t channel = job_.channels[e.row].channel;
        if (lastShown_ != channel && channel >= 0 &&
            channel < static_cast<std::int32_t>(kChannelCount)) {
            out.decoderText("\r\n");
            // Channel names come from the user and capture files: plain text, never a format.
            out.decoderText(job_.channelNames[static_cast<std::size_t>(channel)].name);
            out.decoderPrint(": ");
            lastShown_ = channel;
        }
        if (run.bin) {
            out.decoderText(bits);
            out.decoderPrint(" ");
            bits.clear();
        }
    }
    if (e.flags & kEventFramingError) {
        if (!base) {
            out.decoderPrint("[NO STOP!]\r\n");
            if (e.flags & kEventBreak) {
                out.decoderPrint("[BREAK] \n");
            } else {
                out.printValue(e.value, 8);
                out.decoderPrint(" [NO STOP!]");
            }
        }
    } else {
        characterValue(e);
    }
    if (!base) endCharacterLine(out, run, e.value);
}

}  // namespace zf
