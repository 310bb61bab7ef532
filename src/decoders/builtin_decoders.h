#pragma once
#include "decoders/decoder_run.h"

namespace zf {

// Registers the routine of every built-in decoder kind.
void registerBuiltInDecoders(DecoderRegistry& registry);

}  // namespace zf
