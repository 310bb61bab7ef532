#pragma once
#include "decoders/decoder_run.h"

namespace zf {

// Registers the routine of every declared built-in decoder.
void registerBuiltInDecoders(DecoderRegistry& registry);

}  // namespace zf
