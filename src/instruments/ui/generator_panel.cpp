/*
 * Builds the Generator tab as a list in a fixed-pitch font, one row for each entry of
 * generatorTable, and passes selection and activation to a GeneratorModel built from the workbench
 * settings. While the generator runs, a timer ticks the model against the workbench device. When
 * there is no device, the panel only records the selection or the running state in the model.
 */
#include "instruments/ui/generator_panel.h"

#include <QFontDatabase>
#include <QListWidget>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include "device/device_protocol.h"
#include "session/workbench.h"

namespace zf {

GeneratorPanel::GeneratorPanel(Workbench& workbench, Platform&, QWidget* parent)
    : QWidget(parent),
      workbench_(workbench),
      model_(GeneratorOptions(workbench.settings)),
      list_(new QListWidget(this)),
      timer_(new QTimer(this)) {
    // The texts line up their numbers and units with blanks, so they need a fixed-pitch font.
    list_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const GeneratorEntry& e : generatorTable)
        list_->addItem(QString::fromUtf8(e.text.data(), static_cast<qsizetype>(e.text.size())));
    const int selected = model_.initPanel();
    {
        // Blocked so that showing the model's starting row is not sent back to the model as a user
        // choice.
        const QSignalBlocker block(list_);
        list_->setCurrentRow(selected);
    }
    connect(list_, &QListWidget::currentRowChanged, this,
            [this](int row) { selectionChanged(row); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);

    timer_->setInterval(static_cast<int>(kGeneratorTickMs));
    connect(timer_, &QTimer::timeout, this, [this] {
        if (workbench_.device) model_.timerTick(*workbench_.device);
    });
}

GeneratorPanel::~GeneratorPanel() { timer_->stop(); }

bool GeneratorPanel::timerActive() const { return timer_->isActive(); }

void GeneratorPanel::activate(bool on) {
    // Switching off when the generator is not running does nothing, so the device and timer are
    // left alone.
    if (!on && !model_.running()) return;
    if (workbench_.device)
        model_.activateGenerator(on, *workbench_.device);
    else
        model_.setRunning(on);
    // Starting while running only restarts the period.
    if (on)
        timer_->start();
    else
        timer_->stop();
}

void GeneratorPanel::selectionChanged(int row) {
    if (!workbench_.device) {
        model_.select(row);
        return;
    }
    // When the model returns false, the timer is left as it is; otherwise a running generator
    // restarts its period from the new choice.
    if (!model_.selectionChanged(row, *workbench_.device)) return;
    if (model_.running()) timer_->start();
}

}  // namespace zf
