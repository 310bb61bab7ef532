#include "decoders/builtin_decoders.h"

#include "decoders/i2c_decoder.h"
#include "decoders/memory_decoders.h"

namespace zf {

void registerBuiltInDecoders(DecoderRegistry& registry) {
    registerI2cDecoders(registry);
    registerMemoryDecoders(registry);
}

}  // namespace zf
