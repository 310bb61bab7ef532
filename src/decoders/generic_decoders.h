#pragma once
// Generic word decoders: synchronous serial (Serial Sync), pulse width and the parallel bus; and
// the masked-sample scan the line decoders share to step from change to change.
#include <cstdint>

#include "decoders/decoder_run.h"

namespace zf {

class SampleBuffer;

// Data sizes the word decoders accept; anything else is brought into this range.
inline constexpr std::uint32_t kMinWordBits = 1;
inline constexpr std::uint32_t kMaxWordBits = 32;

// First position in [from, limit) whose sample under mask differs from prev (the masked sample
// before from). Compares eight samples at a time. limit is first cut to the buffer's capacity, so
// no caller reads past the record; without a change the result is that end, or from when from
// already lies beyond it.
std::uint32_t nextMaskedChange(const SampleBuffer& buffer, std::uint32_t from, std::uint32_t limit,
                               std::uint32_t mask, std::uint32_t prev);

// The end a scan may run to: want, but never past the buffer's capacity.
std::uint32_t scanLimit(const SampleBuffer& buffer, std::uint64_t want);

// Serial Sync reads DO as a second line: it has a channel of its own, and that channel is on.
bool serialSyncDual(const DecoderJob& job);

int decodeSerialSync(DecoderJob& job);
int decodePulseWidth(DecoderJob& job);
int decodeParallelBus(DecoderJob& job);

}  // namespace zf
