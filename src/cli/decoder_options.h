#pragma once
// Text typed into decode's options (--chip numbers, --param, --channel, --view), applied to the
// decoder's tables and the settings. Each apply function prints its complaint on stderr and gives
// false when the text is not usable.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "decoders/chip_catalogue.h"
#include "decoders/decoder_run.h"

namespace zf {
struct SettingsRecord;
}  // namespace zf

namespace zf::cli {

// A decimal or 0x-prefixed hexadecimal 32-bit number, all of the text.
std::optional<std::uint32_t> parseNumber(std::string_view text);
// NAME=VALUE: VALUE is a number, or for a list one of its option texts.
bool applyParam(std::span<DecoderParam> params, const std::string& assignment);
// SIGNAL=N sets the logic channel of a decoder signal; N is C1..C8 or 1..8.
bool applyChannel(ChannelTable& table, const std::string& assignment);
// A comma-separated choice of hex, dec, ascii and bin; empty leaves the views alone.
bool applyView(SettingsRecord& s, const std::string& view);

}  // namespace zf::cli
