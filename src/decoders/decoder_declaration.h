#pragma once
// How a built-in decoder describes itself: its catalogue kind, the signals it reads, its
// parameters (each with an id, a default and the values it allows) and its routine. Each decoder
// writes its declaration once, beside its routine; builtin_decoders.cpp lists them in one table,
// and the catalogue, the registry and the dialogs take everything from there.
#include <cstdint>
#include <span>
#include <string_view>

#include "decoders/chip_catalogue.h"
#include "decoders/decoder_run.h"

namespace zf {

// One user parameter. The routine reads it by id (job.param("baud_rate")), so its default
// lives here and nowhere else.
struct ParamDecl {
    const char* id;
    const char* name;               // the Configuration dialog's label
    char kind;                      // edit kind letter, as DecoderParam::kind
    std::uint32_t defaultValue;
    std::uint8_t bits = 0;          // field width, or number of check boxes
    const char* options = "";       // list items or check box labels, comma-separated
};

struct DecoderDecl {
    DecoderKind kind;
    const char* name;                      // short name for messages and the command line
    std::span<const ChannelDef> signals;   // in the order the routine reads them
    // The program-wide list the parameters live in. Decoders that share a list (Manchester and
    // Bi-Phase) declare the same parameters.
    ParamListId paramList = ParamListId::None;
    std::span<const ParamDecl> params = {};
    DecoderFn routine = nullptr;           // nullptr: not built; a run says "decoder not available"
};

// The parameter `id` of decl read from list: its value, or the declared default when the list
// is shorter; 0 for an id decl does not declare. DecoderJob::param reads through this.
std::uint32_t paramById(const DecoderDecl* decl, std::span<const DecoderParam> list,
                        std::string_view id);

// Every built-in declaration, in DecoderKind order.
std::span<const DecoderDecl* const> builtInDecoders();
// The declaration of a kind; nullptr for DecoderKind::None and for kinds outside the table.
const DecoderDecl* findDecoder(DecoderKind kind);

}  // namespace zf
