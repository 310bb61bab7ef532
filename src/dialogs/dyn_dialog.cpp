/*
 * Builds dialogs as plain descriptions and decides their values without a window. CDynDialogEx
 * gathers controls in the order they are added, tracking their extent and the next free line;
 * open() then appends OK and Cancel below them and runs the subclass's initialise(), and pressOk()
 * hands over to the subclass's acceptOk(). ParameterDialog turns each row into label, edit, check
 * box or list controls bound to its own per-row store, and on OK checks every row before writing
 * any value back. The two channel dialogs do the same for the channel table and the channel
 * descriptors, using the free functions here to format and read row values.
 */
#include "dialogs/dyn_dialog.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "base/text_utils.h"
#include "capture/capture_file.h"

namespace zf {

namespace {

// Rows of the generated dialogs lie this many dialog units apart.
constexpr int kRowPitch = 20;

// Row k lies 20 units below row 0; for example, row 2 with top 8 and bottom 19 becomes top 48 and
// bottom 59.
DynRect rowRect(int left, int top, int right, int bottom, std::size_t row) {
    const int dy = kRowPitch * static_cast<int>(row);
    return DynRect{left, top + dy, right, bottom + dy};
}

// The comma-separated fields of an options text, each cut to 255 characters.
std::vector<std::string> optionFields(std::string_view options) {
    // An empty options text gives no fields, so lists built from it stay empty.
    std::vector<std::string> fields;
    std::size_t pos = 0;
    while (pos < options.size()) {
        std::string field;
        // The field limit passed is one more than kOptionFieldChars; the returned offset, when
        // present, is where the next field starts within the rest of the text.
        const auto next = nextField(field, options.substr(pos), kOptionFieldChars + 1);
        fields.push_back(std::move(field));
        // No offset means the last field was just read.
        if (!next) break;
        pos += *next;
    }
    return fields;
}

unsigned effectiveBits(std::uint8_t bits) { return bits == 0 ? 8u : bits; }

// Check boxes of a C row and digits of a B row stop at 32: the value has no more bits.
unsigned boxCount(std::uint8_t bits) {
    // For example, bits 0 gives 8 boxes and bits 40 gives 32.
    return std::min<unsigned>(effectiveBits(bits), kMaxCheckBoxes);
}

}  // namespace

// --- CDynDialogEx ---

CDynDialogEx::CDynDialogEx(std::string title) : title_(std::move(title)) {}

// The extent starts as an all-zero rectangle, so its left and top never rise above 0; right and
// bottom grow only past their current value and then gain a 5-unit margin. For example, a control
// ending at 140 sets right to 145, and a later one ending at 143 leaves it there.
int CDynDialogEx::addControl(std::string_view className, std::string_view caption,
                             std::uint32_t style, std::uint32_t exStyle, DynRect rect,
                             DynBoundValue value, int id) {
    // A combo box's rectangle includes its dropped-down list; only its closed height counts.
    const int bottom = className == kDynComboBox ? rect.top + 22 : rect.bottom;
    // A combo box placed at top 6 counts as ending at 28, so the next free line becomes at least
    // 34 whatever its list height.
    nextLine_ = std::max(nextLine_, bottom + 6);
    extent_.left = std::min(extent_.left, rect.left);
    extent_.top = std::min(extent_.top, rect.top);
    if (rect.right > extent_.right) extent_.right = rect.right + 5;
    if (rect.bottom > extent_.bottom) extent_.bottom = rect.bottom + 5;
    // Explicit ids are not checked for duplicates; control(id) finds the first control with that
    // id.
    if (id == 0) id = nextAutoId_++;

    DynControl c;
    c.className = className;
    c.caption = caption;
    c.style = style;
    c.exStyle = exStyle;
    c.rect = rect;
    c.value = value;
    c.id = id;
    controls_.push_back(std::move(c));
    return id;
}

// Calling open() twice would add a second OK and Cancel, so the flag guard must stay ahead of any
// other step.
void CDynDialogEx::open() {
    if (opened_) return;
    opened_ = true;
    nextLine_ += 5;
    const int y = nextLine_;
    // With an extent width of 160, OK spans 20..75 and Cancel 85..140, centred on 80; narrower
    // dialogs are laid out as if 140 wide.
    const int w = std::max(extent_.width(), 140);
    addControl(kDynButton, "OK", kDynPushButton | kDynTabStop, 0,
               DynRect{w / 2 - 60, y, w / 2 - 5, y + 14}, {}, kDynIdOk);
    addControl(kDynButton, "Cancel", kDynPushButton | kDynTabStop, 0,
               DynRect{w / 2 + 5, y, w / 2 + 60, y + 14}, {}, kDynIdCancel);
    // Runs after the buttons are added, so initialise() can already find them through control().
    initialise();
}

// Clearing first means a refused OK shows only this attempt's errors, and an accepted one leaves
// no old message.
bool CDynDialogEx::pressOk() {
    errorText_.clear();
    return acceptOk();
}

DynControl* CDynDialogEx::control(int id) {
    for (DynControl& c : controls_)
        if (c.id == id) return &c;
    return nullptr;
}

const DynControl* CDynDialogEx::control(int id) const {
    for (const DynControl& c : controls_)
        if (c.id == id) return &c;
    return nullptr;
}

// --- value rules ---

std::string formatParamValue(char kind, std::uint32_t value, std::uint8_t bits) {
    // Zero bits counts as 8, so the digit count below never comes out as 0.
    const unsigned n = effectiveBits(bits);
    switch (paramKindOf(kind)) {
    case ParamKind::Bin:
        return bitsText(value, std::min(n, 32u));
    case ParamKind::Dec:
        return std::to_string(value);
    default: {
        char text[80];
        // This is a minimum width: for example, bits 10 gives 3 digits, so 0x1F prints as "01F"
        // and 0x4FF prints all four digits. Because bits is at most 255, the width is at most 64
        // and fits the buffer.
        std::snprintf(text, sizeof text, "%0*X", static_cast<int>((n + 3) / 4),
                      static_cast<unsigned>(value));
        return text;
    }
    }
}

std::uint32_t parseParamValue(char kind, std::string_view text) {
    const ParamKind k = paramKindOf(kind);
    const unsigned base = k == ParamKind::Bin ? 2 : k == ParamKind::Dec ? 10 : 16;
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Returns 99 both for non-alphanumerics and for digits too large for the base, so in base 2
    // the character '2' ends the number.
    auto digit = [base](char c) -> unsigned {
        unsigned d = 99;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'z') d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'Z') d = static_cast<unsigned>(c - 'A' + 10);
        return d < base ? d : 99;
    };
    // "0x" counts as a prefix only when a hexadecimal digit follows it.
    if (base == 16 && i + 2 < text.size() && text[i] == '0' && (text[i + 1] | 0x20) == 'x' &&
        digit(text[i + 2]) != 99)
        i += 2;
    // Accumulating in 64 bits cannot overflow, because the check below keeps the value within 32
    // bits before each multiply by at most 16.
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const unsigned d = digit(text[i]);
        if (d == 99) break;
        value = value * base + d;
        // This returns before the sign is applied, so "-99999999999" also gives all ones.
        if (value > std::numeric_limits<std::uint32_t>::max())
            return std::numeric_limits<std::uint32_t>::max();  // beyond 32 bits: all ones
    }
    const auto v = static_cast<std::uint32_t>(value);
    // For example, "-1" gives 4294967295.
    return negative ? static_cast<std::uint32_t>(0u - v) : v;
}

std::string kindLabel(char kind) {
    // Lower-case kinds and other characters get an empty label.
    return kind >= 'A' && kind <= 'Z' ? std::string(1, kind) : std::string();
}

// --- parameter dialog ---

ParameterDialog::ParameterDialog(std::vector<ParameterRow> rows, std::string title)
    : CDynDialogEx(std::move(title)), rows_(std::move(rows)) {
    if (rows_.size() > kMaxParameterRows) rows_.resize(kMaxParameterRows);
    // Sized once: controls point into it.
    store_.resize(rows_.size());
    // Rows are built in order, so their controls' tab order follows the row order.
    for (std::size_t k = 0; k < rows_.size(); ++k) buildRow(k);
}

void ParameterDialog::buildRow(std::size_t k) {
    ParameterRow& row = rows_[k];
    RowStore& st = store_[k];
    // The normalised bits is stored in the row itself, so rows() later shows 8 instead of 0.
    if (row.bits == 0) row.bits = 8;
    std::string name;
    // The name and options are replaced by bounded copies, one more than their character limits,
    // so every later use sees the cut text.
    copyBounded(name, row.name, kParamNameChars + 1);
    row.name = name;
    std::string options;
    copyBounded(options, row.options, kParamOptionsChars + 1);
    row.options = options;

    const ParamKind kind = paramKindOf(row.kind);
    // Only the number kinds format their value into an edit text; lists, check boxes and text rows
    // keep their state elsewhere in the store.
    if (kind != ParamKind::List && kind != ParamKind::Checks && kind != ParamKind::Text)
        st.valueText = formatParamValue(row.kind, row.value, row.bits);
    const std::string label = kindLabel(row.kind);

    addControl(kDynStatic, row.name, 0, 0, rowRect(10, 8, 60, 19, k));
    switch (kind) {
    case ParamKind::Bin:
    case ParamKind::Dec:
        // Bin and Dec edits accept only digits; the Hex edit below does not set this style because
        // it needs letters.
        addControl(kDynEdit, "", kDynDigitsOnly | kDynAutoHScroll | kDynTabStop, kDynClientEdge,
                   rowRect(70, 6, 140, 18, k), &st.valueText);
        addControl(kDynStatic, label, 0, 0, rowRect(145, 8, 156, 19, k));
        break;
    case ParamKind::Checks: {
        const std::vector<std::string> labels = optionFields(row.options);
        const unsigned n = boxCount(row.bits);
        int x = 70;
        for (unsigned j = 0; j < n; ++j) {
            if (j < labels.size()) {
                // Each label comes just before its box and takes 4 units per character plus 8; for
                // example, "EN" takes 16 units. Labels beyond the box count are never shown, and
                // boxes beyond the labels have none.
                const int w = 4 * static_cast<int>(labels[j].size()) + 8;
                addControl(kDynStatic, labels[j], 0, 0, rowRect(x, 8, x + w, 18, k));
                x += w;
            }
            // The first box holds the highest bit: with 4 bits, value 0b1010 checks boxes 1 and 3.
            st.checks[j] = (row.value >> (n - 1 - j)) & 1u;
            addControl(kDynButton, "", kDynCheckBox | kDynTabStop, 0,
                       rowRect(x, 6, x + 12, 18, k), &st.checks[j]);
            x += 12;
        }
        break;
    }
    case ParamKind::List:
        // The rectangle reaches 55 to include the dropped-down list; addControl counts only its
        // closed height.
        addControl(kDynComboBox, "", kDynDropDownList | kDynVScroll | kDynTabStop, 0,
                   rowRect(70, 6, 153, 55, k), &st.list);
        break;
    case ParamKind::Text: {
        if (row.text) st.text = *row.text;
        // With no name the field starts at 5, over the empty label's space.
        const int left = row.name.empty() ? 5 : 70;
        // Texts longer than 8 characters get 7 units per character, capped at 64 characters; for
        // example, bits 20 gives right 70 + 140 + 3 = 213.
        const int right =
            row.bits > 8 ? left + 7 * std::min<int>(row.bits, 64) + 3 : 140;
        // The id is kept so initialise() can set this field's length limit once the dialog opens.
        st.textId = addControl(kDynEdit, "", kDynAutoHScroll | kDynTabStop, kDynClientEdge,
                               rowRect(left, 6, right, 18, k), &st.text);
        break;
    }
    case ParamKind::Hex:
        addControl(kDynEdit, "", kDynTabStop, kDynClientEdge, rowRect(70, 6, 140, 18, k),
                   &st.valueText);
        addControl(kDynStatic, label, 0, 0, rowRect(145, 8, 156, 19, k));
        break;
    }
}

void ParameterDialog::initialise() {
    for (std::size_t k = 0; k < rows_.size(); ++k) {
        ParameterRow& row = rows_[k];
        RowStore& st = store_[k];
        const ParamKind kind = paramKindOf(row.kind);
        if (kind == ParamKind::List) {
            // List items are filled only when the dialog opens, not while it is built.
            st.list.items = optionFields(row.options);
            st.list.selected = -1;
            if (st.list.items.empty()) continue;
            // The comparison is done in 64 bits so an all-ones value, which would wrap to 0 in 32
            // bits, is still clamped; for example, with 3 items a value of 7 becomes 2. The
            // lowered value stays in the row even if the dialog is cancelled.
            if (static_cast<std::uint64_t>(row.value) + 1 > st.list.items.size())
                row.value = static_cast<std::uint32_t>(st.list.items.size() - 1);
            st.list.selected = static_cast<int>(row.value);
        } else if (kind == ParamKind::Text) {
            // Bits was already normalised in buildRow, so the limit here is at least 1.
            if (DynControl* c = control(st.textId)) c->maxLength = row.bits;
        }
    }
}

bool ParameterDialog::acceptOk() {
    // Every row is checked before any is stored, so one bad text changes nothing.
    std::vector<std::uint32_t> values(rows_.size());
    std::string errors;
    for (std::size_t k = 0; k < rows_.size(); ++k) {
        const ParameterRow& row = rows_[k];
        const RowStore& st = store_[k];
        std::uint32_t v = row.value;
        switch (paramKindOf(row.kind)) {
        case ParamKind::Checks: {
            const unsigned n = boxCount(row.bits);
            // Rebuilt from the boxes with the first box as the highest bit, the reverse of
            // buildRow's split.
            v = 0;
            for (unsigned j = 0; j < n; ++j)
                if (st.checks[j]) v |= 1u << (n - 1 - j);
            break;
        }
        case ParamKind::List:
            // No selection stores the all-ones "none" index.
            v = st.list.selected >= 0 &&
                        static_cast<std::size_t>(st.list.selected) < st.list.items.size()
                    ? static_cast<std::uint32_t>(st.list.selected)
                    : std::numeric_limits<std::uint32_t>::max();
            break;
        case ParamKind::Text:
            // A text row keeps its old value; only its length is checked, against the row's bits.
            if (st.text.size() > row.bits)
                errors += row.name + ": the text is longer than " + std::to_string(row.bits) +
                          " characters.\n";
            break;
        default:
            // Number texts are read as far as they are a number, never refused.
            v = parseParamValue(row.kind, st.valueText);
            break;
        }
        values[k] = v;
    }
    if (!errors.empty()) {
        // Drops the newline after the last message.
        errors.pop_back();
        setError(errors);
        return false;
    }
    for (std::size_t k = 0; k < rows_.size(); ++k) {
        rows_[k].value = values[k];
        // Text rows without a caller buffer keep their edited text only in the store.
        if (paramKindOf(rows_[k].kind) == ParamKind::Text && rows_[k].text)
            *rows_[k].text = store_[k].text;
    }
    return true;
}

std::vector<ParameterRow> parameterRows(std::span<const DecoderParam> params) {
    std::vector<ParameterRow> rows;
    for (const DecoderParam& p : params) {
        // Stops at the same 32-row cap the dialog applies.
        if (rows.size() == kMaxParameterRows) break;
        ParameterRow r;
        r.value = p.value;
        r.name = p.name;
        r.kind = p.kind;
        r.bits = p.bits;
        r.options = p.options;
        // No text buffer is attached, so an S row made here writes its text nowhere on OK.
        rows.push_back(std::move(r));
    }
    return rows;
}

void applyParameterRows(std::span<const ParameterRow> rows, std::span<DecoderParam> params) {
    const std::size_t n = std::min(rows.size(), params.size());
    // Values are matched by position, and only as far as the shorter of the two lists reaches.
    for (std::size_t i = 0; i < n; ++i) params[i].value = rows[i].value;
}

std::string configurationTitle(const ChipEntry& entry) {
    return entry.name + " Configuration";
}

ConfigurationDialog::ConfigurationDialog(ChipCatalogue& catalogue, std::uint32_t chipIndex)
    : params(configurationParams(catalogue, chipIndex)) {
    // No parameters leaves the dialog empty, and the catalogue entry is then never looked up.
    if (params.empty()) return;
    dialog.emplace(parameterRows(params), configurationTitle(*catalogue.entry(chipIndex)));
}

void ConfigurationDialog::apply() {
    // Writes whatever the rows hold, so it belongs only after an accepted OK.
    if (dialog) applyParameterRows(dialog->rows(), params);
}

// --- channel dialogs ---

namespace {

// The channels in use, as far as the 8 descriptors reach.
std::size_t channelsInUse(std::uint32_t channelCount) {
    // For example, a count of 12 gives 8 and a count of 3 gives 3.
    return std::min<std::size_t>(channelCount, kChannelCount);
}

}  // namespace

std::vector<std::string> channelListItems(const ChannelDescriptors& channels,
                                          std::uint32_t channelCount) {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < channelsInUse(channelCount); ++i)
        items.push_back(std::to_string(i + 1) + ": " + channels[i].name);
    return items;
}

DecoderChannelsDialog::DecoderChannelsDialog(ChannelTable& table,
                                             const ChannelDescriptors& channels,
                                             std::uint32_t channelCount)
    : CDynDialogEx("Decoder Channels Setup"),
      table_(table),
      channels_(channels),
      channelCount_(channelCount) {
    // Only the table's used entries get a row, each a name label with a combo box bound to
    // lists_[k].
    rows_ = table_.used();
    for (std::size_t k = 0; k < rows_; ++k) {
        addControl(kDynStatic, table_[k].name, 0, 0, rowRect(10, 8, 60, 19, k));
        addControl(kDynComboBox, "", kDynDropDownList | kDynVScroll | kDynTabStop, 0,
                   rowRect(70, 6, 153, 55, k), &lists_[k]);
    }
}

void DecoderChannelsDialog::initialise() {
    // Every row offers the same items, one per channel in use.
    const std::vector<std::string> items = channelListItems(channels_, channelCount_);
    for (std::size_t k = 0; k < rows_; ++k) {
        DynList& list = lists_[k];
        list.items = items;
        list.selected = -1;
        if (items.empty()) continue;
        // An entry on a channel not in use (or a negative one) is moved onto the last channel
        // in use at once, whatever button closes the dialog.
        std::int32_t& ch = table_[k].channel;
        // For example, with 4 channels in use an entry on channel 6 becomes channel 3, the fourth.
        // With no items the entry is left as it is.
        if (ch < 0 || static_cast<std::size_t>(ch) + 1 > items.size())
            ch = static_cast<std::int32_t>(items.size() - 1);
        list.selected = ch;
    }
}

bool DecoderChannelsDialog::acceptOk() {
    for (std::size_t k = 0; k < rows_; ++k) {
        const DynList& list = lists_[k];
        // Rows without a valid selection keep their channel, and this dialog never refuses OK.
        if (list.selected >= 0 && static_cast<std::size_t>(list.selected) < list.items.size())
            table_[k].channel = list.selected;
    }
    return true;
}

ChannelsSetupDialog::ChannelsSetupDialog(ChannelDescriptors& channels, std::uint32_t channelCount)
    : CDynDialogEx("Channels Setup"), channels_(channels) {
    rows_ = channelsInUse(channelCount);
    for (std::size_t i = 0; i < rows_; ++i) {
        // Any non-zero enable flag is shown as checked (1).
        enabled_[i] = channels_[i].enabled ? 1 : 0;
        names_[i] = channels_[i].name;
        // Each row's check box starts a new group, so every row's box and name field form their
        // own group.
        addControl(kDynButton, "", kDynCheckBox | kDynGroup | kDynTabStop, 0,
                   rowRect(20, 8, 30, 20, i), &enabled_[i]);
        const int id = addControl(kDynEdit, "", kDynTabStop, kDynClientEdge,
                                  rowRect(40, 8, 130, 19, i), &names_[i]);
        // The view limits typing, but a bound name can still be set through name(), so acceptOk()
        // checks the length again.
        control(id)->maxLength = kMaxChannelNameBytes;
    }
}

bool ChannelsSetupDialog::acceptOk() {
    std::string errors;
    for (std::size_t i = 0; i < rows_; ++i)
        if (names_[i].size() > kMaxChannelNameBytes)
            errors += "Channel " + std::to_string(i + 1) + ": the name is longer than " +
                      std::to_string(kMaxChannelNameBytes) + " characters.\n";
    if (!errors.empty()) {
        errors.pop_back();
        setError(errors);
        return false;
    }
    // Names and enables are written only after every name has passed the check.
    for (std::size_t i = 0; i < rows_; ++i) {
        channels_[i].name = names_[i];
        channels_[i].enabled = enabled_[i] ? 1 : 0;
    }
    return true;
}

}  // namespace zf
