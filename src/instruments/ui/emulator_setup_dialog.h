#pragma once
// The "Setup" dialog of the Emulator tab: the serial line settings and target supply of a
// configuration record. The field rules live in the core (SetupChoice); this only shows them.
#include <QDialog>
#include <array>

#include "instruments/emulator_config.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace zf {

class EmulatorSetupDialog : public QDialog {
public:
    // Brings the record into range and shows it.
    EmulatorSetupDialog(EmulatorRecord& record, QWidget* parent = nullptr);

    // The choice as the controls show it.
    SetupChoice choice() const;

    QRadioButton* baudButton(int index) { return baud_[static_cast<std::size_t>(index)]; }
    QLineEdit* definedBaud() { return defined_; }
    QRadioButton* dataBitsButton(int index) { return dataBits_[static_cast<std::size_t>(index)]; }
    QRadioButton* parityButton(int index) { return parity_[static_cast<std::size_t>(index)]; }
    QRadioButton* stopBitsButton(int index) { return stopBits_[static_cast<std::size_t>(index)]; }
    QCheckBox* txdRxd() { return txdRxd_; }
    QComboBox* vccList() { return vcc_; }

    // OK stores the choice into the record; Cancel leaves it as it was.
    void accept() override;

private:
    void baudChosen(int index);

    EmulatorRecord& record_;
    std::array<QRadioButton*, kSetupBaudDefine + 1> baud_{};
    QLineEdit* defined_ = nullptr;
    std::array<QRadioButton*, 4> dataBits_{};
    std::array<QRadioButton*, 5> parity_{};
    std::array<QRadioButton*, 3> stopBits_{};
    QCheckBox* txdRxd_ = nullptr;
    QComboBox* vcc_ = nullptr;
};

}  // namespace zf
