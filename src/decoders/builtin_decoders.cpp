/*
 * Gathers the built-in decoder declarations into one table and offers it three ways: as a
 * read-only span, as a lookup by kind, and as routines registered with a DecoderRegistry. The
 * table holds kDecoderKindCount less one pointers, ordered by DecoderKind.
 */
#include "decoders/builtin_decoders.h"

#include <array>

#include "decoders/decoder_declaration.h"

namespace zf {

// Each declaration is defined beside its routine.
extern const DecoderDecl kI2cDecoder, kEeprom24Decoder, kEeprom25Decoder, kM35080Decoder,
    kMicrowire93Decoder, kCxk101xDecoder, kSda2506Decoder, kS2100Decoder, kS2444Decoder,
    kSerialSyncDecoder, kRs232Decoder, kRs232DuplexDecoder, kManchesterDecoder, kBiPhaseDecoder,
    kOneWireDecoder, kPulseWidthDecoder, kCanDecoder, kVanDecoder, kParallelBusDecoder,
    kSle4432Decoder, kHplWizardDecoder;

namespace {

// The one table of built-in decoders, in DecoderKind order (a test checks it).
const std::array<const DecoderDecl*, kDecoderKindCount - 1> kDecoders = {
    &kI2cDecoder,        &kEeprom24Decoder,   &kEeprom25Decoder,    &kM35080Decoder,
    &kMicrowire93Decoder, &kCxk101xDecoder,   &kSda2506Decoder,     &kS2100Decoder,
    &kS2444Decoder,      &kSerialSyncDecoder, &kRs232Decoder,       &kRs232DuplexDecoder,
    &kManchesterDecoder, &kBiPhaseDecoder,    &kOneWireDecoder,     &kPulseWidthDecoder,
    &kCanDecoder,        &kVanDecoder,        &kParallelBusDecoder, &kSle4432Decoder,
    &kHplWizardDecoder,
};

}  // namespace

std::span<const DecoderDecl* const> builtInDecoders() { return kDecoders; }

// Linear search over the table by each declaration's own kind field, so it does not depend on the
// table's order; nullptr when no declaration has that kind.
const DecoderDecl* findDecoder(DecoderKind kind) {
    for (const DecoderDecl* d : kDecoders)
        if (d->kind == kind) return d;
    return nullptr;
}

// A declaration with no routine is skipped, so findDecoder can find a kind that never reaches the
// registry.
void registerBuiltInDecoders(DecoderRegistry& registry) {
    for (const DecoderDecl* d : kDecoders)
        if (d->routine) registry.add(d->kind, d->routine);
}

}  // namespace zf
