#include "decoders/event_sink.h"

#include "capture/sample_buffer.h"
#include "decoders/decoder_output.h"

namespace zf {

namespace {

// What a script's base decoder is handed for a START and a STOP; a byte is handed as its value.
constexpr std::uint32_t kScriptStart = 0x10000;
constexpr std::uint32_t kScriptStop = 0x20000;

}  // namespace

std::string_view eventKindName(EventKind kind) {
    static constexpr std::string_view kNames[] = {"start", "stop",  "bit",      "byte",
                                                  "read",  "write", "character"};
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
        default: break;
    }
}

bool EventSink::wantsBits() const { return job_.kind == DecoderKind::I2cGeneric && job_.run.bin; }

void EventSink::format(const DecoderEvent& e) {
    switch (job_.kind) {
        case DecoderKind::I2cGeneric: formatI2c(e); break;
        case DecoderKind::Eeprom24: formatEeprom24(e); break;
        default: break;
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
            if (!run.bin) buf.formatRemark(e.aux, "%02X", e.value);
            if (!run.hexOnly) out.decoderText("\r\n");
            break;
        }
        default: break;
    }
}

void EventSink::formatEeprom24(const DecoderEvent& e) {
    DecoderOutput& out = job_.output;
    switch (e.kind) {
        case EventKind::Byte: job_.buffer.formatRemark(e.aux, "%02X", e.value); break;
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

}  // namespace zf
