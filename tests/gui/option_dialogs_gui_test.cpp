/*
 * Drives the option and edit dialogs through their real Qt widgets and checks what reaches the
 * workbench, then exercises the log panel directly. Each test builds a Bench and queues a driver
 * with whenShown. It then makes the blocking run…Dialog call, whose return value tells whether the
 * dialog was accepted. The driver finds widgets by object name, sets them and presses Ok or Cancel
 * as a user would. Afterwards the test inspects settings, buffers and the messages the recording
 * platform collected. whenShown must come first, because its zero-delay timer fires only inside
 * the modal dialog's own event loop.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "dialogs/ui/device_setup_view.h"
#include "dialogs/ui/edit_dialogs_view.h"
#include "dialogs/ui/option_dialogs_view.h"
#include "gui_app.h"
#include "logview/ui/log_panel.h"
#include "session/workbench.h"
#include "support/recorder_platform.h"
#include "temp_dir.h"

namespace zf {
namespace {

// Members are built in declaration order, so the temp directory and the recording platform exist
// before the workbench that is constructed from them, and outlive it on destruction.
struct Bench {
    test::TempDir dir;
    RecorderPlatform ui;
    Workbench wb;
    Bench() : wb(ui, pathsFor(dir.path())) {
        test::guiApp();
        wb.startUp();
    }
    ~Bench() { wb.shutDown(false); }
};

// Runs drive on the modal dialog the blocking call below shows. A dialog still open afterwards
// is rejected by a watchdog (and the test fails), so no test can hang.
void whenShown(std::function<void(QDialog&)> drive, bool expectClosed = true) {
    // A zero-delay single shot runs on the next event-loop pass, which happens inside the dialog's
    // exec. drive and expectClosed are copied because whenShown has returned by then.
    QTimer::singleShot(0, [drive, expectClosed] {
        // The modal widget is whatever the blocking call just showed. If none is found, the
        // failure is recorded and nothing is driven.
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d) {
            ADD_FAILURE() << "no modal dialog";
            return;
        }
        drive(*d);
        if (d->isVisible()) {
            // The QPointer turns null if the dialog is deleted before the watchdog fires, so the
            // check below never touches a destroyed dialog.
            QPointer<QDialog> guard(d);
            // An expected close gets 2000 ms before it counts as a failure. With expectClosed
            // false the dialog is rejected on the next pass without a failure. Every call in this
            // file uses the default.
            QTimer::singleShot(expectClosed ? 2000 : 0, [guard, expectClosed] {
                if (guard && guard->isVisible()) {
                    if (expectClosed) ADD_FAILURE() << "the dialog stayed open";
                    // reject ends the dialog's exec, so the blocking call returns and the test can
                    // finish.
                    guard->reject();
                }
            });
        }
    });
}

// findChild searches all descendants by object name. A missing widget records a non-fatal failure
// naming it and returns null.
template <typename W>
W* child(QDialog& d, const char* name) {
    W* w = d.findChild<W*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// The button is clicked rather than calling accept directly, so the dialog's own Ok handling,
// including any validation, runs exactly as it would for a user.
void clickOk(QDialog& d) {
    child<QDialogButtonBox>(d, "buttons")->button(QDialogButtonBox::Ok)->click();
}
void clickCancel(QDialog& d) {
    child<QDialogButtonBox>(d, "buttons")->button(QDialogButtonBox::Cancel)->click();
}

// The null controller argument gives the serial field "Not Read". Title and serial are copied
// inside the driver, while the dialog is still open.
TEST(OptionDialogsGui, AboutShowsNotReadWithoutAController) {
    Bench b;
    std::string serial;
    QString title;
    whenShown([&](QDialog& d) {
        title = d.windowTitle();
        serial = child<QLineEdit>(d, "serial")->text().toStdString();
        clickOk(d);
    });
    EXPECT_TRUE(runAboutDialog(b.wb, nullptr));
    EXPECT_EQ(title, "About ZFTOOL");
    EXPECT_EQ(serial, "Not Read");
}

// In the first pass the request 3000 shows as text, and "foo" plus Cancel leaves the setting
// alone. In the second pass "8k" is taken as 8 × 1024 = 8192 and lands in the request, the buffer
// size and the record length, while channel entry 2 gives 4 channels.
TEST(OptionDialogsGui, BufferSetupTypedSizeAndCancel) {
    Bench b;
    b.wb.settings.bufferRequest = 3000;
    std::string shown;
    whenShown([&](QDialog& d) {
        auto* size = child<QComboBox>(d, "bufferSize");
        shown = size->currentText().toStdString();
        size->setEditText(QStringLiteral("foo"));
        clickCancel(d);
    });
    EXPECT_FALSE(runBufferSetupDialog(b.wb, nullptr));
    EXPECT_EQ(shown, "3000");
    EXPECT_EQ(b.wb.settings.bufferRequest, 3000u);

    whenShown([&](QDialog& d) {
        child<QComboBox>(d, "bufferSize")->setEditText(QStringLiteral("8k"));
        child<QComboBox>(d, "channels")->setCurrentIndex(2);
        clickOk(d);
    });
    EXPECT_TRUE(runBufferSetupDialog(b.wb, nullptr));
    EXPECT_EQ(b.wb.settings.bufferRequest, 8192u);
    EXPECT_EQ(b.wb.settings.bufferSize, 8192u);
    EXPECT_EQ(b.wb.logicBuffer.recordLength(), 8192u);
    EXPECT_EQ(b.wb.settings.channelCount, 4u);
}

TEST(OptionDialogsGui, ChannelNameAndEnable) {
    Bench b;
    // No whenShown is queued before this call, because an invalid channel index returns false
    // without showing anything.
    EXPECT_FALSE(runChannelDialog(b.wb, 8, nullptr));  // no such channel: no dialog
    QString title;
    bool inversionEnabled = true;
    whenShown([&](QDialog& d) {
        title = d.windowTitle();
        inversionEnabled = child<QCheckBox>(d, "inversion")->isEnabled();
        child<QLineEdit>(d, "name")->setText(QStringLiteral("SCL"));
        child<QCheckBox>(d, "enable")->setChecked(false);
        clickOk(d);
    });
    EXPECT_TRUE(runChannelDialog(b.wb, 1, nullptr));
    // Index 1 is titled "Channel 2": the argument counts from zero and the title from one.
    EXPECT_EQ(title, "Channel 2");
    EXPECT_FALSE(inversionEnabled);
    EXPECT_EQ(b.wb.channels[1].name, "SCL");
    EXPECT_EQ(b.wb.channels[1].enabled, 0u);
}

// The first pass checks that "default" followed by Cancel discards the defaults. In the second,
// the queued colorAnswers entry answers the picker that "change" opens, so only row 4 takes
// 0x00FF00 and colors[0] keeps its value.
TEST(OptionDialogsGui, ColorsDefaultThenCancelAndChange) {
    Bench b;
    b.wb.settings.colors[0] = 0x112233;
    b.wb.settings.colors[4] = 0x445566;
    whenShown([&](QDialog& d) {
        child<QPushButton>(d, "default")->click();
        clickCancel(d);
    });
    EXPECT_FALSE(runColorsDialog(b.wb, nullptr));
    EXPECT_EQ(b.wb.settings.colors[0], 0x112233u);

    b.ui.colorAnswers.push_back(0x00FF00);
    whenShown([&](QDialog& d) {
        child<QListWidget>(d, "colorNames")->setCurrentRow(4);
        child<QPushButton>(d, "change")->click();
        clickOk(d);
    });
    EXPECT_TRUE(runColorsDialog(b.wb, nullptr));
    EXPECT_EQ(b.wb.settings.colors[4], 0x00FF00u);
    EXPECT_EQ(b.wb.settings.colors[0], 0x112233u);
}

// autorun and ascii are stored as 1 in the settings, while debugMode goes to the decoder set
// instead of the settings.
TEST(OptionDialogsGui, DecoderOptionsReachTheSettingsAndTheDebugSwitch) {
    Bench b;
    b.wb.settings.decoderAutorun = 0;
    whenShown([&](QDialog& d) {
        child<QCheckBox>(d, "autorun")->setChecked(true);
        child<QCheckBox>(d, "debugMode")->setChecked(true);
        child<QCheckBox>(d, "ascii")->setChecked(true);
        clickOk(d);
    });
    EXPECT_TRUE(runDecoderOptionsDialog(b.wb, nullptr));
    EXPECT_EQ(b.wb.settings.decoderAutorun, 1);
    EXPECT_EQ(b.wb.settings.viewAscii, 1);
    EXPECT_TRUE(b.wb.decoders.debugMode);
}

// Ok with "abc" shows a message through the platform and keeps the dialog open, which is why
// stayedOpen is read between the two clicks. The second Ok with "12" accepts, and exactly one
// message is recorded in total.
TEST(OptionDialogsGui, ViewOptionsKeepsOpenOnABadNumber) {
    Bench b;
    b.wb.settings.gridPoints = 5;
    bool stayedOpen = false;
    whenShown([&](QDialog& d) {
        auto* points = child<QLineEdit>(d, "gridPoints");
        points->setText(QStringLiteral("abc"));
        clickOk(d);
        stayedOpen = d.isVisible();
        points->setText(QStringLiteral("12"));
        child<QCheckBox>(d, "showRemarks")->setChecked(true);
        clickOk(d);
    });
    EXPECT_TRUE(runViewOptionsDialog(b.wb, nullptr));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(b.ui.messageTexts(), std::vector<std::string>{"Please enter an integer."});
    EXPECT_EQ(b.wb.settings.gridPoints, 12u);
    EXPECT_EQ(b.wb.settings.showRemarks, 1);
}

// Remarks sit at 10 and 300, and the dialog opens on 10. "next" jumps to 300, shows that position
// and scrolls the view there. The edited text then replaces only the remark at 300, leaving 10 and
// the empty 302 untouched.
TEST(OptionDialogsGui, RemarkNextThenEdit) {
    Bench b;
    b.wb.settings.showRemarks = 1;
    b.wb.settingsChanged();
    b.wb.logicBuffer.setRemark(10, "START");
    b.wb.logicBuffer.setRemark(300, "STOP");
    std::string position;
    whenShown([&](QDialog& d) {
        child<QPushButton>(d, "next")->click();
        position = child<QLineEdit>(d, "position")->text().toStdString();
        child<QLineEdit>(d, "remark")->setText(QStringLiteral("S"));
        clickOk(d);
    });
    EXPECT_TRUE(runRemarkDialog(b.wb, 10, nullptr));
    EXPECT_EQ(position, "300");
    EXPECT_EQ(b.wb.viewState.viewStart, 300u);
    EXPECT_EQ(b.wb.logicBuffer.remarkText(300), "S");
    EXPECT_EQ(b.wb.logicBuffer.remarkText(302), "");
    EXPECT_EQ(b.wb.logicBuffer.remarkText(10), "START");
}

// With the stored port outside the list nothing is selected, so the first Ok is refused. After
// entry 3 is chosen, Ok stores port 3.
TEST(OptionDialogsGui, DeviceSetupNeedsASelection) {
    Bench b;
    b.wb.settings.devicePort = 30;  // not one of the 20 slots
    bool stayedOpen = false;
    int entries = 0;
    whenShown([&](QDialog& d) {
        auto* port = child<QComboBox>(d, "port");
        entries = port->count();
        clickOk(d);
        stayedOpen = d.isVisible();
        port->setCurrentIndex(3);
        clickOk(d);
    });
    EXPECT_TRUE(runDeviceSetupDialog(b.wb, nullptr));
    EXPECT_EQ(entries, 20);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(b.wb.settings.devicePort, 3);
}

TEST(EditDialogsGui, ResampleDoublesTheRecord) {
    Bench b;
    b.wb.settings.activeMode = 2;
    b.wb.settings.logicRate = 1000000;
    SampleBuffer& buf = b.wb.logicBuffer;
    // The first 100 samples alternate 0 and 1, and every later sample is 1.
    for (std::uint32_t i = 0; i < buf.capacity(); ++i) buf.setSample(i, i < 100 ? (i & 1) : 1);
    std::string start;
    whenShown([&](QDialog& d) {
        auto* rate = child<QLineEdit>(d, "rate");
        start = rate->text().toStdString();
        rate->setText(QStringLiteral("2000000"));
        clickOk(d);
    });
    EXPECT_TRUE(runResampleDialog(b.wb, nullptr));
    EXPECT_EQ(start, "1000000");
    EXPECT_EQ(buf.recordLength(), 202u);
    EXPECT_EQ(b.wb.settings.logicRate, 2000000u);  // the capture's rate follows its samples

    // Cancel must not resample again, so the length stays at the 202 reached above.
    whenShown([&](QDialog& d) { clickCancel(d); });
    EXPECT_FALSE(runResampleDialog(b.wb, nullptr));
    EXPECT_EQ(buf.recordLength(), 202u);
}

// Every sample is 0x01, so only the first channel is high. After "setDefault", choosing entries 1
// and 0 swaps the first two channels: sample 0 becomes 0x02 and the map records the swap.
TEST(EditDialogsGui, TranspositionSwapsTwoChannels) {
    Bench b;
    b.wb.settings.channelCount = 8;
    for (std::uint32_t i = 0; i < b.wb.logicBuffer.capacity(); ++i)
        b.wb.logicBuffer.setSample(i, 0x01);
    whenShown([&](QDialog& d) {
        child<QPushButton>(d, "setDefault")->click();
        child<QComboBox>(d, "channel1")->setCurrentIndex(1);
        child<QComboBox>(d, "channel2")->setCurrentIndex(0);
        clickOk(d);
    });
    EXPECT_TRUE(runTranspositionDialog(b.wb, nullptr));
    EXPECT_EQ(b.wb.logicBuffer.getSample(0), 0x02);
    EXPECT_EQ(b.wb.settings.channelMap[0], 2);
    EXPECT_EQ(b.wb.settings.channelMap[1], 1);
}

// The file is read in binary so CR LF pairs are compared byte for byte. A file that cannot be
// opened yields an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// activate(true) is called twice to show that a repeat is harmless.
TEST(LogPanelGui, AppendSaveAndOpen) {
    Bench b;
    LogPanel panel(b.wb, b.ui);
    std::string status;
    panel.setStatusSink([&](std::string_view s) { status = s; });
    panel.activate(true);
    panel.activate(true);
    EXPECT_EQ(status, "Log");
    panel.activate(false);

    // The text holds CR LF pairs and a single 0xB5 byte. It is appended in two pieces split at 9,
    // inside the second line, to show that appends join seamlessly.
    const std::string text = "Start\r\n50 W \xB5\r\nStop\r\n";
    panel.append(text.substr(0, 9));
    panel.append(text.substr(9));
    EXPECT_EQ(panel.document().text(), text);
    // The document keeps the raw bytes, while the editor shows LF line ends and reads 0xB5 as the
    // character U+00B5.
    EXPECT_EQ(panel.editor()->toPlainText(), QString::fromUtf8("Start\n50 W \xC2\xB5\nStop\n"));

    // The chooser returns base name "run1" with type 1, and the panel writes "run1.txt" with the
    // exact bytes. An empty optional stands for a cancelled chooser and makes onSaveAs return
    // false.
    panel.setSaveChooser([&](const std::string&) {
        return std::optional<LogSaveChoice>(LogSaveChoice{b.dir.file("run1"), 1});
    });
    EXPECT_TRUE(panel.onSaveAs());
    EXPECT_EQ(readFile(b.dir.file("run1.txt")), text);
    panel.setSaveChooser([](const std::string&) { return std::optional<LogSaveChoice>(); });
    EXPECT_FALSE(panel.onSaveAs());

    std::ofstream(b.dir.file("other.log"), std::ios::binary) << "other\r\n";
    b.ui.fileAnswers.push_back(b.dir.file("other.log"));
    // The queued fileAnswers entry answers the open prompt. The second onOpen has no answer left,
    // returns false and leaves the loaded document as it was.
    EXPECT_TRUE(panel.onOpen());
    EXPECT_EQ(panel.document().text(), "other\r\n");
    EXPECT_EQ(panel.editor()->toPlainText(), QStringLiteral("other\n"));
    EXPECT_FALSE(panel.onOpen());  // cancelled
    EXPECT_EQ(panel.document().text(), "other\r\n");
    EXPECT_TRUE(b.ui.messages.empty());
}

}  // namespace
}  // namespace zf
