#pragma once
// The members a workbench gives the decoder commands, built small: an 8-channel capture at
// 1 MHz, the built-in catalogue and every built-in decoder routine. Shared by the decoder tests
// and benchmarks, so it holds no test-framework calls.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "config/settings.h"
#include "decoders/builtin_decoders.h"
#include "decoders/decoder_context.h"
#include "support/recorder_platform.h"

namespace zf {

struct DecoderBench {
    static constexpr std::uint32_t kCapacity = 32768;
    static constexpr std::uint32_t kRate = 1000000;

    RecorderPlatform platform;
    SettingsRecord settings{};
    SampleBuffer logicBuffer;
    ChannelDescriptors channels{};
    DecoderState decoders;

    explicit DecoderBench(std::uint32_t capacity = kCapacity) {
        settings.channelCount = 8;
        settings.bufferSize = capacity;
        settings.logicRate = kRate;
        logicBuffer.create(capacity);
        resetChannels(channels);
        installBuiltInCatalogue(decoders.catalogue);
        registerBuiltInDecoders(decoders.registry);
    }
    DecoderBench(const DecoderBench&) = delete;
    DecoderBench& operator=(const DecoderBench&) = delete;

    DecoderEnv env() { return decoderEnv(*this); }
    void select(std::uint32_t index) {
        settings.chipIndex = index;
        DecoderEnv e = env();
        prepareDecoder(e);
    }
    void views(bool hex, bool dec, bool ascii, bool bin) {
        settings.viewHex = hex;
        settings.viewDec = dec;
        settings.viewAscii = ascii;
        settings.viewBin = bin;
    }
    // Parameter i of catalogue entry `index`.
    DecoderParam& entryParam(std::uint32_t index, std::size_t i) {
        const ChipEntry& entry = decoders.catalogue.entries[index];
        return decoders.catalogue.paramsOf(entry)[i];
    }
    // Sets parameter i of the selected entry.
    void param(std::size_t i, std::uint32_t value) {
        entryParam(settings.chipIndex, i).value = value;
    }
    // The capture, its last sample held to the end of the buffer, recorded in full.
    void load(std::vector<std::uint8_t> samples) {
        if (!samples.empty() && samples.size() < logicBuffer.capacity())
            samples.resize(logicBuffer.capacity(), samples.back());
        logicBuffer.writeSamples(0, samples);
        logicBuffer.setRecordLength(logicBuffer.capacity());
    }
    // One line's levels on `channel`, the other channels kept; past its end the line keeps its
    // last level (high when it has none).
    void putLine(const std::vector<std::uint8_t>& levels, unsigned channel) {
        const std::uint8_t last = levels.empty() ? 1 : levels.back();
        const auto bit = static_cast<std::uint8_t>(1u << channel);
        for (std::uint32_t p = 0; p < logicBuffer.capacity(); ++p) {
            const std::uint8_t level = p < levels.size() ? levels[p] : last;
            logicBuffer.setSample(p, (logicBuffer.getSample(p) & ~bit) | (level ? bit : 0));
        }
    }
    // Runs the frame as the Run command would, from the current run start; the frame's result
    // goes to `result` when given.
    std::string frame(int* result = nullptr) {
        DecoderEnv e = env();
        decoders.output.decoderResetOutput(1);
        std::string out;
        const int r = runDecoderFrame(e, out, kSectionRead, 1);
        if (result) *result = r;
        return out;
    }
    std::string run(std::uint32_t runStart = 0) {
        decoders.run.runStart = runStart;
        return frame();
    }
};

// A bench with one catalogue entry selected, the hex view and remarks on.
struct SelectedBench : DecoderBench {
    explicit SelectedBench(std::uint32_t chip, std::uint32_t capacity = kCapacity)
        : DecoderBench(capacity) {
        settings.viewHex = 1;
        settings.showRemarks = 1;
        select(chip);
    }
};

// A sparse capture of `total` samples made from a dense one: the dense capture's first `burst`
// samples every `period` samples, and in between the line as the dense capture starts (its idle
// level). What a long recording of occasional traffic looks like to a decoder.
inline std::vector<std::uint8_t> sparseCapture(const std::vector<std::uint8_t>& dense,
                                               std::size_t total, std::size_t burst = 4096,
                                               std::size_t period = 131072) {
    const std::uint8_t idle = dense.empty() ? 0 : dense.front();
    std::vector<std::uint8_t> s(total, idle);
    burst = std::min({burst, dense.size(), period});
    for (std::size_t at = 0; at + burst <= total; at += period)
        std::copy(dense.begin(), dense.begin() + static_cast<std::ptrdiff_t>(burst),
                  s.begin() + static_cast<std::ptrdiff_t>(at));
    return s;
}

// Size of the sparse benchmark captures: 1 Mi samples, 3 % of them traffic.
inline constexpr std::uint32_t kSparseSamples = 1u << 20;

// CAN bit stuffing: after five equal bits the opposite bit is inserted (and counted).
inline std::vector<int> canStuff(const std::vector<int>& in, int* stuffBits = nullptr) {
    std::vector<int> out;
    int run = 0, last = -1;
    for (int bit : in) {
        out.push_back(bit);
        run = bit == last ? run + 1 : 1;
        last = bit;
        if (run == 5) {
            out.push_back(!bit);
            last = !bit;
            run = 1;
            if (stuffBits) ++*stuffBits;
        }
    }
    return out;
}

}  // namespace zf
