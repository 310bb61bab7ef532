#include "app/ui/main_shell.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTabWidget>

#include "app/ui/qt_platform.h"
#include "app/workbench.h"
#include "gui_app.h"
#include "temp_dir.h"

namespace zf {
namespace {

QApplication& app() { return test::guiApp(); }

TEST(MainShell, OpensOnTheStoredModeAndKeepsTheSelection) {
    app();
    test::TempDir dir;
    QtPlatform platform;
    Workbench wb(platform, pathsFor(dir.path()));
    wb.startUp();
    wb.settings.activeMode = 3;
    {
        MainShell shell(wb, platform);
        ASSERT_EQ(shell.tabs()->count(), 6);
        EXPECT_EQ(shell.tabs()->tabText(0), "Generator");
        EXPECT_EQ(shell.tabs()->tabText(5), "Log");
        EXPECT_EQ(shell.tabs()->currentIndex(), 3);
        EXPECT_EQ(shell.statusText(), "Scope");
        shell.tabs()->setCurrentIndex(2);
        EXPECT_EQ(wb.settings.activeMode, 2);
        EXPECT_EQ(shell.statusText(), "Logic");
    }
    wb.shutDown();
    SettingsRecord back{};
    loadSettings(back, dir.file("zftool.dat"));
    EXPECT_EQ(back.activeMode, 2);
}

TEST(MainShell, AStoredModeOutOfRangeOpensTheFirstTab) {
    app();
    test::TempDir dir;
    QtPlatform platform;
    Workbench wb(platform, pathsFor(dir.path()));
    wb.startUp();
    wb.settings.activeMode = 9;
    MainShell shell(wb, platform);
    EXPECT_EQ(shell.tabs()->currentIndex(), 0);
    wb.shutDown(false);
}

}  // namespace
}  // namespace zf
