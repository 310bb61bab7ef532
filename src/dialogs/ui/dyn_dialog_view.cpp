/*
 * Shows a CDynDialogEx description as a modal Qt dialog. The constructor converts each control's
 * rectangle from dialog units to pixels and places it in a grid whose columns are the distinct
 * left edges and whose rows group close tops. It records each widget by control id. showValues
 * copies the model's pointed-to values into the widgets and readValues copies widget state back.
 * Every button press reads first and commands show again afterwards, so the model stays the source
 * of truth. The run functions at the end build the decoder and channel dialogs and report OK.
 */
#include "dialogs/ui/dyn_dialog_view.h"

#include <algorithm>
#include <set>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "decoders/decoder_context.h"
#include "hpl/register_dialog.h"
#include "platform/platform.h"
#include "session/workbench.h"

namespace zf {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

bool isCheckBox(const DynControl& c) {
    return c.className == kDynButton && (c.style & kDynCheckBox);
}

// Controls whose tops lie this close share a row (labels sit 2 units below their fields).
constexpr int kRowTolerance = 4;

}  // namespace

namespace {

// The grid a description's controls sit in: its columns are the distinct left edges; a new row
// starts, in the order of the tops, where the top moves on past the tolerance.
struct DynGrid {
    std::vector<int> cols;
    std::vector<int> rowOf;  // per control

    explicit DynGrid(const std::vector<DynControl>& controls) {
        std::set<int> lefts;
        for (const DynControl& c : controls) lefts.insert(c.rect.left);
        cols.assign(lefts.begin(), lefts.end());
        std::vector<std::size_t> order(controls.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        // stable_sort keeps controls with equal tops in description order.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return controls[a].rect.top < controls[b].rect.top;
        });
        rowOf.assign(controls.size(), 0);
        // Example: tops 10, 12 and 20 give rows 0, 0 and 1, since 12 is within 4 of the row's
        // first top and 20 is not. Comparing with the row's first top rather than the previous
        // control stops a slow drift from merging many rows.
        int row = -1;
        int rowTop = 0;
        for (const std::size_t i : order) {
            if (row < 0 || controls[i].rect.top > rowTop + kRowTolerance) {
                ++row;
                rowTop = controls[i].rect.top;
            }
            rowOf[i] = row;
        }
    }
    int colOf(int left) const {
        // For a left edge this is its own column; for a right edge between edges it is the next
        // one, e.g. columns at 10, 60 and 120 give colOf(100) = 2.
        return static_cast<int>(std::lower_bound(cols.begin(), cols.end(), left) - cols.begin());
    }
};

}  // namespace

DynDialogView::DynDialogView(CDynDialogEx& dialog, QWidget* parent,
                             std::function<void(const std::string&)> showError)
    : QDialog(parent), dialog_(dialog), showError_(std::move(showError)) {
    dialog_.open();
    setWindowTitle(qs(dialog_.title()));
    setModal(true);

    // Dialog units of the dialog's font: a quarter of the average character width across,
    // an eighth of the line height down.
    const QFontMetrics fm(font());
    const int baseX = std::max(1, fm.averageCharWidth());
    const int baseY = std::max(1, fm.height());
    // Example: an average character width of 8 maps 40 units to 80 pixels, and a line height of 16
    // maps 6 units to 12; negative units count as 0.
    auto px = [baseX](int dlu) { return std::max(0, dlu) * baseX / 4; };
    auto py = [baseY](int dlu) { return std::max(0, dlu) * baseY / 8; };

    const std::vector<DynControl>& controls = dialog_.controls();
    const DynGrid cells(controls);
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(py(6));
    grid->setContentsMargins(px(5), py(5), px(5), py(5));
    // Column widths start from the gaps between the left edges; a widget that needs more than
    // its columns give (a long label) widens the last column it covers.
    const std::vector<int>& cols = cells.cols;
    std::vector<int> colWidth(cols.size(), 0);
    // The last column has no following edge, so it starts at 0 and grows only from widget needs.
    for (std::size_t c = 0; c + 1 < cols.size(); ++c) colWidth[c] = px(cols[c + 1] - cols[c]);

    QWidget* previous = nullptr;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const DynControl& c = controls[i];
        QWidget* w = makeWidget(c);
        w->setObjectName(QString("dyn%1").arg(c.id));
        // Check boxes keep their natural width instead of the rectangle's.
        if (!isCheckBox(c)) w->setMinimumWidth(px(c.rect.width()));
        const int col = cells.colOf(c.rect.left);
        // A control spans the columns up to the one its right edge falls in; the span is at least
        // one, so a control ending at or before the next edge still gets its own cell.
        const int span = std::max(1, cells.colOf(c.rect.right) - col);
        const int need = std::max(w->minimumWidth(), w->sizeHint().width());
        int have = 0;
        for (int k = col; k < col + span; ++k) have += colWidth[static_cast<std::size_t>(k)];
        // Extra width goes only to the last spanned column, so earlier columns keep their gaps.
        if (have < need) colWidth[static_cast<std::size_t>(col + span - 1)] += need - have;
        grid->addWidget(w, cells.rowOf[i], col, 1, span, Qt::AlignLeft | Qt::AlignVCenter);
        // Only focusable widgets join the tab chain, in description order rather than grid order.
        if (w->focusPolicy() != Qt::NoFocus) {
            if (previous) setTabOrder(previous, w);
            previous = w;
        }
        widgets_[c.id] = w;
    }
    for (std::size_t c = 0; c < colWidth.size(); ++c)
        grid->setColumnMinimumWidth(static_cast<int>(c), colWidth[c]);
    showValues();
}

QWidget* DynDialogView::makeWidget(const DynControl& c) {
    if (c.className == kDynButton) {
        if (c.style & kDynCheckBox) return new QCheckBox(qs(c.caption), this);
        auto* b = new QPushButton(qs(c.caption), this);
        // Auto-default is off so that Enter triggers only the OK button, which is made the default
        // below.
        b->setAutoDefault(false);
        const int id = c.id;
        if (id == kDynIdOk) {
            b->setDefault(true);
            connect(b, &QPushButton::clicked, this, [this] { pressOk(); });
        } else if (id == kDynIdCancel) {
            connect(b, &QPushButton::clicked, this, &QDialog::reject);
        } else {
            // The id is captured by value, so each command button reports its own id.
            connect(b, &QPushButton::clicked, this, [this, id] { pressCommand(id); });
        }
        return b;
    }
    if (c.className == kDynEdit) {
        auto* e = new QLineEdit(this);
        if (c.style & kDynDigitsOnly)
            e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
        if (c.maxLength > 0)
            e->setMaxLength(static_cast<int>(std::min<std::size_t>(c.maxLength, 32767)));
        // Line edits are frameless unless the control asks for a client edge.
        if (!(c.exStyle & kDynClientEdge)) e->setFrame(false);
        return e;
    }
    if (c.className == kDynComboBox) {
        auto* box = new QComboBox(this);
        box->setEditable(false);
        return box;
    }
    // Any class not recognised becomes a label showing its caption.
    return new QLabel(qs(c.caption), this);
}

int DynDialogView::showModal() {
    return exec() == QDialog::Accepted ? kDynResultOk : kDynResultCancel;
}

QWidget* DynDialogView::widget(int id) const {
    const auto it = widgets_.find(id);
    return it == widgets_.end() ? nullptr : it->second;
}

void DynDialogView::pressOk() {
    readValues();
    if (dialog_.pressOk()) {
        accept();
        return;
    }
    // After a refused OK the dialog stays open and shows the model's error text, through the given
    // callback or else a warning box.
    if (showError_)
        showError_(dialog_.errorText());
    else
        QMessageBox::warning(this, windowTitle(), qs(dialog_.errorText()));
}

void DynDialogView::pressCommand(int id) {
    readValues();
    // Values are read before the command and shown again after it, so the handler sees the current
    // input and its changes appear.
    dialog_.onCommand(id);
    showValues();
}

void DynDialogView::showValues() {
    for (const DynControl& c : dialog_.controls()) {
        QWidget* w = widget(c.id);
        if (!w) continue;
        // Each value is a variant holding a number, text or list pointer; a null pointer or a
        // widget of another kind is skipped.
        if (auto* const* check = std::get_if<std::uint32_t*>(&c.value)) {
            if (auto* box = dynamic_cast<QCheckBox*>(w); box && *check) box->setChecked(**check);
        } else if (auto* const* text = std::get_if<std::string*>(&c.value)) {
            if (!*text) continue;
            // Text goes to line edits and labels alike, but readValues copies back only from line
            // edits.
            if (auto* e = dynamic_cast<QLineEdit*>(w)) e->setText(qs(**text));
            else if (auto* l = dynamic_cast<QLabel*>(w)) l->setText(qs(**text));
        } else if (auto* const* list = std::get_if<DynList*>(&c.value)) {
            auto* box = dynamic_cast<QComboBox*>(w);
            if (!box || !*list) continue;
            box->clear();
            for (const std::string& item : (*list)->items) box->addItem(qs(item));
            const int sel = (*list)->selected;
            // A stored selection outside the new items leaves the box with nothing selected.
            box->setCurrentIndex(sel >= 0 && sel < box->count() ? sel : -1);
        }
    }
}

void DynDialogView::readValues() {
    for (const DynControl& c : dialog_.controls()) {
        QWidget* w = widget(c.id);
        if (!w) continue;
        if (auto* const* check = std::get_if<std::uint32_t*>(&c.value)) {
            if (auto* box = dynamic_cast<QCheckBox*>(w); box && *check)
                **check = box->isChecked() ? 1 : 0;
        } else if (auto* const* text = std::get_if<std::string*>(&c.value)) {
            if (!*text) continue;
            if (auto* e = dynamic_cast<QLineEdit*>(w)) **text = e->text().toStdString();
        } else if (auto* const* list = std::get_if<DynList*>(&c.value)) {
            if (auto* box = dynamic_cast<QComboBox*>(w); box && *list)
                (*list)->selected = box->currentIndex();
        }
    }
}

int showDynDialog(CDynDialogEx& dialog, Platform& platform, QWidget* parent) {
    const std::string caption = dialog.title();
    // The caption is copied into the lambda, so the error callback keeps its own text.
    DynDialogView view(dialog, parent, [&platform, caption](const std::string& text) {
        platform.messageBox(text, caption, MsgButtons::Ok, MsgIcon::Warning);
    });
    return view.showModal();
}

bool runDecoderConfigurationDialog(Workbench& wb, QWidget* parent) {
    const ChipEntry* entry = wb.decoders.catalogue.entry(wb.settings.chipIndex);
    // A script entry's settings are the registers its script named; the decoder runs again
    // afterwards either way.
    if (entry && !entry->hasDecoder()) {
        configurationRegisters(wb.hplProgram, wb.platform);
        return true;
    }
    ConfigurationDialog config(wb.decoders.catalogue, wb.settings.chipIndex);
    // An entry with nothing to configure opens no dialog and reports false.
    if (config.empty()) return false;
    if (showDynDialog(*config.dialog, wb.platform, parent) != kDynResultOk) return false;
    // The configuration is applied only after OK; Cancel returns before this.
    config.apply();
    return true;
}

bool runSetupChannelsDialog(Workbench& wb, QWidget* parent) {
    DecoderChannelsDialog dialog(wb.decoders.channelTable, wb.channels, wb.settings.channelCount);
    return showDynDialog(dialog, wb.platform, parent) == kDynResultOk;
}

bool runChannelsDialog(Workbench& wb, QWidget* parent) {
    ChannelsSetupDialog dialog(wb.channels, wb.settings.channelCount);
    return showDynDialog(dialog, wb.platform, parent) == kDynResultOk;
}

}  // namespace zf
