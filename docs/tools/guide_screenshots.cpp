// Takes the user guide's screenshots from the real window on the simulated controller, under
// the offscreen platform, so the pictures always show the program as it is.
//   guide_screenshots OUTDIR   writes OUTDIR/logic.png, log.png, scope.png
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>

#include "decoders/decoder_context.h"
#include "decoders/decoder_run.h"
#include "logic/ui/logic_panel.h"
#include "session/workbench.h"
#include "shell/main_window_model.h"
#include "shell/ui/main_shell.h"
#include "support/recorder_platform.h"

namespace {

// Lets the window settle: layouts, timers of the running panel and the repaints they cause.
void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool shoot(zf::MainShell& shell, const QDir& out, const char* name) {
    settle(150);
    const QString path = out.filePath(QString::fromLatin1(name));
    if (shell.grab().save(path)) return true;
    std::fprintf(stderr, "guide_screenshots: cannot write %s\n", qPrintable(path));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: guide_screenshots OUTDIR\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir home;  // a first run: no settings, no profile
    if (!out.mkpath(".") || !home.isValid()) {
        std::fprintf(stderr, "guide_screenshots: cannot make the folders\n");
        return 1;
    }

    zf::RecorderPlatform platform;  // nothing may wait for a click here
    zf::DeviceOptions device;
    device.simulate = true;  // the default scenario: 24C02 traffic on C1 and C2
    zf::Workbench wb(platform, zf::pathsFor(home.path().toStdString()), device);
    wb.startUp();
    // As the guide's first steps: the 24C02 entry, a recording long enough for a few transfers.
    zf::SettingsRecord& s = wb.settings;
    s.activeMode = zf::kModeLogic;
    s.bufferSize = 4096;
    s.decoderShowHeader = 1;
    for (std::uint32_t i = 0; i < wb.decoders.catalogue.entryCount(); ++i)
        if (wb.decoders.catalogue.entries[i].name == "24C02") s.chipIndex = i;
    zf::syncChipSelection(s, wb.decoders.catalogue);
    {
        zf::DecoderEnv env = zf::decoderEnv(wb);
        zf::prepareDecoder(env);
    }
    if (wb.openController(false) != 0) {
        std::fprintf(stderr, "guide_screenshots: the simulated controller did not answer\n");
        return 1;
    }
    bool ok = true;
    {
        zf::MainShell shell(wb, platform);
        shell.resize(1000, 640);
        shell.show();
        settle(100);

        shell.logicPanel()->recordButton()->click();
        ok = shoot(shell, out, "logic.png") && ok;

        shell.runMenuCommand(zf::kCmdRun);
        shell.tabs()->setCurrentIndex(zf::kModeLog);
        ok = shoot(shell, out, "log.png") && ok;

        shell.tabs()->setCurrentIndex(zf::kModeScope);
        settle(300);
        ok = shoot(shell, out, "scope.png") && ok;
        shell.tabs()->setCurrentIndex(zf::kModeLogic);
    }
    wb.shutDown(false);
    return ok ? 0 : 1;
}
