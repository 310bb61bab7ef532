#pragma once
// Generic word decoders: synchronous serial (Serial Sync), pulse width and the parallel bus.
#include <cstdint>

#include "decoders/decoder_run.h"

namespace zf {

// Data sizes the word decoders accept; anything else is brought into this range.
inline constexpr std::uint32_t kMinWordBits = 1;
inline constexpr std::uint32_t kMaxWordBits = 32;

// Serial Sync reads DO as a second line: it has a channel of its own, and that channel is on.
bool serialSyncDual(const DecoderJob& job);

int decodeSerialSync(DecoderJob& job);
int decodePulseWidth(DecoderJob& job);
int decodeParallelBus(DecoderJob& job);

}  // namespace zf
