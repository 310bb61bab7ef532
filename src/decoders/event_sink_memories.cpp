// The formatter of the serial memory chips besides the 24Cxxx (25Cxxx and M35080, 93Cxx, CXK101X,
// SDA2506, S2100, S2444, SLE4432/42): their events as the text, remarks and dump image those
// decoders have always written.
#include "capture/sample_buffer.h"
#include "decoders/decoder_output.h"
#include "decoders/event_sink.h"
#include "decoders/memory_decoders.h"

namespace zf {

namespace {

// Indexed by the opcode's two bits (e.value & 3). Entry 0 stays empty because opcode 0 takes its
// name from kMicrowireExtended instead. Each non-empty name is five characters wide.
constexpr const char* kMicrowireNames[4] = {"", "WRITE", "READ ", "ERASE"};
// Opcode 0 by the two top address bits.
constexpr const char* kMicrowireExtended[4] = {"EWDS", "WRAL ", "ERAL", "EWEN"};
// Indexed by memoryCommand_ & 7 when a CXK101X access is printed. Codes 0 and 4 have no name and
// show as "?".
constexpr const char* kCxk101xNames[8] = {"?", "WRITE", "ALDW ", "TEST ",
                                          "?", "READ ", "TEST ", "TEST "};
// Indexed by command & 7. Codes 3 (WRITE), 6 and 7 (both READ) are the ones formatSmallMemory
// prints with an address.
constexpr const char* kS2444Names[8] = {"WRDS", "STO", "SLEEP", "WRITE",
                                        "WREN", "RCL", "READ",  "READ"};

// Only reads and writes are memory accesses that go into the dump image. Word events are shown but
// never stored.
bool isAccess(const DecoderEvent& e) {
    return e.kind == EventKind::Read || e.kind == EventKind::Write;
}
// Callers pass only accesses, so every non-Read event here is a Write and gets 'W'.
std::uint8_t dumpFlag(const DecoderEvent& e) { return e.kind == EventKind::Read ? 'R' : 'W'; }

}  // namespace

// Returns false and writes nothing for a kind not formatted in this file, so the caller knows this
// header did not apply.
bool EventSink::memoryHeader() {
    const char* header = nullptr;
    switch (job_.kind) {
        case DecoderKind::Eeprom25:
        case DecoderKind::M35080: header = "; 25cXXX decoder\r\n"; break;
        case DecoderKind::Microwire93: header = "; 93cXX decoder"; break;
        case DecoderKind::Cxk101x: header = "; CXK101X decoder\r\n"; break;
        case DecoderKind::Sda2506: header = "; SDA2506 decoder\r\n"; break;
        case DecoderKind::S2100: header = "; S2100 decoder\r\n"; break;
        case DecoderKind::S2444: header = "; Seiko S2444 decoder"; break;
        case DecoderKind::Sle4432: header = "; Vantix SLE4432 decoder\r\n"; break;
        default: return false;
    }
    job_.output.decoderText(header);
    return true;
}

// Kinds not listed fall through and produce no output.
void EventSink::formatMemory(const DecoderEvent& e) {
    switch (job_.kind) {
        case DecoderKind::Eeprom25:
        case DecoderKind::M35080: formatEeprom25(e); break;
        case DecoderKind::Microwire93: formatMicrowire93(e); break;
        case DecoderKind::Cxk101x:
        case DecoderKind::Sda2506:
        case DecoderKind::S2100:
        case DecoderKind::S2444: formatSmallMemory(e); break;
        case DecoderKind::Sle4432: formatSle4432(e); break;
        default: break;
    }
}

// The instruction's name, the address or status, and a line per data byte: the first after
// the address, each further one with the command's name and its address again.
void EventSink::formatEeprom25(const DecoderEvent& e) {
    const DecoderRun& run = job_.run;
    DecoderOutput& out = job_.output;
    SampleBuffer& buf = job_.buffer;
    // The M35080 changes how eeprom25Command names an opcode, so the flag goes into every lookup,
    // including the repeat on further data lines.
    const bool variant = job_.kind == DecoderKind::M35080;
    switch (e.kind) {
        // Bits print without a separator, before the instruction's name, so a frame's bit string
        // reads as one run.
        case EventKind::Bit: out.decoderText(e.value ? "1" : "0"); return;
        case EventKind::Stop:
            // Only an incomplete frame closes its line here, with " ?". A complete one has already
            // ended its line.
            if (e.flags & kEventIncomplete) out.decoderText(" ?\r\n");
            return;
        default: break;
    }
    // In bit mode, a space separates the bit string from the name or value that follows.
    if (run.bin) out.decoderText(" ");
    switch (e.kind) {
        case EventKind::Command: {
            // Kept so that later data lines can repeat the instruction's name.
            memoryCommand_ = e.value;
            const SpiCommand named = eeprom25Command(e.value, variant, run.addressBits);
            out.decoderText(named.name);
            buf.setRemark(e.start, named.name);
            // An empty first phase means nothing follows the instruction, so its line ends at
            // once.
            if (named.phase[0] == 0) out.decoderText("\r\n");
            break;
        }
        case EventKind::Byte:  // a status
            out.decoderPrint(" %02X\r\n", e.value);
            // A status remark goes at e.aux, not at the event's start.
            hexRemark(buf, e.aux, e.value, 2);
            break;
        case EventKind::Address:
            out.decoderPrint(" %04X", e.value);
            // Digits follow the memory size: a 256-byte chip gets 2, a 2048-byte chip 3, and an
            // 8192-byte chip 4.
            hexRemark(buf, e.start, e.value, run.size <= 256 ? 2 : run.size <= 4096 ? 3 : 4);
            // The first data byte after an address continues the address's line.
            furtherData_ = false;
            break;
        case EventKind::Read:
        case EventKind::Write:
            // A further byte starts its own line with the name and its own address, for example
            // "READ  0011,", and ends with " ;>".
            if (furtherData_)
                out.decoderPrint("%s %04X,",
                                 eeprom25Command(memoryCommand_, variant, run.addressBits).name,
                                 e.aux);
            else
                out.decoderText(",");
            out.printValue(e.value, 8);
            out.decoderText(furtherData_ ? " ;>\r\n" : "\r\n");
            if (run.hex) hexRemark(buf, e.start, e.value, 2);
            out.dumpStore(e.aux, e.value, dumpFlag(e));
            furtherData_ = true;
            break;
        default: break;
    }
}

// Name, address and data word of each command, one line each; further words of a read repeat
// the name with their own address. Labels go on the waveform unless it shows the bits.
void EventSink::formatMicrowire93(const DecoderEvent& e) {
    const DecoderRun& run = job_.run;
    DecoderOutput& out = job_.output;
    SampleBuffer& buf = job_.buffer;
    switch (e.kind) {
        // A STOP ends any open line. So does a START before the new command begins.
        case EventKind::Stop: out.decoderEndLine(); break;
        case EventKind::Start:
            out.decoderEndLine();
            // In bit mode the start bit is marked '1' on the waveform. Each later bit is marked
            // with its digit on the next line.
            if (run.bin) buf.setMark(e.start, '1');
            break;
        case EventKind::Bit: buf.setMark(e.start, static_cast<std::uint8_t>('0' + e.value)); break;
        case EventKind::Command: {
            // Opcode 0 is named by the two top address bits, which arrive in e.aux.
            const char* name =
                e.value != 0 ? kMicrowireNames[e.value & 3] : kMicrowireExtended[e.aux & 3];
            out.decoderText(name);
            if (!run.bin) buf.setRemark(e.start, name);
            break;
        }
        case EventKind::Address:
            out.decoderPrint(" %03X", e.value);
            if (!run.bin) hexRemark(buf, e.start, e.value, 3);
            furtherData_ = false;
            break;
        case EventKind::Read:
        case EventKind::Write:
        case EventKind::Word: {
            // Only a continued read repeats "READ " and prints the new address. Other kinds
            // continue on the address's line.
            if (e.kind == EventKind::Read && furtherData_) {
                out.decoderText(kMicrowireNames[2]);
                out.decoderPrint(" %03X", e.aux);
            }
            // A data width of up to 8 bits prints 2 hex digits, and anything wider prints 4.
            const bool narrow = run.dataWidth <= 8;
            out.decoderPrint(narrow ? ",%02X " : ",%04X ", e.value);
            if (!run.bin) hexRemark(buf, e.start, e.value, narrow ? 2 : 4);
            if (isAccess(e)) out.dumpStore(e.aux, e.value, dumpFlag(e));
            out.decoderEndLine();
            // Only a read can be followed by more words. A write or a plain word ends the
            // sequence.
            furtherData_ = e.kind == EventKind::Read;
            break;
        }
        default: break;
    }
}

// CXK101X, SDA2506, S2100 and S2444: a line, or a part of one, per command and access.
void EventSink::formatSmallMemory(const DecoderEvent& e) {
    DecoderOutput& out = job_.output;
    const DecoderKind kind = job_.kind;
    if (e.kind == EventKind::Reset) {
        out.decoderText("RESET\r\n");
        return;
    }
    if (e.kind == EventKind::Command) {
        // Kept for the CXK101X access that follows, whose name is looked up from it.
        memoryCommand_ = e.value;
        if (kind == DecoderKind::Sda2506) {
            // An erase, or a read whose data the next frame brings.
            out.decoderPrint((e.value & 0x80) ? "ERASE %02X\r\n" : "READ  %02X,", e.aux);
        } else if (kind == DecoderKind::S2444) {
            // Each S2444 command starts a new line, so the data words printed later with a leading
            // comma stay on that command's line.
            out.decoderText("\r\n");
            out.decoderText(kS2444Names[e.value & 7]);
            if (e.value == 3 || e.value >= 6) out.decoderPrint(" %02X", e.aux);
        }
        return;
    }
    // Events other than accesses and words print nothing for these chips.
    if (!isAccess(e) && e.kind != EventKind::Word) return;
    switch (kind) {
        case DecoderKind::Cxk101x:
            out.decoderPrint("%s %02X,%02X\r\n", kCxk101xNames[memoryCommand_ & 7], e.aux, e.value);
            break;
        case DecoderKind::Sda2506:
            if (e.kind == EventKind::Write)
                out.decoderPrint("WRITE %02X,%02X\r\n", e.aux, e.value);
            else
                out.decoderPrint("%02X\r\n", e.value);
            break;
        case DecoderKind::S2100: out.decoderPrint("READ %02X,%02X\r\n", e.aux, e.value); break;
        case DecoderKind::S2444:
            // A data width of exactly 8 prints 2 digits, and any other width prints 4.
            out.decoderPrint(job_.run.dataWidth == 8 ? ",%02X" : ",%04X", e.value);
            break;
        default: break;
    }
    if (isAccess(e)) out.dumpStore(e.aux, e.value, dumpFlag(e));
}

// RESET, START and STOP marks and every byte; reads and writes go to the dump only, their
// bytes have been shown.
void EventSink::formatSle4432(const DecoderEvent& e) {
    const DecoderRun& run = job_.run;
    DecoderOutput& out = job_.output;
    switch (e.kind) {
        case EventKind::Reset:
            // RESET stands on a line of its own, whatever came before.
            out.decoderEndLine();
            out.decoderText("RESET");
            out.decoderEndLine();
            break;
        // In hex-only mode, START and STOP shrink to "S " and "P" so that a whole frame fits on
        // one line.
        case EventKind::Start: out.decoderText(run.hexOnly ? "S " : " START\r\n"); break;
        case EventKind::Stop:
            out.decoderText(run.hexOnly ? "P" : " STOP");
            out.decoderEndLine();
            break;
        case EventKind::Bit: out.decoderText(e.value ? "1" : "0"); break;
        case EventKind::Command:
        case EventKind::Byte:
            if (run.bin) out.decoderText(" ");
            out.decoderPrint("%02X ", e.value);
            // Outside hex-only mode, every command and data byte gets its own line.
            if (!run.hexOnly) out.decoderText("\r\n");
            break;
        case EventKind::Read:
        // Their bytes were already printed as Byte events, so accesses only fill the dump.
        case EventKind::Write: out.dumpStore(e.aux, e.value, dumpFlag(e)); break;
        default: break;
    }
}

}  // namespace zf
