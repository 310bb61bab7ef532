#include "decoders/builtin_decoders.h"

#include "decoders/can_decoder.h"
#include "decoders/generic_decoders.h"
#include "decoders/i2c_decoder.h"
#include "decoders/line_code_decoders.h"
#include "decoders/memory_decoders.h"
#include "decoders/onewire_decoder.h"
#include "decoders/rs232_decoder.h"
#include "decoders/van_decoder.h"

namespace zf {

void registerBuiltInDecoders(DecoderRegistry& registry) {
    registerI2cDecoders(registry);
    registerMemoryDecoders(registry);
    registerCanVanDecoders(registry);
    registerLineCodeDecoders(registry);
    registerGenericDecoders(registry);
    registerRs232Decoders(registry);
    registerOneWireDecoders(registry);
}

}  // namespace zf
