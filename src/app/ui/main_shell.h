#pragma once
// The main window's frame: one tab per mode, a status line, and the stored mode selected at
// start. The panels fill the tabs as they are built.
#include <QMainWindow>

class QTabWidget;
class QLabel;

namespace zf {

class Workbench;
class QtPlatform;
class WaveformWidget;

inline constexpr int kModeCount = 6;

class MainShell : public QMainWindow {
    Q_OBJECT

public:
    MainShell(Workbench& workbench, QtPlatform& platform);
    QTabWidget* tabs() const { return tabs_; }
    WaveformWidget* waveform() const { return waveform_; }
    QString statusText() const;

private:
    void onTabChanged(int index);

    Workbench& workbench_;
    QTabWidget* tabs_;
    QLabel* status_;
    WaveformWidget* waveform_ = nullptr;
};

}  // namespace zf
