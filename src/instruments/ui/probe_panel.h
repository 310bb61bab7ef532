#pragma once
// The Probe tab: Out boxes drive the pins, In boxes show the lines read every 20 ms, the Power
// group sets the supplies and shows the three measurements. A thin view over ProbeModel.
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string_view>

#include "instruments/probe_model.h"
#include "shell/main_window_model.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace zf {

class Platform;
class Workbench;

class ProbePanel : public QWidget, public Panel {
public:
    ProbePanel(Workbench& workbench, Platform& platform, QWidget* parent = nullptr);
    ~ProbePanel() override;

    void activate(bool on) override;

    void setStatusSink(std::function<void(std::string_view)> sink);
    void setIndicatorSink(std::function<void(bool)> sink);

    // For tests and the main window.
    ProbeModel* model() { return model_.get(); }
    bool timerActive() const;
    QTimer* timer() { return timer_; }
    QCheckBox* outBox(int pin) { return outBoxes_[static_cast<std::size_t>(pin)]; }
    // nullptr for the indices without a box (9..13).
    QCheckBox* inBox(int index) { return inBoxes_[static_cast<std::size_t>(index)]; }
    QLineEdit* measureField(int n) { return measureFields_[static_cast<std::size_t>(n)]; }
    QComboBox* vccList() { return vccList_; }
    QComboBox* vppList() { return vppList_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The parts of the page, left to right.
    QGroupBox* buildOutBoxes();
    QGroupBox* buildInBoxes();
    QVBoxLayout* buildButtons();
    QGroupBox* buildPowerGroup();
    void tick();
    void outClicked();
    void showOutputs();
    void showInputs();
    void showVoltages();
    void watchKeys(QWidget* widget);

    Workbench& workbench_;
    std::unique_ptr<ProbeModel> model_;
    QTimer* timer_;
    std::array<QCheckBox*, kProbePins> outBoxes_{};
    std::array<QCheckBox*, kProbePins> inBoxes_{};
    std::array<QLineEdit*, 3> measureFields_{};
    QComboBox* vccList_ = nullptr;
    QComboBox* vppList_ = nullptr;
    QCheckBox* tenVolts_ = nullptr;
};

}  // namespace zf
