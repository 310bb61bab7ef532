/*
 * Builds a working script engine for the run tests. The members are a recording platform, a
 * settings record, a sample buffer, decoder state and the program tables, with an HplEngine built
 * over all of them; the constructor sizes the settings and buffer before it installs the engine. A
 * test loads a capture with samples(), compiles through the engine's target and runs one section
 * on the machine, reading or setting registers through R(). Error texts the engine reports are
 * copied into lastError.
 */
#pragma once
// A script engine over a capture built in code: the decoder state, the logic buffer, a recording
// platform and the program tables, wired as the Workbench wires them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "decoders/builtin_decoders.h"
#include "decoders/decoder_context.h"
#include "hpl/compiler.h"
#include "hpl/hpl_engine.h"
#include "support/recorder_platform.h"

namespace zf::test {

struct RunBench {
    RecorderPlatform platform;
    SettingsRecord settings{};
    SampleBuffer logicBuffer;
    ChannelDescriptors channels{};
    DecoderState decoders;
    ProgramArea programArea{256 * 1024};
    HplProgram hplProgram;
    std::string lastError;
    // Declared after every member it refers to, so those are constructed first; the lambda
    // captures this to fill lastError.
    HplEngine engine{HplEngineParts{programArea, hplProgram, decoders, logicBuffer, settings,
                                    platform, "", [this](const std::string& t) { lastError = t; }}};
    HplCompileError error;

    explicit RunBench(std::uint32_t capacity = 64) {
        settings.channelCount = 8;
        settings.bufferSize = capacity;
        settings.logicRate = 1000000;
        settings.showRemarks = 1;
        logicBuffer.create(capacity);
        logicBuffer.setKeepRemarks(true);
        // Until samples() shortens it, the record spans the whole capacity.
        logicBuffer.setRecordLength(capacity);
        resetChannels(channels);
        engine.install();
        decoders.output.decoderResetOutput(1);
    }
    HplMachine& machine() { return engine.machine(); }
    std::uint32_t& R(unsigned r) { return hplProgram.registers[r]; }

    // The record length and $SIZE follow the capture: 32 samples give record length 32 and $SIZE
    // 32.
    void samples(const std::vector<std::uint8_t>& s) {
        for (std::size_t i = 0; i < s.size(); ++i)
            logicBuffer.setSample(static_cast<std::uint32_t>(i), s[i]);
        logicBuffer.setRecordLength(static_cast<std::uint32_t>(s.size()));
        hplProgram.registers[kRegSize] = logicBuffer.recordLength();
    }
    int compile(std::string_view text) {
        HplTarget t = engine.target();
        return hplCompileText(t, text, &error);
    }
    int run(int section, std::uint32_t position = 0) {
        return engine.machine().run(section, position);
    }
    std::string text() const { return std::string(decoders.output.text()); }
};

}  // namespace zf::test
