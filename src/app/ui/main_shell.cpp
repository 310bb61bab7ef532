#include "app/ui/main_shell.h"

#include <QLabel>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/ui/qt_platform.h"
#include "app/workbench.h"
#include "logic/ui/waveform_widget.h"

namespace zf {

namespace {
const char* const kModeNames[kModeCount] = {"Generator", "Probe",    "Logic",
                                            "Scope",     "Emulator", "Log"};
}  // namespace

MainShell::MainShell(Workbench& workbench, QtPlatform& platform)
    : workbench_(workbench), tabs_(new QTabWidget(this)), status_(new QLabel(this)) {
    setWindowTitle(QStringLiteral("ZFTOOL"));
    for (const char* name : kModeNames) {
        auto* page = new QWidget(tabs_);
        page->setObjectName(QString::fromLatin1(name));
        tabs_->addTab(page, tr(name));
    }
    // The Logic page shows the capture; its panel controls come with the Logic panel.
    auto* logicLayout = new QVBoxLayout(tabs_->widget(2));
    logicLayout->setContentsMargins(0, 0, 0, 0);
    waveform_ = new WaveformWidget(workbench_, tabs_->widget(2));
    logicLayout->addWidget(waveform_);
    setCentralWidget(tabs_);
    statusBar()->addWidget(status_, 1);
    platform.setWindow(this);
    platform.setStatusSink([this](const QString& text) { status_->setText(text); });

    const int mode =
        workbench_.settings.activeMode < kModeCount ? workbench_.settings.activeMode : 0;
    tabs_->setCurrentIndex(mode);
    onTabChanged(mode);
    connect(tabs_, &QTabWidget::currentChanged, this, &MainShell::onTabChanged);
    resize(960, 600);
}

QString MainShell::statusText() const { return status_->text(); }

void MainShell::onTabChanged(int index) {
    if (index < 0 || index >= kModeCount) return;
    workbench_.settings.activeMode = static_cast<std::uint8_t>(index);
    workbench_.platform.setStatus(kModeNames[index]);
}

}  // namespace zf
