// zftool: the workbench window.
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QSettings>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "base/data_dir.h"
#include "device/sim/scenarios.h"
#include "logic/ui/waveform_widget.h"
#include "platform/ui/qt_platform.h"
#include "session/capture_documents.h"
#include "session/workbench.h"
#include "shell/ui/main_shell.h"

namespace {

struct GuiOptions {
    std::string home;
    bool simulate = false;
    std::string scenario;
    std::string usbId;
    std::string capture;
};

// Also the text of the manual page, which the build makes from it.
void printUsage() {
    std::string scenarios;
    for (const std::string_view name : zf::scenarioNames()) {
        if (!scenarios.empty()) scenarios += ", ";
        scenarios += name;
    }
    std::printf(
        "Usage: zftool [--home DIR] [--simulate[=SCENARIO]] [--usb-id VID:PID] [--version] "
        "[--help] [CAPTURE]\n"
        "\n"
        "The workbench window for the Zefar USB controller: logic analyzer, scope, pin tester,\n"
        "clock generator, emulator set-up and protocol decoders.\n"
        "\n"
        "Options:\n"
        "  --home DIR             Data directory: settings (zftool.dat) and profile (zftool.INI)\n"
        "  --simulate[=SCENARIO]  Use the simulated controller instead of USB hardware;\n"
        "                         SCENARIO is one of (the first is the default):\n"
        "                         %s\n"
        "  --usb-id VID:PID       USB ids of the controller, in hexadecimal\n"
        "  --version              Print the version and exit\n"
        "  -h, --help             Print this help and exit\n"
        "  CAPTURE                A capture file (.rvd, .raw, .txt; .rva on the Scope tab) to open\n"
        "\n"
        "Environment:\n"
        "  ZFTOOL_HOME            Data directory, when --home is not given\n"
        "  ZFTOOL_DEVICE          sim or sim:SCENARIO selects the simulated controller\n"
        "  XDG_CONFIG_HOME        The data directory of an installed program is\n"
        "                         $XDG_CONFIG_HOME/zftool (default ~/.config/zftool)\n"
        "\n"
        "Files:\n"
        "  Without --home or ZFTOOL_HOME, a program run from a writable folder of its own (a\n"
        "  portable build) keeps its files beside itself. Read-only data (la.cfg, HPL scripts,\n"
        "  firmware images, the user guide) is looked up in the data directory, then in\n"
        "  <prefix>/share/zftool.\n"
        "\n"
        "See also zftool-cli(1), the same work without a window.\n",
        scenarios.c_str());
}

// ZFTOOL_TRACE_START=1 prints when each step of the start ends on stderr ("start STEP WALL CPU":
// wall-clock nanoseconds and the process's CPU nanoseconds so far), so that
// bench/window_start.sh can tell where the start spends its time, waits apart.
class StartTrace : public QObject {
public:
    StartTrace() : on_(std::getenv("ZFTOOL_TRACE_START") != nullptr) {}
    void step(const char* name) const {
        if (!on_) return;
        timespec t{};
        timespec cpu{};
        ::clock_gettime(CLOCK_REALTIME, &t);
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
        std::fprintf(stderr, "start %s %lld %lld\n", name,
                     static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec,
                     static_cast<long long>(cpu.tv_sec) * 1000000000LL + cpu.tv_nsec);
    }
    // The window's first paint ends the trace.
    void watch(QObject* window) {
        if (on_) window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            step("painted");
        }
        return false;
    }

private:
    bool on_;
};

}  // namespace

int main(int argc, char** argv) {
    StartTrace trace;
    trace.step("main");
    GuiOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            printUsage();
            return 0;
        }
        if (arg == "--version") {
            std::printf("zftool %s\n", ZFTOOL_VERSION);
            return 0;
        }
        if (arg == "--home" && i + 1 < argc) {
            options.home = argv[++i];
        } else if (arg.rfind("--home=", 0) == 0) {
            options.home = arg.substr(7);
        } else if (arg == "--simulate") {
            options.simulate = true;
        } else if (arg.rfind("--simulate=", 0) == 0) {
            options.simulate = true;
            options.scenario = arg.substr(11);
        } else if (arg == "--usb-id" && i + 1 < argc) {
            options.usbId = argv[++i];
        } else if (arg.rfind("--usb-id=", 0) == 0) {
            options.usbId = arg.substr(9);
        } else if (!arg.empty() && arg[0] != '-' && options.capture.empty()) {
            options.capture = arg;  // a capture to open, as from a file manager
        }
        // Anything else is left to Qt (-platform, -style, ...).
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zftool"));
    QApplication::setApplicationVersion(QStringLiteral(ZFTOOL_VERSION));
    trace.step("application");

    std::string error;
    const auto dir = zf::resolveDataDir(options.home, &error);
    if (!dir) {
        QMessageBox::critical(nullptr, QStringLiteral("ZFTOOL"), QString::fromStdString(error));
        return 1;
    }

    // Qt's own remembered state (the file dialog's history) stays in the data directory too,
    // so --home keeps a run self-contained.
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, QString::fromStdString(*dir));

    auto device = zf::resolveDeviceOptions(options.simulate, options.scenario, options.usbId, &error);
    if (!device) {
        QMessageBox::critical(nullptr, QStringLiteral("ZFTOOL"), QString::fromStdString(error));
        return 1;
    }
    device->pacedSimulation = true;

    zf::QtPlatform platform;
    zf::Workbench workbench(platform, zf::pathsFor(*dir), *device);
    workbench.startUp();
    trace.step("workbench");
    int rc = 0;
    {
        // The window shows its stored mode first; it opens the controller itself once it is on
        // the screen, since the controller's replies take a while.
        zf::MainShell window(workbench, platform, zf::MainShell::StartOrder::PaintFirst);
        window.traceStep = [&trace](const char* step) { trace.step(step); };
        trace.step("window");
        trace.watch(&window);
        window.show();
        trace.step("shown");
        if (!options.capture.empty()) window.openDroppedOrNamed(options.capture);
        rc = QApplication::exec();
    }
    workbench.shutDown();
    return rc;
}
