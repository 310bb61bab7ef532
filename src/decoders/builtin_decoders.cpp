#include "decoders/builtin_decoders.h"

namespace zf {

void registerBuiltInDecoders(DecoderRegistry& registry) {
    (void)registry;
}

}  // namespace zf
