#pragma once
// The small option dialogs without their widgets: About, Buffer setup, Channel, Colors Setup,
// Decoder Options, View Options and Remark. Each model is filled from the current values when the
// dialog opens, holds what the user edits, checks it, and writes it back on OK; Cancel simply
// drops the model. The Qt dialogs in ui/ are thin views over these.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "capture/channel.h"
#include "config/settings.h"

namespace zf {

class DeviceLink;
class Platform;
class SampleBuffer;
struct ViewState;

// ---- About -------------------------------------------------------------------------------------

inline constexpr std::string_view kAboutCaption = "About ZFTOOL";
// The same version --version prints, from the one the build sets.
inline constexpr std::string_view kAboutVersionText = "ZFTOOL Version " ZFTOOL_VERSION;
inline constexpr std::string_view kSerialLabel = "Serial";
inline constexpr std::string_view kSerialNotRead = "Not Read";
inline constexpr std::size_t kSerialFieldChars = 64;
// Opened by a click on the program icon; the packager may point it elsewhere.
inline constexpr std::string_view kProductWebPage = "https://zefar.example.org/zftool/";

// "0011-2233-...": the 16 serial bytes in eight dash-separated groups of two.
std::string formatSerial(std::span<const std::uint8_t, 16> serial);

// The serial text the About box shows: the controller's serial when the handshake and the serial
// read both succeed, else "Not Read" (also without a device link).
std::string aboutSerialText(DeviceLink* device);

// ---- Buffer setup ------------------------------------------------------------------------------

inline constexpr std::string_view kAutoSizeText = "Auto";

struct BufferSetupModel {
    static constexpr std::array<std::string_view, 4> kChannelItems{"1", "2", "4", "8"};

    int channelIndex = 3;  // selection of the Channels list
    std::string sizeText;  // the size box's text; the user may type any text into it
    int sizeIndex = 0;     // the size list's selected item; 0 is "Auto"

    // Auto, 256, 512, 1K, 2K, 4K, 8K, 16K, 32K.
    static const std::vector<std::string>& sizeItems();
    // The last size not above value, or Auto (0) when value is below 256.
    static int sizeIndexFor(std::uint32_t value);
    // The request a size text stands for: "Auto" (any case) 0; else the decimal number at the
    // start, times 1024 when the text ends in K or k, never above 32768.
    static std::uint32_t parseSizeText(std::string_view text);

    static BufferSetupModel fromSettings(const SettingsRecord& settings);
    // Picking a size from the list puts its text into the box.
    void selectSize(int index);
    void selectChannels(int index);
    // Stores bufferRequest, bufferSize, the logic record length and the channel count. False
    // when the channel count was refused (8 is stored); the caller says "Error set channels!".
    bool apply(SettingsRecord& settings, SampleBuffer& logicBuffer) const;
};

// ---- Channel -----------------------------------------------------------------------------------

inline constexpr std::size_t kChannelNameChars = 32;

struct ChannelDialogModel {
    unsigned index = 0;
    std::string name;
    bool enabled = true;

    // None for an index outside the 8 channels.
    static std::optional<ChannelDialogModel> open(const ChannelDescriptors& channels,
                                                  unsigned index);
    std::string caption() const;  // "Channel 3"
    // Writes name (cut to 32 bytes, never inside a UTF-8 sequence) and enabled back; 1 for an
    // index outside the table, else 0.
    int apply(ChannelDescriptors& channels) const;
};

// ---- Colors Setup ------------------------------------------------------------------------------

struct ColorsModel {
    static constexpr std::array<std::string_view, kUsedColors> kNames{
        "Wave", "Wave Background", "Selection", "Names", "Grid", "Cursor"};

    std::array<std::uint32_t, 32> colors{};  // a working copy of all entries, 0x00BBGGRR
    int selected = 0;

    static ColorsModel fromSettings(const SettingsRecord& settings);
    // Out-of-range indices are ignored.
    void select(int index);
    std::uint32_t selectedColor() const { return colors[static_cast<std::size_t>(selected)]; }
    void setSelectedColor(std::uint32_t color) {
        colors[static_cast<std::size_t>(selected)] = color;
    }
    // The system colour dialog preset to the selected colour; a cancelled dialog keeps it.
    void change(Platform& platform);
    // Entries 0..5 back to the colours of a new settings record; the others stay.
    void restoreDefaults();
    void apply(SettingsRecord& settings) const;
};

// ---- Decoder Options ---------------------------------------------------------------------------

struct DecoderOptionsModel {
    bool viewHex = false;
    bool viewDec = false;
    bool viewBin = false;
    bool viewAscii = false;
    bool autorun = false;
    bool dumpView = false;
    bool appendNew = false;
    bool showHeader = false;
    bool debugMode = false;  // the script debugger switch; lives outside the settings

    static DecoderOptionsModel fromSettings(const SettingsRecord& settings, bool debugMode);
    void apply(SettingsRecord& settings, bool& debugMode) const;
};

// ---- View Options ------------------------------------------------------------------------------

// Shown when a number field holds something else; the dialog stays open.
inline constexpr std::string_view kEnterIntegerText = "Please enter an integer.";

struct ViewOptionsModel {
    bool gridShow = false;
    std::string gridPointsText;
    bool timeScale = false;
    bool showRemarks = false;
    bool showDataBits = false;

    // Decimal digits with optional surrounding blanks, 0..2147483647; none otherwise.
    static std::optional<std::uint32_t> parseGridPoints(std::string_view text);

    static ViewOptionsModel fromSettings(const SettingsRecord& settings);
    bool valid() const { return parseGridPoints(gridPointsText).has_value(); }
    // 1 (nothing stored) when the points text is not an acceptable integer, else 0.
    int apply(SettingsRecord& settings) const;
};

// ---- Remark ------------------------------------------------------------------------------------

struct RemarkModel {
    std::uint32_t position = 0;
    std::string text;

    static RemarkModel open(const SampleBuffer& buffer, std::uint32_t position);
    std::string positionText() const { return std::to_string(position); }
    // Moves to the next remark after the one at the current position and scrolls the view
    // there; false (nothing changed) when there is none.
    bool next(const SampleBuffer& buffer, ViewState& view);
    // The edited text replaces the whole remark at the position: bytes the old text had beyond
    // the new one are cleared, so no stale tail turns into a remark of its own. Remarks are only
    // written while the remark view is on. 1 for a position outside the buffer, else 0.
    int apply(SampleBuffer& buffer, const SettingsRecord& settings) const;
};

}  // namespace zf
