// Any text as an HPL script: the compile either succeeds with a well-formed program or fails
// leaving nothing behind; names and texts stay within their limits; every jump lands on an
// instruction; the listing can be made of whatever compiled.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "fuzz_check.h"
#include "hpl/compiler.h"
#include "hpl/listing.h"

namespace {

using zf::fuzz::check;

// A minimal host for the compiler. It is static in the entry point, so it persists across inputs,
// and each compile must leave it consistent.
struct Bench {
    zf::ProgramArea programArea{256 * 1024};
    zf::HplProgram hplProgram;
    struct {
        zf::ChannelTable channelTable;
        int baseDecoder = 0;
    } decoders;
    zf::SettingsRecord settings{};
};

// Checks every size limit first, then that each jump or call in the compiled p-code lands on the
// start of an instruction.
void checkProgram(const Bench& b) {
    using namespace zf;
    const HplProgram& p = b.hplProgram;
    check(p.count <= kPcodeSlots);
    check(p.slotLines.size() == p.count);
    check(p.context.info.size() <= kHplInfoChars);
    check(p.context.infoFile.size() <= kHplInfoFileChars);
    check(p.functions.size() <= kHplMaxFunctions);
    for (const HplUserFunction& f : p.functions)
        check(f.name.size() < kHplNameChars && f.start >= 0 && f.start < p.count);
    for (int i = 1; i < kHplSectionCount; ++i)
        if (p.hasSection(i))
            check(p.sections[i].start < p.count && p.sections[i].name.size() <= kHplNameChars);
    for (const HplRegisterDefinition& r : p.registerDefinitions)
        check(r.name.size() <= kHplRegisterNameChars &&
              r.description.size() <= kHplDescriptionChars && r.width >= 1 && r.width <= 32);
    const ChannelTable& pins = b.decoders.channelTable;
    check(pins.used() <= kHplMaxPins);
    for (std::size_t i = 0; i < pins.used(); ++i)
        check(pins[i].name.size() <= kHplPinNameChars && pins[i].channel >= 0 &&
              pins[i].channel <= 31);

    // instr marks the slots that begin an instruction. The extra entry at index count is marked so
    // that an If may jump just past the last slot.
    std::vector<bool> instr(p.count + 1u, false);
    instr[p.count] = true;
    for (std::size_t s = 0; s < p.count; ++s) {
        instr[s] = true;
        const PcodeInstr in = readSlot(b.programArea, s);
        check(in.op < kPcodeOpCount && in.reserved == 0);
        // Print and Get are followed by a data slots that are not instructions, so they are
        // skipped and stay unmarked. A Print at slot 5 with a = 3 makes slots 6 to 8 data, and the
        // next instruction is at 9.
        if (in.code() == PcodeOp::Print || in.code() == PcodeOp::Get) s += in.a;
    }
    // The second pass runs only after every instruction start is known, since jumps can point
    // forward.
    for (std::size_t s = 0; s < p.count; ++s) {
        if (!instr[s]) continue;
        const PcodeInstr in = readSlot(b.programArea, s);
        switch (in.code()) {
        case PcodeOp::If:
            // A nonzero a sends the If forward to slot a + 1, which must begin an instruction. An
            // a of 0 is not checked.
            if (in.a) check(in.a + 1u <= p.count && instr[in.a + 1u] && in.a > s);
            break;
        // A LoopEnd points backward to an instruction start.
        case PcodeOp::LoopEnd: check(in.a < s && instr[in.a]); break;
        case PcodeOp::Break:
            // A Break's target must be the LoopEnd of its loop.
            check(in.b < p.count && instr[in.b] &&
                  readSlot(b.programArea, in.b).code() == PcodeOp::LoopEnd);
            break;
        case PcodeOp::Call: check(in.b < p.count && instr[in.b]); break;
        default: break;
        }
    }
    // The program ends with the Nop that closes its last section.
    if (p.count) check(readSlot(b.programArea, p.count - 1u).code() == PcodeOp::Nop);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zf;
    static Bench b;
    HplTarget target = hplTarget(b);
    HplCompileError error;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const int result = hplCompileText(target, text, &error);
    // The compiler reports exactly one of two results, and the error record and the program's
    // failure flag must agree with it.
    check(result == kHplCompiled || result == kHplCompileError);
    check(error.result == result);
    check(b.hplProgram.lastCompileFailed == (result != kHplCompiled));
    if (result != kHplCompiled) {
        check(b.hplProgram.count == 0 && b.decoders.channelTable.used() == 0);
        check(b.decoders.baseDecoder == 0 && error.line >= 1);
        check(!error.text().empty());
        return 0;
    }
    checkProgram(b);
    // The listing is built only from a program that passed every check above.
    const std::string listing = hplListing(b.hplProgram, b.programArea, b.decoders.channelTable);
    check(!listing.empty());
    return 0;
}
