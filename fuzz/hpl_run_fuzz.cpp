// Any text as an HPL script, compiled and, when it compiles, run as a decoder run would run it
// over a small capture: SETUP, INIT, READ at every position, END, then the first user section as
// a base decoder's event. A step limit keeps every section short. Whatever the script does, the
// run ends with one of the interpreter's results, its errors carry a text, and the capture's
// length never passes its buffer.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "capture/sample_buffer.h"
#include "config/settings.h"
#include "decoders/decoder_context.h"
#include "fuzz_check.h"
#include "hpl/compiler.h"
#include "hpl/hpl_engine.h"
#include "support/recorder_platform.h"

namespace {

using zf::fuzz::check;

constexpr std::uint32_t kCapacity = 48;

struct Bench {
    zf::RecorderPlatform platform;
    zf::SettingsRecord settings{};
    zf::SampleBuffer logicBuffer;
    zf::DecoderState decoders;
    zf::ProgramArea programArea{256 * 1024};
    zf::HplProgram hplProgram;
    zf::HplEngine engine{zf::HplEngineParts{programArea, hplProgram, decoders, logicBuffer,
                                            settings, platform, "", nullptr}};
    Bench() {
        engine.install();
        engine.machine().stepLimit = 4000;
        decoders.output.maxTextBytes = std::size_t{1} << 20;
        logicBuffer.create(kCapacity);
        logicBuffer.setKeepRemarks(true);
    }
};

bool validResult(int r) { return r == 0 || r == 1 || r == 2 || r == 9 || r == 12 || r == 13; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zf;
    static Bench b;
    b.platform.messages.clear();
    b.platform.progressTexts.clear();
    b.platform.registerDialogs.clear();
    // A capture of a clock on channel 0 and a slower data line on channel 1.
    std::uint8_t* s = b.logicBuffer.writableSamples();
    for (std::uint32_t p = 0; p < b.logicBuffer.areaSize(); ++p)
        s[p] = static_cast<std::uint8_t>(((p / 2) & 1) | ((p / 7) & 1) << 1);
    b.logicBuffer.setRecordLength(kCapacity - 8);
    b.decoders.output.decoderResetOutput(1);

    HplTarget target = b.engine.target();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (hplCompileText(target, text) != kHplCompiled) {
        check(b.decoders.script.run(kSectionSetup, 0) == kHplRunNotCompiled);
        return 0;
    }
    ScriptHooks& h = b.decoders.script;
    check(validResult(h.run(kSectionSetup, 0)));
    for (const int mode : {static_cast<int>(kSectionRead), static_cast<int>(kSectionFirstUser)}) {
        b.decoders.scriptResult = 0;
        h.beginRun();
        h.setRegister(ScriptRegister::Size, b.logicBuffer.recordLength());
        const int r = h.runScript(mode, 0);
        check(validResult(r));
        check((r == 0) == (b.decoders.scriptResult == 0));
        if (r != 0) check(!b.decoders.scriptError.empty());
        h.endRun();
    }
    // A base decoder's events.
    b.decoders.scriptResult = 0;
    h.beginRun();
    for (std::uint32_t v : {0x10000u, 0xA0u, 0x20000u}) {
        h.setRegister(ScriptRegister::Value, v);
        check(validResult(h.run(kSectionFirstUser, v & 31)));
    }
    h.endRun();
    check(b.logicBuffer.recordLength() <= b.logicBuffer.capacity());
    check(b.decoders.output.length() < (std::size_t{1} << 24));
    return 0;
}
