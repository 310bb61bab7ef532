/*
 * Builds the Setup dialog over an EmulatorRecord: radio groups for baud rate, data bits, parity
 * and stop bits, a Vcc list and a TXD+RXD box. The widgets start from setupChoiceFor(record).
 * choice() reads them back into a SetupChoice, and only accept() writes that choice into the
 * record, so Cancel leaves the record as it was. The record is held by reference, so it must
 * outlive the dialog.
 */
#include "instruments/ui/emulator_setup_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zf {

namespace {

// Index of the first checked button, or 0 when none is checked.
template <std::size_t N>
int checkedIndex(const std::array<QRadioButton*, N>& buttons) {
    for (std::size_t i = 0; i < N; ++i)
        if (buttons[i]->isChecked()) return static_cast<int>(i);
    return 0;
}

template <std::size_t N>
QGroupBox* radioGroup(const QString& title, const std::array<const char*, N>& texts,
                      std::array<QRadioButton*, N>& buttons, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(box);
    // The QButtonGroup, parented to the box, makes the buttons exclusive within this group only.
    auto* group = new QButtonGroup(box);
    for (std::size_t i = 0; i < N; ++i) {
        buttons[i] = new QRadioButton(QString::fromLatin1(texts[i]), box);
        group->addButton(buttons[i]);
        layout->addWidget(buttons[i]);
    }
    layout->addStretch(1);
    return box;
}

}  // namespace

EmulatorSetupDialog::EmulatorSetupDialog(EmulatorRecord& record, QWidget* parent)
    : QDialog(parent), record_(record) {
    setWindowTitle(tr("Setup"));
    const SetupChoice start = setupChoiceFor(record_);

    auto* baudBox = new QGroupBox(tr("Baud rate"), this);
    auto* baudGrid = new QGridLayout(baudBox);
    auto* baudGroup = new QButtonGroup(baudBox);
    // The loop runs through kSetupBaudDefine inclusive, so the last button is Define. Buttons fill
    // columns of five (row i % 5, column i / 5); for example, index 7 lands in row 2, column 1.
    for (int i = 0; i <= kSetupBaudDefine; ++i) {
        const QString label = i == kSetupBaudDefine
                                  ? tr("Define")
                                  : QString::number(kSetupBaudRates[static_cast<std::size_t>(i)]);
        auto* button = new QRadioButton(label, baudBox);
        baud_[static_cast<std::size_t>(i)] = button;
        baudGroup->addButton(button);
        baudGrid->addWidget(button, i % 5, i / 5);
        connect(button, &QRadioButton::clicked, this, [this, i] { baudChosen(i); });
    }
    defined_ = new QLineEdit(baudBox);
    // The typed-rate edit sits in row 5, below the second column of buttons.
    baudGrid->addWidget(defined_, 5, 1);

    auto* bitsBox =
        radioGroup<4>(tr("Data bits"), {"5 bits", "6 bits", "7 bits", "8 bits"}, dataBits_, this);
    auto* parityBox =
        radioGroup<5>(tr("Parity"), {"None", "Odd", "Even", "Mark", "Space"}, parity_, this);
    auto* stopBox = radioGroup<3>(tr("Stop bits"), {"1 bit", "1.5 bit", "2 bits"}, stopBits_, this);

    txdRxd_ = new QCheckBox(tr("TXD+RXD"), this);
    vcc_ = new QComboBox(this);
    for (int i = 0; i < kSetupVccEntries; ++i)
        vcc_->addItem(QString::fromStdString(setupVccText(i)));
    auto* vccForm = new QFormLayout;
    vccForm->addRow(tr("Vcc"), vcc_);
    vccForm->addRow(QString(), txdRxd_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { accept(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });

    auto* groups = new QHBoxLayout;
    groups->addWidget(baudBox);
    groups->addWidget(bitsBox);
    groups->addWidget(parityBox);
    groups->addWidget(stopBox);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addLayout(vccForm);
    layout->addWidget(buttons);

    // setChecked does not emit clicked, so baudChosen does not run here; the rate text and its
    // enabled state are therefore set by hand.
    baud_[static_cast<std::size_t>(start.baudIndex)]->setChecked(true);
    defined_->setText(QString::number(start.definedBaud));
    defined_->setEnabled(start.baudIndex == kSetupBaudDefine);
    dataBits_[static_cast<std::size_t>(start.dataBitsIndex)]->setChecked(true);
    parity_[static_cast<std::size_t>(start.parityIndex)]->setChecked(true);
    stopBits_[static_cast<std::size_t>(start.stopBitsIndex)]->setChecked(true);
    txdRxd_->setChecked(start.txdRxd);
    vcc_->setCurrentIndex(start.vccIndex);
}

void EmulatorSetupDialog::baudChosen(int index) {
    // Define only unlocks the edit and keeps its current text. A fixed rate overwrites the text
    // with that rate and locks the edit.
    if (index == kSetupBaudDefine) {
        defined_->setEnabled(true);
        return;
    }
    defined_->setText(QString::number(kSetupBaudRates[static_cast<std::size_t>(index)]));
    defined_->setEnabled(false);
}

SetupChoice EmulatorSetupDialog::choice() const {
    SetupChoice c;
    c.baudIndex = checkedIndex(baud_);
    // The edit's text is parsed whichever rate button is checked; applySetupChoice decides how it
    // combines with baudIndex.
    c.definedBaud = parseDefinedBaud(defined_->text().toStdString());
    c.dataBitsIndex = checkedIndex(dataBits_);
    c.parityIndex = checkedIndex(parity_);
    c.stopBitsIndex = checkedIndex(stopBits_);
    c.txdRxd = txdRxd_->isChecked();
    c.vccIndex = vcc_->currentIndex();
    return c;
}

void EmulatorSetupDialog::accept() {
    // The choice is written before the dialog closes, so a caller sees the updated record as soon
    // as exec returns.
    applySetupChoice(record_, choice());
    QDialog::accept();
}

}  // namespace zf
