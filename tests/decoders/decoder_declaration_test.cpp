/*
 * Checks the built-in decoder declarations against the decoder kinds, the channel table, each
 * other, the catalogue and the registry. Each kind but None has exactly one declaration, in kind
 * order, found by findDecoder. Signal lists fit the channel table, parameter defaults lie in their
 * allowed ranges, and decoders sharing a parameter list declare the same ids. Catalogue entries
 * use their kind's signal array and start from its default values, and paramById reads values by
 * id with fallback to defaults.
 */
#include "decoders/decoder_declaration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "decoders/builtin_decoders.h"
#include "decoders/decoder_run.h"

namespace zf {
namespace {

// Kinds the catalogue names whose routine is not built yet.
const std::set<DecoderKind> kNotBuilt = {};

// Counts comma-separated options: null or empty gives 0, and "MSB first,LSB first" gives 2.
std::size_t optionCount(const char* options) {
    if (!options || !*options) return 0;
    return static_cast<std::size_t>(std::count(options, options + std::strlen(options), ',')) + 1;
}

TEST(DecoderDeclarations, OneDeclarationPerKindInKindOrder) {
    const auto decls = builtInDecoders();
    // Kind 0 is None and has no declaration, so declaration i must have kind i + 1.
    ASSERT_EQ(decls.size(), kDecoderKindCount - 1);
    std::set<std::string> names;
    for (std::size_t i = 0; i < decls.size(); ++i) {
        const DecoderDecl& d = *decls[i];
        SCOPED_TRACE(d.name);
        EXPECT_EQ(static_cast<std::size_t>(d.kind), i + 1);
        EXPECT_EQ(findDecoder(d.kind), &d);
        EXPECT_EQ(decoderKindName(d.kind), d.name);
        EXPECT_TRUE(names.insert(d.name).second) << "name used twice";
        // kNotBuilt is empty, so every declaration must have a routine.
        EXPECT_EQ(d.routine != nullptr, kNotBuilt.count(d.kind) == 0)
            << "every kind has a routine, except those not built yet";
    }
    EXPECT_EQ(findDecoder(DecoderKind::None), nullptr);
    EXPECT_EQ(findDecoder(DecoderKind::Count), nullptr);
}

TEST(DecoderDeclarations, SignalsFitTheChannelTable) {
    for (const DecoderDecl* d : builtInDecoders()) {
        SCOPED_TRACE(d->name);
        ASSERT_FALSE(d->signals.empty());
        EXPECT_LE(d->signals.size(), kChannelTableSize);
        std::set<std::string> names;
        for (const ChannelDef& s : d->signals) {
            ASSERT_NE(s.name, nullptr);
            EXPECT_FALSE(std::string(s.name).empty());
            EXPECT_LE(std::string(s.name).size(), kSignalNameChars);
            EXPECT_TRUE(names.insert(s.name).second) << s.name;
            EXPECT_GE(s.channel, 0) << s.name;
            // Channel numbers must lie from 0 to 7.
            EXPECT_LT(s.channel, 8) << s.name;
        }
    }
}

TEST(DecoderDeclarations, ParametersHaveIdsAndAllowedDefaults) {
    // The first declaration of each list defines it; later ones must declare the same.
    std::vector<const DecoderDecl*> owner(kParamListCount, nullptr);
    for (const DecoderDecl* d : builtInDecoders()) {
        SCOPED_TRACE(d->name);
        // A decoder names a parameter list exactly when it declares parameters.
        EXPECT_EQ(d->paramList == ParamListId::None, d->params.empty());
        std::set<std::string> ids;
        for (const ParamDecl& p : d->params) {
            SCOPED_TRACE(p.id);
            EXPECT_TRUE(ids.insert(p.id).second) << "id used twice";
            EXPECT_FALSE(std::string(p.name).empty());
            // A list default must index an existing option. A checks parameter needs at least one
            // bit and a default below 2^bits. A hex default must lie below 2^bits, with 0 bits
            // read as 8, so at most 255.
            switch (paramKindOf(p.kind)) {
            case ParamKind::List:
                EXPECT_LT(p.defaultValue, optionCount(p.options));
                break;
            case ParamKind::Checks:
                ASSERT_GE(p.bits, 1u);
                EXPECT_LT(p.defaultValue, 1u << p.bits);
                break;
            case ParamKind::Hex:
                EXPECT_LT(p.defaultValue, 1ull << (p.bits == 0 ? 8 : p.bits));
                break;
            default:
                break;
            }
        }
        const auto list = static_cast<std::size_t>(d->paramList);
        if (d->paramList == ParamListId::None) continue;
        // The first declaration seen for a list becomes the one later ones are compared with.
        if (!owner[list]) {
            owner[list] = d;
            continue;
        }
        // A shared list: every decoder reading it sees the same parameters.
        ASSERT_EQ(owner[list]->params.size(), d->params.size());
        for (std::size_t i = 0; i < d->params.size(); ++i)
            EXPECT_STREQ(owner[list]->params[i].id, d->params[i].id);
    }
}

TEST(DecoderDeclarations, CatalogueEntriesTakeSignalsAndParametersFromTheirKind) {
    ChipCatalogue c;
    installBuiltInCatalogue(c);
    for (const ChipEntry& e : c.entries) {
        SCOPED_TRACE(e.name);
        const DecoderDecl* d = findDecoder(e.decoder);
        ASSERT_NE(d, nullptr);
        // Equal data pointers mean the entry uses the declaration's own signal array.
        EXPECT_EQ(e.channels.data(), d->signals.data());
        EXPECT_EQ(e.params, d->paramList);
        const auto params = c.paramsOf(e);
        ASSERT_EQ(params.size(), d->params.size());
        for (std::size_t i = 0; i < params.size(); ++i)
            EXPECT_EQ(params[i].value, d->params[i].defaultValue) << d->params[i].id;
    }
}

TEST(DecoderDeclarations, RegistryHoldsEveryDeclaredRoutine) {
    DecoderRegistry r;
    registerBuiltInDecoders(r);
    // The registry must return, for each kind, the same routine its declaration names.
    for (const DecoderDecl* d : builtInDecoders()) EXPECT_EQ(r.find(d->kind), d->routine) << d->name;
}

// A routine reads its parameters by id: the list's value, or the declared default where a list
// is shorter than the declaration.
TEST(DecoderDeclarations, ParametersReadById) {
    const DecoderDecl* i2c = findDecoder(DecoderKind::I2cGeneric);
    ASSERT_NE(i2c, nullptr);
    struct Case {
        std::vector<std::uint32_t> values;
        std::uint32_t lo, hi;
    };
    // With one value, filter_lo reads 0x10 and filter_hi falls back to its default of 255. With
    // none, both defaults apply (0 and 255).
    const Case cases[] = {{{0x10, 0x20}, 0x10, 0x20}, {{0x10}, 0x10, 255}, {{}, 0, 255}};
    for (const Case& c : cases) {
        std::vector<DecoderParam> list;
        // Each list entry is named "x", unlike the ids, so a match can only come from the id's
        // position in the declaration.
        for (std::uint32_t v : c.values) list.push_back({"x", 'H', v, 8, ""});
        const std::uint32_t lo = paramById(i2c, list, "filter_lo");
        const std::uint32_t hi = paramById(i2c, list, "filter_hi");
        EXPECT_EQ(lo, c.lo);
        EXPECT_EQ(hi, c.hi);
        // An id the declaration lacks reads as 0.
        EXPECT_EQ(paramById(i2c, list, "no_such_id"), 0u);
    }
}

}  // namespace
}  // namespace zf
