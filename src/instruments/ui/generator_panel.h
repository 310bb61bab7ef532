#pragma once
// The Generator tab: one list of clock frequencies; a choice is sent to the controller at once.
// A thin view over GeneratorModel.
#include <QWidget>
#include <functional>
#include <string_view>

#include "instruments/generator_model.h"
#include "shell/main_window_model.h"

class QListWidget;
class QTimer;

namespace zf {

class Platform;
class Workbench;

class GeneratorPanel : public QWidget, public Panel {
public:
    GeneratorPanel(Workbench& workbench, Platform& platform, QWidget* parent = nullptr);
    ~GeneratorPanel() override;

    void activate(bool on) override;

    void setStatusSink(std::function<void(std::string_view)> sink) {
        model_.setStatusSink(std::move(sink));
    }
    void setIndicatorSink(std::function<void(bool)> sink) {
        model_.setIndicatorSink(std::move(sink));
    }

    GeneratorModel& model() { return model_; }
    QListWidget* list() { return list_; }
    QTimer* timer() { return timer_; }
    bool timerActive() const;

private:
    void selectionChanged(int row);

    Workbench& workbench_;
    GeneratorModel model_;
    QListWidget* list_;
    QTimer* timer_;
};

}  // namespace zf
