// Decoded events in the window: the annotation rows under the waveform, a click on an event, a
// double-click on a Log line, Edit > Search with F3 and Shift+F3.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <cmath>
#include <functional>

#include "logic/ui/annotation_strip.h"
#include "logic/ui/event_search_bar.h"
#include "logic/ui/logic_panel.h"
#include "logic/ui/waveform_widget.h"
#include "logview/ui/log_panel.h"
#include "shell/ui/main_shell.h"
#include "shell_fixture.h"

namespace zf {
namespace {

using test::ShellFixture;

constexpr std::uint32_t kSerialAsync = 43;

// "AB=A" on C1 at 100 kbaud, 1 MHz: ten samples a bit, a bit time of idle between characters.
constexpr std::uint32_t kStarts[] = {20, 130, 240, 350};

void serialCapture(Workbench& wb) {
    std::vector<std::uint8_t> s(20, 1);
    for (char c : std::string("AB=A")) {
        auto hold = [&s](bool level) { s.insert(s.end(), 10, level ? 1 : 0); };
        hold(false);
        for (int i = 0; i < 8; ++i) hold((c >> i & 1) != 0);
        hold(true);
        hold(true);
    }
    s.resize(1000, 1);
    wb.settings.channelCount = 8;
    wb.settings.logicRate = 1000000;
    for (std::uint32_t i = 0; i < s.size(); ++i) wb.logicBuffer.setSample(i, s[i]);
    wb.logicBuffer.setRecordLength(static_cast<std::uint32_t>(s.size()));
    wb.settings.chipIndex = kSerialAsync;
    wb.decoders.catalogue.paramList(ParamListId::P3)[0].value = 100000;
    wb.settings.viewHex = 1;
    wb.settings.viewAscii = 1;  // a line per character
    wb.settings.viewDec = 0;
    wb.settings.viewBin = 0;
    wb.settings.decoderAppend = 0;
    wb.settings.decoderShowHeader = 0;
}

struct DecodedShell {
    ShellFixture f{false, kModeLogic};
    MainShell shell{f.wb, f.ui};
    DecodedShell() {
        shell.resize(1200, 700);
        shell.show();
        serialCapture(f.wb);
        shell.logicPanel()->refreshView();
        DecoderEnv env = decoderEnv(f.wb);
        prepareDecoder(env);
        shell.commandAction(kCmdRun)->trigger();
        QApplication::processEvents();
    }
    LogicPanel& logic() { return *shell.logicPanel(); }
    // Where sample s lies in the rows (one row: its middle).
    QPoint pointOf(std::uint32_t s) {
        const std::int64_t x = pixelOf(f.wb.viewState, logicWaveformModel(f.wb).zoom(), s);
        const qreal r = std::max<qreal>(1.0, logic().annotations()->devicePixelRatioF());
        return {static_cast<int>(x / r), static_cast<int>(kAnnotationRowHeight / 2 / r)};
    }
};

TEST(DecodedEventsGui, ClickingAnEventPutsTheCursorOnItAndSelectsIt) {
    DecodedShell d;
    AnnotationStrip* rows = d.logic().annotations();
    ASSERT_TRUE(rows->isVisible());
    ASSERT_EQ(d.logic().decoded().runs().size(), 1u);
    DecoderEvent b;
    for (const DecoderEvent& e : d.logic().decoded().runs()[0].events())
        if (e.kind == EventKind::Character && e.value == 'B') b = e;
    ASSERT_EQ(b.start, kStarts[1]);
    QTest::mouseClick(rows, Qt::LeftButton, {}, d.pointOf((b.start + b.end) / 2));
    EXPECT_EQ(d.f.wb.viewState.cursorPos, b.start);
    EXPECT_EQ(d.f.wb.viewState.selStart, static_cast<std::int32_t>(b.start));
    EXPECT_EQ(d.f.wb.viewState.selEnd, static_cast<std::int32_t>(b.end + 1));
    EXPECT_EQ(d.logic().positionBox()->text(), QString::number(b.start));
    // Between two characters there is no event: the cursor stays.
    QTest::mouseClick(rows, Qt::LeftButton, {}, d.pointOf(kStarts[2] - 3));
    EXPECT_EQ(d.f.wb.viewState.cursorPos, b.start);
}

// On the Log tab, double-clicks the line of the '=', the third character (after the baud rate
// line).
void doubleClickEqualsLine(DecodedShell& d) {
    QPlainTextEdit* log = d.shell.logPanel()->editor();
    d.shell.tabs()->setCurrentIndex(kModeLog);
    QApplication::processEvents();
    QTextBlock line = log->document()->begin();
    while (line.isValid() && !line.text().startsWith(QStringLiteral("3D"))) line = line.next();
    ASSERT_TRUE(line.isValid()) << log->toPlainText().toStdString();
    QTest::mouseDClick(log->viewport(), Qt::LeftButton, {},
                       log->cursorRect(QTextCursor(line)).center());
}

// The rows lie in the waveform, between its last channel row and its scroll bar, and follow
// its zoom and scrolling: an event is hit where the view now shows it.
TEST(DecodedEventsGui, TheRowsLieUnderTheChannelsAndFollowTheView) {
    DecodedShell d;
    WaveformWidget* view = d.shell.waveform();
    AnnotationStrip* rows = d.logic().annotations();
    ASSERT_EQ(rows->parentWidget(), view);
    const qreal r = std::max<qreal>(1.0, view->devicePixelRatioF());
    const WaveformState& st = view->state();
    const int rowsBottom = kImageTop + st.rowTops[d.f.wb.settings.channelCount];
    EXPECT_NEAR(rows->geometry().top() * r, rowsBottom, 1.0);
    EXPECT_EQ(st.rowsBand, static_cast<int>(std::lround(rows->height() * r)));
    EXPECT_LE(rows->geometry().bottom(), view->height());

    d.shell.runMenuCommand(kCmdZoomMax);
    d.f.wb.viewState.viewStart = kStarts[3] - 10;
    view->captureChanged();
    QApplication::processEvents();
    QTest::mouseClick(rows, Qt::LeftButton, {}, d.pointOf(kStarts[3] + 15));
    EXPECT_EQ(d.f.wb.viewState.cursorPos, kStarts[3]);
}

TEST(DecodedEventsGui, DoubleClickingALogLineJumpsToItsEvent) {
    DecodedShell d;
    doubleClickEqualsLine(d);
    EXPECT_EQ(d.f.wb.viewState.cursorPos, kStarts[2]);
    EXPECT_EQ(d.f.wb.viewState.selStart, static_cast<std::int32_t>(kStarts[2]));
    EXPECT_EQ(d.shell.tabs()->currentIndex(), kModeLogic);
}

TEST(DecodedEventsGui, SearchStepsThroughTheMatches) {
    DecodedShell d;
    EventSearchBar* bar = d.logic().searchBar();
    EXPECT_FALSE(bar->isVisible());
    d.shell.commandAction(kCmdSearch)->trigger();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->textBox()->isClearButtonEnabled());  // made when the bar first shows
    QTest::keyClicks(bar->textBox(), "41");
    EXPECT_EQ(bar->countLabel()->text(), "2 matches");
    QTest::keyClick(bar->textBox(), Qt::Key_F3);
    EXPECT_EQ(d.f.wb.viewState.cursorPos, kStarts[0]);
    EXPECT_EQ(bar->countLabel()->text(), "1 of 2");
    QTest::keyClick(bar->textBox(), Qt::Key_F3);
    EXPECT_EQ(d.f.wb.viewState.cursorPos, kStarts[3]);
    QTest::keyClick(bar->textBox(), Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(d.f.wb.viewState.cursorPos, kStarts[0]);
    bar->errorsBox()->setChecked(true);
    EXPECT_EQ(bar->countLabel()->text(), "No matches");
}

// A change of the samples drops the events read from them: no row, Log link or match is left
// over samples that no longer hold them, and an Undo back to those samples does not bring them
// back (a new run does). What leaves the samples alone keeps the events.
TEST(DecodedEventsGui, EditsOfTheSamplesDropTheirEvents) {
    auto select = [](DecodedShell& d) {
        WaveformModel m = logicWaveformModel(d.f.wb);
        setSelection(m, kStarts[1], kStarts[2]);
    };
    const struct {
        const char* change;
        std::function<void(DecodedShell&)> run;
        bool dropped;
    } cases[] = {
        {"Cut",
         [&](DecodedShell& d) {
             select(d);
             ASSERT_EQ(d.shell.runMenuCommand(kCmdCut), DispatchResult::Done);
         },
         true},
        {"Invert", [](DecodedShell& d) { d.shell.runMenuCommand(kCmdInvert); }, true},
        {"Invert, then Undo",
         [](DecodedShell& d) {
             d.shell.runMenuCommand(kCmdInvert);
             ASSERT_EQ(d.shell.runMenuCommand(kCmdUndo), DispatchResult::Done);
         },
         true},
        {"a sample inserted in the view",
         [](DecodedShell& d) { QTest::keyClick(d.shell.waveform(), Qt::Key_Insert); }, true},
        {"Copy",
         [&](DecodedShell& d) {
             select(d);
             ASSERT_EQ(d.shell.runMenuCommand(kCmdCopy), DispatchResult::Done);
         },
         false},
        {"Fit", [](DecodedShell& d) { d.shell.runMenuCommand(kCmdZoomFit); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        DecodedShell d;
        ASSERT_FALSE(d.logic().decoded().empty());
        c.run(d);
        QApplication::processEvents();
        EXPECT_EQ(d.logic().decoded().empty(), c.dropped);
        EXPECT_EQ(d.logic().annotations()->isVisible(), !c.dropped);
        d.f.wb.viewState.cursorPos = 0;
        doubleClickEqualsLine(d);
        EXPECT_EQ(d.f.wb.viewState.cursorPos, c.dropped ? 0u : kStarts[2]) << "the Log link";
        d.shell.tabs()->setCurrentIndex(kModeLogic);
        d.shell.commandAction(kCmdSearch)->trigger();
        QTest::keyClicks(d.logic().searchBar()->textBox(), "3D");
        EXPECT_EQ(d.logic().searchBar()->countLabel()->text().toStdString(),
                  c.dropped ? "No matches" : "1 match");
        if (!c.dropped) continue;
        d.shell.commandAction(kCmdRun)->trigger();
        EXPECT_FALSE(d.logic().decoded().empty()) << "a new run";
    }
}

}  // namespace
}  // namespace zf
