/*
 * Backs the small option dialogs with plain models that never touch widgets. Each fromSettings or
 * open copies stored values into editable fields, the select and change methods update those
 * fields, and apply writes them back into the SettingsRecord, the channel table or the
 * SampleBuffer. Buffer setup links a free-text size box to a fixed list of eight sizes plus Auto
 * through sizeIndexFor and parseSizeText. Remark editing walks the buffer's remark bytes, where
 * zero bytes separate one remark from the next, and names are cut with cutUtf8 so they never end
 * inside a UTF-8 sequence.
 */
#include "dialogs/option_dialogs.h"

#include <algorithm>
#include <cstdio>

#include "capture/sample_buffer.h"
#include "config/settings.h"
#include "device/device_protocol.h"
#include "logic/view_state.h"
#include "platform/platform.h"

namespace zf {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Cuts text to at most max bytes without splitting a UTF-8 sequence.
std::string cutUtf8(std::string_view text, std::size_t max) {
    // Text that already fits is returned whole; only longer text reaches the step-back below,
    // which is why text[n] is always in range there.
    if (text.size() <= max) return std::string(text);
    std::size_t n = max;
    // Step back over continuation bytes to the lead byte of the sequence that does not fit.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    // Example: with max 3 and "ab" followed by the two-byte é, text[3] is a continuation byte, so
    // n steps back to 2 and "ab" is returned, dropping é whole.
    return std::string(text.substr(0, n));
}

}  // namespace

// ---- About -------------------------------------------------------------------------------------

std::string formatSerial(std::span<const std::uint8_t, 16> s) {
    // 32 hex digits, 7 dashes and the terminator need 40 bytes, so 48 leaves room.
    char text[48];
    std::snprintf(text, sizeof text,
                  "%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X", s[0],
                  s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10], s[11], s[12], s[13],
                  s[14], s[15]);
    return text;
}

std::string aboutSerialText(DeviceLink* device) {
    // Without a link or a successful handshake, the serial is never read.
    if (!device || device->handshake() != 0) return std::string(kSerialNotRead);
    std::array<std::uint8_t, 16> serial{};
    // A failed read shows the same "Not Read" text as a missing device.
    if (device->readSerial(serial.data()) != 0) return std::string(kSerialNotRead);
    return formatSerial(serial);
}

// ---- Buffer setup ------------------------------------------------------------------------------

const std::vector<std::string>& BufferSetupModel::sizeItems() {
    // Built on the first call and shared by every model; sizeIndex values index this list, with 0
    // for Auto and k+1 for 256 shifted left by k.
    static const std::vector<std::string> items = [] {
        std::vector<std::string> v{std::string(kAutoSizeText)};
        for (unsigned k = 0; k < 8; ++k) {
            const unsigned size = 256u << k;
            char text[16];
            // Sizes below 1024 are written plainly and the rest in whole K: 2048 becomes "2K" and
            // 32768 becomes "32K".
            if (size < 1024)
                std::snprintf(text, sizeof text, "%u", size);
            else
                std::snprintf(text, sizeof text, "%uK", size / 1024);
            v.emplace_back(text);
        }
        return v;
    }();
    return items;
}

int BufferSetupModel::sizeIndexFor(std::uint32_t value) {
    // Any value below the smallest size maps to Auto, including 0, the stored form of Auto.
    if (value < 256) return 0;
    int index = 0;
    for (unsigned k = 0; k < 8; ++k)
        if ((256u << k) <= value) index = static_cast<int>(k) + 1;
    return index;
}

std::uint32_t BufferSetupModel::parseSizeText(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // Only the whole word matches Auto, but any other text without leading digits also parses to
    // 0, the same request.
    if (upper == "AUTO") return 0;
    std::size_t i = 0;
    while (i < upper.size() && isBlank(upper[i])) ++i;
    // Saturating, so a long run of digits (or K on top) cannot wrap round to a small size.
    std::uint64_t n = 0;
    for (; i < upper.size() && isDigit(upper[i]); ++i)
        n = std::min<std::uint64_t>(n * 10 + static_cast<unsigned>(upper[i] - '0'), 1u << 30);
    // K counts only as the very last character: "2k" gives 2048, and so does "2 K", because this
    // check ignores the blank after the digits.
    if (!upper.empty() && upper.back() == 'K') n *= 1024;
    // The final clamp keeps every request within the buffer's capacity.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, kBufferCapacity));
}

BufferSetupModel BufferSetupModel::fromSettings(const SettingsRecord& settings) {
    BufferSetupModel m;
    // A count that is not on the list shows the next larger one rather than none at all,
    // which OK would have stored as 0 channels.
    const std::uint32_t count = settings.channelCount;
    // Counts above 8 keep the default index 3 ("8"), and a count of 0 or 1 picks index 0.
    m.channelIndex = 3;
    for (int i = 0; i < 4; ++i) {
        // Picks the first power of two not below count: 3 gives index 2, shown as "4".
        if ((1u << i) >= count) {
            m.channelIndex = i;
            break;
        }
    }
    // The stored request is clamped before matching, so an oversized value shows up as the
    // capacity.
    const std::uint32_t value = std::min<std::uint32_t>(settings.bufferRequest, kBufferCapacity);
    // Example: 3000 selects "2K" in the list, but "2K" parses to 2048, so the box below shows
    // "3000".
    m.sizeIndex = sizeIndexFor(value);
    // The box keeps the stored value itself, so OK without a change stores what was there.
    if (value == 0 || parseSizeText(sizeItems()[static_cast<std::size_t>(m.sizeIndex)]) == value)
        m.sizeText = sizeItems()[static_cast<std::size_t>(m.sizeIndex)];
    else
        m.sizeText = std::to_string(value);
    return m;
}

void BufferSetupModel::selectSize(int index) {
    // Indices outside the list leave both the selection and the box text unchanged.
    if (index < 0 || static_cast<std::size_t>(index) >= sizeItems().size()) return;
    sizeIndex = index;
    sizeText = sizeItems()[static_cast<std::size_t>(index)];
}

void BufferSetupModel::selectChannels(int index) {
    // The size list does not depend on the channel count; refilling it changes nothing.
    if (index >= 0 && index < static_cast<int>(kChannelItems.size())) channelIndex = index;
}

bool BufferSetupModel::apply(SettingsRecord& settings, SampleBuffer& logicBuffer) const {
    // The box text decides the request, not sizeIndex, so a typed value wins over the list
    // selection.
    const std::uint32_t request = parseSizeText(sizeText);
    settings.bufferRequest = request;
    // A request of 0 (Auto) records the full capacity as the actual size.
    settings.bufferSize = request == 0 ? kBufferCapacity : request;
    logicBuffer.setRecordLength(settings.bufferSize);
    const int index = std::clamp(channelIndex, 0, static_cast<int>(kChannelItems.size()) - 1);
    // Index 0 to 3 becomes 1, 2, 4 or 8 channels; the buffer reports the count it actually took,
    // and that count is stored even when refused.
    const ChannelsResult channels = logicBuffer.setChannels(1u << static_cast<unsigned>(index));
    settings.channelCount = channels.count;
    return !channels.refused;
}

// ---- Channel -----------------------------------------------------------------------------------

std::optional<ChannelDialogModel> ChannelDialogModel::open(const ChannelDescriptors& channels,
                                                           unsigned index) {
    // Out-of-range indices give no model, so no dialog opens for them.
    if (index >= channels.size()) return std::nullopt;
    ChannelDialogModel m;
    m.index = index;
    m.name = cutUtf8(channels[index].name, kChannelNameChars);
    m.enabled = channels[index].enabled != 0;
    return m;
}

std::string ChannelDialogModel::caption() const {
    char text[32];
    // index is zero-based and the caption one-based: index 2 reads "Channel 3".
    std::snprintf(text, sizeof text, "Channel %u", index + 1);
    return text;
}

int ChannelDialogModel::apply(ChannelDescriptors& channels) const {
    if (index >= channels.size()) return 1;
    // Text after an embedded NUL is dropped before the UTF-8-safe cut to the name limit.
    channels[index].name = cutUtf8(name.substr(0, name.find('\0')), kChannelNameChars);
    channels[index].enabled = enabled ? 1 : 0;
    return 0;
}

// ---- Colors Setup ------------------------------------------------------------------------------

ColorsModel ColorsModel::fromSettings(const SettingsRecord& settings) {
    ColorsModel m;
    // All entries are copied, not only the named ones, so apply writes the unused entries back
    // unchanged.
    for (std::size_t i = 0; i < m.colors.size(); ++i) m.colors[i] = settings.colors[i];
    return m;
}

void ColorsModel::select(int index) {
    if (index >= 0 && index < static_cast<int>(kNames.size())) selected = index;
}

void ColorsModel::change(Platform& platform) {
    if (const auto chosen = platform.chooseColor(selectedColor())) setSelectedColor(*chosen);
}

void ColorsModel::restoreDefaults() {
    // A zeroed record filled by makeNewSettings supplies the default colours.
    SettingsRecord fresh{};
    makeNewSettings(fresh);
    for (std::size_t i = 0; i < kUsedColors; ++i) colors[i] = fresh.colors[i];
}

void ColorsModel::apply(SettingsRecord& settings) const {
    for (std::size_t i = 0; i < colors.size(); ++i) settings.colors[i] = colors[i];
}

// ---- Decoder Options ---------------------------------------------------------------------------

DecoderOptionsModel DecoderOptionsModel::fromSettings(const SettingsRecord& s, bool debugMode) {
    DecoderOptionsModel m;
    m.viewHex = s.viewHex != 0;
    m.viewDec = s.viewDec != 0;
    m.viewBin = s.viewBin != 0;
    m.viewAscii = s.viewAscii != 0;
    m.autorun = s.decoderAutorun != 0;
    m.dumpView = s.decoderDumpView != 0;
    m.appendNew = s.decoderAppend != 0;
    m.showHeader = s.decoderShowHeader != 0;
    m.debugMode = debugMode;
    return m;
}

// Each flag is stored as 0 or 1; debugMode goes to the caller's variable instead of the record.
void DecoderOptionsModel::apply(SettingsRecord& s, bool& debug) const {
    s.viewHex = viewHex ? 1 : 0;
    s.viewDec = viewDec ? 1 : 0;
    s.viewBin = viewBin ? 1 : 0;
    s.viewAscii = viewAscii ? 1 : 0;
    s.decoderAutorun = autorun ? 1 : 0;
    s.decoderDumpView = dumpView ? 1u : 0u;
    s.decoderAppend = appendNew ? 1 : 0;
    s.decoderShowHeader = showHeader ? 1 : 0;
    debug = debugMode;
}

// ---- View Options ------------------------------------------------------------------------------

std::optional<std::uint32_t> ViewOptionsModel::parseGridPoints(std::string_view text) {
    // Blanks are trimmed at both ends before the digits are checked, so "  42 " gives 42, while "4
    // 2" or an all-blank text gives none.
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    std::size_t end = text.size();
    while (end > i && isBlank(text[end - 1])) --end;
    if (i == end) return std::nullopt;
    std::uint64_t n = 0;
    for (; i < end; ++i) {
        if (!isDigit(text[i])) return std::nullopt;
        n = n * 10 + static_cast<unsigned>(text[i] - '0');
        // Checked after every digit, so the 64-bit accumulator cannot overflow however many digits
        // follow.
        if (n > 2147483647u) return std::nullopt;
    }
    return static_cast<std::uint32_t>(n);
}

ViewOptionsModel ViewOptionsModel::fromSettings(const SettingsRecord& s) {
    ViewOptionsModel m;
    m.gridShow = s.gridShow != 0;
    m.gridPointsText = std::to_string(static_cast<std::uint32_t>(s.gridPoints));
    m.timeScale = s.timeScale != 0;
    m.showRemarks = s.showRemarks != 0;
    m.showDataBits = s.showDataBits != 0;
    return m;
}

int ViewOptionsModel::apply(SettingsRecord& s) const {
    // Parsing comes first, so an invalid points text leaves every setting untouched, the check
    // boxes included.
    const auto points = parseGridPoints(gridPointsText);
    if (!points) return 1;
    s.gridShow = gridShow ? 1 : 0;
    s.gridPoints = *points;
    s.timeScale = timeScale ? 1 : 0;
    s.showRemarks = showRemarks ? 1 : 0;
    s.showDataBits = showDataBits ? 1 : 0;
    return 0;
}

// ---- Remark ------------------------------------------------------------------------------------

RemarkModel RemarkModel::open(const SampleBuffer& buffer, std::uint32_t position) {
    RemarkModel m;
    m.position = position;
    m.text = buffer.remarkText(position);
    return m;
}

bool RemarkModel::next(const SampleBuffer& buffer, ViewState& view) {
    if (!buffer.hasStorage() || position >= buffer.capacity()) return false;
    // Example: with a remark filling bytes 10 to 14 and position 10, the first loop stops at 15
    // and the second at the next non-zero byte, say 40, which becomes both position and view
    // start. A position on a zero byte starts the search right there.
    std::uint32_t p = position;
    while (p < buffer.capacity() && buffer.remarkData()[p] != 0) ++p;
    // Any non-zero byte starts the next remark: a text that begins with a UTF-8 sequence is
    // found at its start, not at its first ASCII letter.
    for (; p < buffer.capacity(); ++p) {
        if (buffer.remarkData()[p] != 0) {
            position = p;
            text = buffer.remarkText(p);
            view.viewStart = p;
            return true;
        }
    }
    return false;
}

int RemarkModel::apply(SampleBuffer& buffer, const SettingsRecord& settings) const {
    if (!buffer.hasStorage() || position > buffer.capacity()) return 1;
    if (settings.showRemarks == 0) return 0;  // remarks are hidden and left alone
    // Clears the old remark's bytes from position onward, stopping at the first zero or the area
    // size, before the new text is written at position.
    for (std::size_t i = position; i < buffer.areaSize() && buffer.remarkData()[i] != 0; ++i)
        buffer.writableRemarks()[i] = 0;
    buffer.setRemark(position, text);
    return 0;
}

}  // namespace zf
