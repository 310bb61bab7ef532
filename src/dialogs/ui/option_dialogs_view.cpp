/*
 * Small option dialogs, each a modal QDialog over one model from dialogs/option_dialogs.h. Each
 * function loads its model from the Workbench, builds named widgets from it and blocks in exec().
 * Only when that returns Accepted are the widget states copied into the model and applied. Cancel,
 * Escape or the close box leave settings untouched, except for what model calls made during the
 * dialog may have done. addOkCancel lets a dialog validate in an onOk callback that returns false
 * to keep it open; View Options uses this. Lambdas capture locals by reference, which holds
 * because exec() returns before those locals end.
 */
#include "dialogs/ui/option_dialogs_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "device/device_protocol.h"
#include "dialogs/option_dialogs.h"
#include "platform/ui/qt_platform.h"
#include "session/workbench.h"

namespace zf {

namespace {


// OK and Cancel under the dialog's content; OK runs onOk, which decides whether to close.
QDialogButtonBox* addOkCancel(QDialog& dialog, QLayout* layout,
                              std::function<bool()> onOk = nullptr) {
    // The buttons are parented to the dialog, which owns and deletes them.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->setObjectName(QStringLiteral("buttons"));
    layout->addWidget(buttons);
    // onOk is copied into the lambda because the parameter ends when addOkCancel returns. With no
    // onOk, OK always accepts.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog, onOk] {
        if (!onOk || onOk()) dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}

QCheckBox* checkBox(QWidget* parent, const char* text, const char* name, bool on) {
    // The label passes through QObject::tr, so the text given is the untranslated source string.
    auto* box = new QCheckBox(QObject::tr(text), parent);
    box->setObjectName(QLatin1String(name));
    box->setChecked(on);
    return box;
}

QLineEdit* lineEdit(QWidget* parent, const char* name, const std::string& text) {
    auto* edit = new QLineEdit(toQString(text), parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

// The value packs red in the low byte, then green, then blue; for example 0x00FF8000 gives red 0,
// green 128, blue 255. Bits above 23 are ignored.
QColor toQColor(std::uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

}  // namespace

// ---- About -------------------------------------------------------------------------------------

bool runAboutDialog(Workbench& wb, QWidget* parent) {
    // Read before the dialog is built, so the field shows it from the start.
    const std::string serial = aboutSerialText(wb.device.get());
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("aboutDialog"));
    dialog.setWindowTitle(toQString(kAboutCaption));
    auto* layout = new QVBoxLayout(&dialog);
    auto* row = new QHBoxLayout;
    auto* icon = new QToolButton(&dialog);
    icon->setObjectName(QStringLiteral("programIcon"));
    icon->setAutoRaise(true);
    QIcon programIcon = QApplication::windowIcon();
    // Falls back to a standard style icon when the application sets no window icon.
    if (programIcon.isNull()) programIcon = dialog.style()->standardIcon(QStyle::SP_ComputerIcon);
    icon->setIcon(programIcon);
    icon->setIconSize(QSize(32, 32));
    icon->setToolTip(toQString(kProductWebPage));
    // The icon button opens the product page in the system's default handler through
    // QDesktopServices.
    QObject::connect(icon, &QToolButton::clicked, &dialog,
                     [] { QDesktopServices::openUrl(QUrl(toQString(kProductWebPage))); });
    row->addWidget(icon);
    auto* version = new QLabel(toQString(kAboutVersionText), &dialog);
    // Stretch 1 gives the version text the row's spare width beside the fixed 32-pixel icon.
    row->addWidget(version, 1);
    layout->addLayout(row);
    auto* form = new QFormLayout;
    // Shown for copying; what is typed there is not kept.
    QLineEdit* serialEdit = lineEdit(&dialog, "serial", serial);
    serialEdit->setMaxLength(static_cast<int>(kSerialFieldChars));
    // Wide enough for the whole serial number ("XXXX-" eight times).
    serialEdit->setMinimumWidth(serialEdit->fontMetrics().horizontalAdvance(
                                    QStringLiteral("0000-0000-0000-0000-0000-0000-0000-0000")) +
                                16);
    form->addRow(toQString(kSerialLabel), serialEdit);
    layout->addLayout(form);
    // OK only. Whether it is left with OK, Escape or the close box, exec()'s result is ignored and
    // the function returns true.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    buttons->setObjectName(QStringLiteral("buttons"));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    dialog.exec();
    return true;
}

// ---- Buffer setup ------------------------------------------------------------------------------

bool runBufferSetupDialog(Workbench& wb, QWidget* parent) {
    BufferSetupModel model = BufferSetupModel::fromSettings(wb.settings);
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("bufferSetupDialog"));
    dialog.setWindowTitle(QObject::tr("Buffer setup"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    auto* channels = new QComboBox(&dialog);
    channels->setObjectName(QStringLiteral("channels"));
    for (const std::string_view item : BufferSetupModel::kChannelItems)
        channels->addItem(toQString(item));
    channels->setCurrentIndex(model.channelIndex);
    auto* size = new QComboBox(&dialog);
    size->setObjectName(QStringLiteral("bufferSize"));
    // Editable with NoInsert, so a typed size stays as edit text and is never added to the list;
    // model.sizeText follows it through editTextChanged.
    size->setEditable(true);
    size->setInsertPolicy(QComboBox::NoInsert);
    for (const std::string& item : BufferSetupModel::sizeItems()) size->addItem(toQString(item));
    size->setCurrentIndex(model.sizeIndex);
    // Set after the index, because selecting an index replaces the edit text with that item's
    // text. No signals are connected yet, so the model is not touched here.
    size->setEditText(toQString(model.sizeText));
    form->addRow(QObject::tr("Channels"), channels);
    form->addRow(QObject::tr("Buffer size"), size);
    layout->addLayout(form);
    QObject::connect(channels, &QComboBox::currentIndexChanged, &dialog,
                     [&model](int index) { model.selectChannels(index); });
    // activated is emitted only for a user's choice, not for programmatic index changes.
    QObject::connect(size, &QComboBox::activated, &dialog,
                     [&model](int index) { model.selectSize(index); });
    QObject::connect(size, &QComboBox::editTextChanged, &dialog,
                     [&model](const QString& text) { model.sizeText = text.toStdString(); });
    addOkCancel(dialog, layout);
    if (dialog.exec() != QDialog::Accepted) return false;
    // A failed apply only shows an error box; the function still returns true because OK was
    // pressed.
    if (!model.apply(wb.settings, wb.logicBuffer))
        wb.platform.messageBox("Error set channels!", "Error", MsgButtons::Ok, MsgIcon::Error);
    return true;
}

// ---- Channel -----------------------------------------------------------------------------------

bool runChannelDialog(Workbench& wb, unsigned channel, QWidget* parent) {
    // open gives no model for a channel it rejects; the function then returns false without
    // showing a dialog.
    auto model = ChannelDialogModel::open(wb.channels, channel);
    if (!model) return false;
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("channelDialog"));
    dialog.setWindowTitle(toQString(model->caption()));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    QLineEdit* name = lineEdit(&dialog, "name", model->name);
    name->setMaxLength(static_cast<int>(kChannelNameChars));
    form->addRow(QObject::tr("Name"), name);
    layout->addLayout(form);
    QCheckBox* enable = checkBox(&dialog, "Enable", "enable", model->enabled);
    // Offered by the controller's front end but not supported: shown, never active.
    QCheckBox* inversion = checkBox(&dialog, "Inversion", "inversion", false);
    inversion->setEnabled(false);
    layout->addWidget(enable);
    layout->addWidget(inversion);
    addOkCancel(dialog, layout);
    if (dialog.exec() != QDialog::Accepted) return false;
    // Widget values reach the model only after OK; Cancel leaves model and channels unchanged.
    model->name = name->text().toStdString();
    model->enabled = enable->isChecked();
    // True only when apply returns 0.
    return model->apply(wb.channels) == 0;
}

// ---- Colors Setup ------------------------------------------------------------------------------

bool runColorsDialog(Workbench& wb, QWidget* parent) {
    ColorsModel model = ColorsModel::fromSettings(wb.settings);
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("colorsDialog"));
    dialog.setWindowTitle(QObject::tr("Colors Setup"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* row = new QHBoxLayout;
    auto* names = new QListWidget(&dialog);
    names->setObjectName(QStringLiteral("colorNames"));
    for (const std::string_view name : ColorsModel::kNames) names->addItem(toQString(name));
    row->addWidget(names, 1);
    auto* side = new QVBoxLayout;
    auto* swatch = new QToolButton(&dialog);
    swatch->setObjectName(QStringLiteral("swatch"));
    swatch->setIconSize(QSize(32, 32));
    auto* change = new QPushButton(QObject::tr("Change"), &dialog);
    change->setObjectName(QStringLiteral("change"));
    auto* defaults = new QPushButton(QObject::tr("Default"), &dialog);
    defaults->setObjectName(QStringLiteral("default"));
    side->addWidget(swatch);
    side->addWidget(change);
    side->addWidget(defaults);
    side->addStretch(1);
    row->addLayout(side);
    layout->addLayout(row);

    // Paints a 32x32 pixmap in the model's selected colour and sets it as the swatch icon. It is
    // copied into the lambdas below; each copy refers to the same model and swatch.
    auto showSwatch = [&model, swatch] {
        QPixmap pixmap(32, 32);
        pixmap.fill(toQColor(model.selectedColor()));
        swatch->setIcon(QIcon(pixmap));
    };
    auto changeColor = [&model, &wb, showSwatch] {
        // The swatch is repainted after change() whatever it did, so it shows the model's colour
        // afterwards.
        model.change(wb.platform);
        showSwatch();
    };
    QObject::connect(names, &QListWidget::currentRowChanged, &dialog, [&model, showSwatch](int r) {
        model.select(r);
        showSwatch();
    });
    QObject::connect(swatch, &QToolButton::clicked, &dialog, changeColor);
    QObject::connect(change, &QPushButton::clicked, &dialog, changeColor);
    QObject::connect(defaults, &QPushButton::clicked, &dialog, [&model, showSwatch] {
        model.restoreDefaults();
        showSwatch();
    });
    // Connected before this call, so selecting row 0 runs model.select(0) through the signal. The
    // explicit showSwatch paints the swatch even if no row change is reported.
    names->setCurrentRow(0);
    showSwatch();
    addOkCancel(dialog, layout);
    if (dialog.exec() != QDialog::Accepted) return false;
    // Changes from Change and Default live only in the model until here, so Cancel discards them.
    model.apply(wb.settings);
    return true;
}

// ---- Decoder Options ---------------------------------------------------------------------------

bool runDecoderOptionsDialog(Workbench& wb, QWidget* parent) {
    // Starts from the settings plus the decoders' current debugMode. On OK all nine boxes are
    // copied back, and apply writes both the settings and that flag.
    DecoderOptionsModel m = DecoderOptionsModel::fromSettings(wb.settings, wb.decoders.debugMode);
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("decoderOptionsDialog"));
    dialog.setWindowTitle(QObject::tr("Decoder Options"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* view = new QGroupBox(QObject::tr("View Data"), &dialog);
    auto* viewRow = new QHBoxLayout(view);
    QCheckBox* hex = checkBox(view, "Hex", "hex", m.viewHex);
    QCheckBox* dec = checkBox(view, "Dec", "dec", m.viewDec);
    QCheckBox* bin = checkBox(view, "Bin", "bin", m.viewBin);
    QCheckBox* ascii = checkBox(view, "ASCII", "ascii", m.viewAscii);
    for (QCheckBox* box : {hex, dec, bin, ascii}) viewRow->addWidget(box);
    layout->addWidget(view);
    QCheckBox* autorun = checkBox(&dialog, "Autorun", "autorun", m.autorun);
    QCheckBox* dump = checkBox(&dialog, "Dump View", "dumpView", m.dumpView);
    QCheckBox* append = checkBox(&dialog, "Append new", "appendNew", m.appendNew);
    QCheckBox* header = checkBox(&dialog, "Show Header", "showHeader", m.showHeader);
    QCheckBox* debug = checkBox(&dialog, "Debug Mode", "debugMode", m.debugMode);
    for (QCheckBox* box : {autorun, dump, append, header, debug}) layout->addWidget(box);
    addOkCancel(dialog, layout);
    if (dialog.exec() != QDialog::Accepted) return false;
    m.viewHex = hex->isChecked();
    m.viewDec = dec->isChecked();
    m.viewBin = bin->isChecked();
    m.viewAscii = ascii->isChecked();
    m.autorun = autorun->isChecked();
    m.dumpView = dump->isChecked();
    m.appendNew = append->isChecked();
    m.showHeader = header->isChecked();
    m.debugMode = debug->isChecked();
    m.apply(wb.settings, wb.decoders.debugMode);
    return true;
}

// ---- View Options ------------------------------------------------------------------------------

bool runViewOptionsDialog(Workbench& wb, QWidget* parent) {
    ViewOptionsModel m = ViewOptionsModel::fromSettings(wb.settings);
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("viewOptionsDialog"));
    dialog.setWindowTitle(QObject::tr("View Options"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* grid = new QGroupBox(QObject::tr("Grid"), &dialog);
    auto* gridForm = new QFormLayout(grid);
    QCheckBox* show = checkBox(grid, "Show", "gridShow", m.gridShow);
    QLineEdit* points = lineEdit(grid, "gridPoints", m.gridPointsText);
    gridForm->addRow(show);
    gridForm->addRow(QObject::tr("Points"), points);
    layout->addWidget(grid);
    QCheckBox* timeScale = checkBox(&dialog, "Time Scale", "timeScale", m.timeScale);
    QCheckBox* remarks = checkBox(&dialog, "Remarks", "showRemarks", m.showRemarks);
    QCheckBox* dataBits = checkBox(&dialog, "Data Bits", "showDataBits", m.showDataBits);
    for (QCheckBox* box : {timeScale, remarks, dataBits}) layout->addWidget(box);
    // Copies the widgets into m before validating, so m already holds the values when exec()
    // returns Accepted. If the points text is rejected, a warning is shown, the field is focused
    // and selected, and false keeps the dialog open.
    addOkCancel(dialog, layout, [&] {
        m.gridShow = show->isChecked();
        m.gridPointsText = points->text().toStdString();
        m.timeScale = timeScale->isChecked();
        m.showRemarks = remarks->isChecked();
        m.showDataBits = dataBits->isChecked();
        if (m.valid()) return true;
        wb.platform.messageBox(kEnterIntegerText, kAppCaption, MsgButtons::Ok, MsgIcon::Warning);
        points->setFocus();
        points->selectAll();
        return false;
    });
    if (dialog.exec() != QDialog::Accepted) return false;
    // settingsChanged() runs even when apply fails; the return value reports apply's result alone.
    const bool applied = m.apply(wb.settings) == 0;
    wb.settingsChanged();
    return applied;
}

// ---- Remark ------------------------------------------------------------------------------------

bool runRemarkDialog(Workbench& wb, std::uint32_t position, QWidget* parent, SampleBuffer* buffer) {
    // With no buffer given, the remark belongs to the logic capture.
    SampleBuffer& buf = buffer ? *buffer : wb.logicBuffer;
    RemarkModel model = RemarkModel::open(buf, position);
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("remarkDialog"));
    dialog.setWindowTitle(QObject::tr("Remark"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    QLineEdit* pos = lineEdit(&dialog, "position", model.positionText());
    // Read-only; only Next changes the position shown.
    pos->setReadOnly(true);
    QLineEdit* text = lineEdit(&dialog, "remark", model.text);
    form->addRow(QObject::tr("Position"), pos);
    form->addRow(QObject::tr("Remark"), text);
    layout->addLayout(form);
    auto* next = new QPushButton(QObject::tr("Next"), &dialog);
    next->setObjectName(QStringLiteral("next"));
    layout->addWidget(next);
    QObject::connect(next, &QPushButton::clicked, &dialog, [&] {
        // When next() finds nothing, the fields stay as they are. Otherwise both fields are
        // overwritten from the model, so text typed for the previous remark is not stored by Next.
        if (!model.next(buf, wb.viewState)) return;
        pos->setText(toQString(model.positionText()));
        text->setText(toQString(model.text));
    });
    addOkCancel(dialog, layout);
    if (dialog.exec() != QDialog::Accepted) return false;
    model.text = text->text().toStdString();
    // Applied at the model's current position, which Next may have moved; true only when apply
    // returns 0.
    return model.apply(buf, wb.settings) == 0;
}

}  // namespace zf
