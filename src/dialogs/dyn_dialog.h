#pragma once
// Dialogs built at run time. A CDynDialogEx is a plain description: controls in tab order, each
// with its class, caption, styles, rectangle in dialog units and an optional bound value. The Qt
// side renders it (src/dialogs/ui/dyn_dialog_view.h); everything that decides something (layout
// arithmetic, value formatting and checking, what OK writes back) lives here so it can be tested
// without a window.
//
// Bound values point into storage that outlives the dialog's showing. The builders below bind
// their controls to the dialog's own copies and write the caller's data only from an accepted
// OK, so a refused or cancelled dialog leaves it untouched.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "capture/channel.h"
#include "decoders/chip_catalogue.h"
#include "decoders/decoder_run.h"

namespace zf {

inline constexpr std::string_view kDynButton = "BUTTON";
inline constexpr std::string_view kDynEdit = "EDIT";
inline constexpr std::string_view kDynStatic = "STATIC";
inline constexpr std::string_view kDynComboBox = "COMBOBOX";

// Control styles: only what a view needs to render the control.
enum DynStyle : std::uint32_t {
    kDynCheckBox = 1u << 0,      // BUTTON: automatic check box
    kDynPushButton = 1u << 1,    // BUTTON: push button
    kDynTabStop = 1u << 2,
    kDynGroup = 1u << 3,         // starts a group of controls
    kDynDigitsOnly = 1u << 4,    // EDIT: only digits can be typed
    kDynAutoHScroll = 1u << 5,   // EDIT: the text scrolls; without it only what fits is taken
    kDynDropDownList = 1u << 6,  // COMBOBOX: pick-only list
    kDynVScroll = 1u << 7,
};
enum DynExStyle : std::uint32_t {
    kDynClientEdge = 1u << 0,  // sunken edit frame
};

inline constexpr int kDynIdOk = 1;
inline constexpr int kDynIdCancel = 2;
// Ids given to controls added without one; distinct from OK, Cancel and the fixed button ids.
inline constexpr int kDynFirstAutoId = 1024;

// showModal's results.
inline constexpr int kDynResultOk = 1;
inline constexpr int kDynResultCancel = 2;
inline constexpr int kDynResultFailed = -1;

// A rectangle in dialog units: left, top, right, bottom.
struct DynRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    friend bool operator==(const DynRect&, const DynRect&) = default;
};

// A drop-down list's contents, filled and read by the dialog's own code.
struct DynList {
    std::vector<std::string> items;
    int selected = -1;  // -1: nothing selected
};

// What a control exchanges: nothing, a check state (non-zero = checked, read back as 1 or 0), a
// text, or a list object.
using DynBoundValue = std::variant<std::monostate, std::uint32_t*, std::string*, DynList*>;

struct DynControl {
    std::string className;  // "BUTTON", "EDIT", "STATIC", "COMBOBOX"
    std::string caption;
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    DynRect rect;
    DynBoundValue value;
    int id = 0;
    std::size_t maxLength = 0;  // EDIT: at most this many characters; 0: no limit
};

class CDynDialogEx {
public:
    explicit CDynDialogEx(std::string title = {});
    virtual ~CDynDialogEx() = default;
    // Controls hold pointers into the dialog's own storage.
    CDynDialogEx(const CDynDialogEx&) = delete;
    CDynDialogEx& operator=(const CDynDialogEx&) = delete;

    void setTitle(std::string_view text) { title_ = text; }
    const std::string& title() const { return title_; }

    // Appends a control and returns its id (an id of 0 gets the next automatic id). Widens the
    // extent and moves the next free line down past the control.
    int addControl(std::string_view className, std::string_view caption, std::uint32_t style,
                   std::uint32_t exStyle, DynRect rect, DynBoundValue value = {}, int id = 0);

    // What a view calls once before it builds the window: adds OK and Cancel centred below the
    // controls, then runs the dialog's own initialisation. Later calls do nothing.
    void open();
    bool opened() const { return opened_; }

    // OK was pressed and the views have read every bound value back. true: the dialog closes with
    // OK; false: it stays open and errorText() says what to correct.
    bool pressOk();
    // A push button other than OK and Cancel: bound values are read back before and shown again
    // after.
    virtual void onCommand(int id) { (void)id; }

    const std::vector<DynControl>& controls() const { return controls_; }
    DynControl* control(int id);
    const DynControl* control(int id) const;
    // Extent of all controls: left, top, right, bottom in dialog units.
    const DynRect& extent() const { return extent_; }
    int nextLine() const { return nextLine_; }
    const std::string& errorText() const { return errorText_; }

protected:
    // Runs once from open(), after OK and Cancel exist.
    virtual void initialise() {}
    // The dialog's own OK handling; false refuses with setError().
    virtual bool acceptOk() { return true; }
    void setError(std::string text) { errorText_ = std::move(text); }

private:
    std::string title_;
    std::vector<DynControl> controls_;
    DynRect extent_;
    int nextLine_ = 10;
    int nextAutoId_ = kDynFirstAutoId;
    bool opened_ = false;
    std::string errorText_;
};

// --- value rules of the parameter kinds ---

// The edit text of a number row: kind B → binary with `bits` digits; D → decimal; every other
// kind → upper-case hexadecimal with at least (bits + 3) / 4 digits. bits 0 counts as 8, and B
// shows at most 32 digits.
std::string formatParamValue(char kind, std::uint32_t value, std::uint8_t bits);

// Reads a number row's text by its kind (B base 2, D base 10, anything else base 16): leading
// blanks, an optional sign (minus negates modulo 2^32), in base 16 an optional "0x", then the
// base's digits up to the first other character. No digit gives 0; beyond 32 bits gives
// 4294967295. The value is not limited to the row's bits.
std::uint32_t parseParamValue(char kind, std::string_view text);

// The one-letter label after a row's edit field: the kind when it is an upper-case letter.
std::string kindLabel(char kind);

// --- the parameter dialog ---

inline constexpr std::size_t kMaxParameterRows = 32;
inline constexpr std::size_t kParamNameChars = 23;     // a 24-byte field with its NUL
inline constexpr std::size_t kParamOptionsChars = 511;
inline constexpr std::size_t kOptionFieldChars = 255;  // one list item or check box label
inline constexpr std::size_t kMaxCheckBoxes = 32;

struct ParameterRow {
    std::uint32_t value = 0;
    std::string name;
    char kind = 'H';
    std::uint8_t bits = 0;          // display bits / boxes / text limit; 0 → 8 on building
    std::string options;            // comma-separated list items or box labels
    std::string* text = nullptr;    // kind S: the caller's text, written on OK
};

// One row per parameter, each edited by its kind. OK checks every row first and, only when all
// are good, stores the new values in the rows (and the texts of S rows in their buffers).
class ParameterDialog : public CDynDialogEx {
public:
    // Up to 32 rows are offered; further rows are ignored.
    ParameterDialog(std::vector<ParameterRow> rows, std::string title);

    // The rows with the edited values after OK. Opening may already have set `bits` 0 to 8 and
    // lowered an L row's value to the last item.
    std::span<const ParameterRow> rows() const { return rows_; }

    // The dialog's storage the controls are bound to (for views' tests and callers' tests).
    std::string& valueText(std::size_t row) { return store_.at(row).valueText; }
    std::uint32_t& checkState(std::size_t row, std::size_t box) {
        return store_.at(row).checks.at(box);
    }
    DynList& list(std::size_t row) { return store_.at(row).list; }
    std::string& text(std::size_t row) { return store_.at(row).text; }

protected:
    void initialise() override;
    bool acceptOk() override;

private:
    struct RowStore {
        std::string valueText;
        std::array<std::uint32_t, kMaxCheckBoxes> checks{};
        DynList list;
        std::string text;  // kind S: copy of the caller's text
        int textId = 0;    // kind S: its edit field
    };
    void buildRow(std::size_t k);

    std::vector<ParameterRow> rows_;
    std::vector<RowStore> store_;
};

// Rows for a decoder's parameter list, in order.
std::vector<ParameterRow> parameterRows(std::span<const DecoderParam> params);
// Writes accepted row values back into the parameters they were made from.
void applyParameterRows(std::span<const ParameterRow> rows, std::span<DecoderParam> params);
// "I2C Generic Configuration".
std::string configurationTitle(const ChipEntry& entry);

// The Configuration command's dialog for a built-in entry. Empty (no dialog) for a script entry,
// an entry without parameters or an index outside the catalogue.
struct ConfigurationDialog {
    std::span<DecoderParam> params;
    std::optional<ParameterDialog> dialog;

    ConfigurationDialog(ChipCatalogue& catalogue, std::uint32_t chipIndex);
    bool empty() const { return !dialog.has_value(); }
    // After OK: the edited values become the parameters' values.
    void apply();
};

// --- channel dialogs ---

// Items of a channel list: "1: SCL" for the first `channelCount` channels (1..8 taken).
std::vector<std::string> channelListItems(const ChannelDescriptors& channels,
                                          std::uint32_t channelCount);

// Decoder Channels Setup: one list per used channel table entry choosing its logic channel.
// Opening moves an entry beyond the channels in use onto the last one, in the table itself.
class DecoderChannelsDialog : public CDynDialogEx {
public:
    DecoderChannelsDialog(ChannelTable& table, const ChannelDescriptors& channels,
                          std::uint32_t channelCount);
    std::size_t rowCount() const { return rows_; }
    DynList& list(std::size_t row) { return lists_.at(row); }

protected:
    void initialise() override;
    bool acceptOk() override;

private:
    ChannelTable& table_;
    const ChannelDescriptors& channels_;
    std::uint32_t channelCount_;
    std::size_t rows_ = 0;
    std::array<DynList, kChannelTableSize> lists_{};
};

// Channels Setup: names and enables the channels in use. Names longer than a capture file keeps
// are refused.
class ChannelsSetupDialog : public CDynDialogEx {
public:
    ChannelsSetupDialog(ChannelDescriptors& channels, std::uint32_t channelCount);
    std::size_t rowCount() const { return rows_; }
    std::uint32_t& enabled(std::size_t row) { return enabled_.at(row); }
    std::string& name(std::size_t row) { return names_.at(row); }

protected:
    bool acceptOk() override;

private:
    ChannelDescriptors& channels_;
    std::size_t rows_ = 0;
    std::array<std::uint32_t, kChannelCount> enabled_{};
    std::array<std::string, kChannelCount> names_{};
};

}  // namespace zf
