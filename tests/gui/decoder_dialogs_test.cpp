/*
 * Drives the chip selection, decoder configuration, decoder channel and channel setup dialogs, and
 * the dynamic dialog view beneath them, through their Qt widgets on a started workbench, checking
 * what OK writes back and what Cancel leaves alone. Calls such as runSelectTypeDialog block in a
 * modal dialog, so each is preceded by whenShown, which queues a callback that finds that dialog
 * and must close it. Widgets are found by walking the description's controls in order and casting
 * the view's widget for each id, so an index into edits or combos counts controls of that kind in
 * description order.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "decoders/decoder_context.h"
#include "dialogs/ui/dyn_dialog_view.h"
#include "dialogs/ui/select_type_dialog.h"
#include "gui_app.h"
#include "session/workbench.h"
#include "support/recorder_platform.h"
#include "temp_dir.h"

namespace zf {
namespace {

QApplication& app() { return test::guiApp(); }

// dir and ui are declared before wb so they are built before it and destroyed after it, since wb
// is made from both.
struct BenchFixture {
    test::TempDir dir;
    RecorderPlatform ui;
    Workbench wb;
    BenchFixture() : wb(ui, pathsFor(dir.path())) {
        app();
        wb.startUp();
    }
    ~BenchFixture() { wb.shutDown(false); }
};

// Runs `drive` on the modal dialog once the blocking call below has shown it. The drive must
// close the dialog; a watchdog rejects it if it is still open after a while.
template <typename Dialog>
void whenShown(std::function<void(Dialog&)> drive) {
    // A zero-delay timer fires only once an event loop runs, which first happens inside the
    // dialog's own modal loop, so whenShown must be called before the blocking call and the
    // callback then sees that dialog as the active modal widget.
    QTimer::singleShot(0, [drive] {
        auto* d = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr) << "no modal dialog of the expected type";
        drive(*d);
        // If drive left the dialog open, a two-second watchdog fails the test and rejects the
        // dialog, so the blocking call returns instead of hanging the run.
        if (d->isVisible()) {
            // The QPointer turns null if the dialog is destroyed before the watchdog fires, so the
            // watchdog then touches nothing.
            QPointer<QDialog> guard(d);
            QTimer::singleShot(2000, [guard] {
                if (guard && guard->isVisible()) {
                    ADD_FAILURE() << "the dialog stayed open";
                    guard->reject();
                }
            });
        }
    });
}

QPushButton* okButton(DynDialogView& v) { return dynamic_cast<QPushButton*>(v.widget(kDynIdOk)); }

// The line edits of a view in their control order.
std::vector<QLineEdit*> edits(DynDialogView& v) {
    std::vector<QLineEdit*> out;
    for (const DynControl& c : v.description().controls())
        if (auto* e = dynamic_cast<QLineEdit*>(v.widget(c.id))) out.push_back(e);
    return out;
}

std::vector<QComboBox*> combos(DynDialogView& v) {
    std::vector<QComboBox*> out;
    for (const DynControl& c : v.description().controls())
        if (auto* b = dynamic_cast<QComboBox*>(v.widget(c.id))) out.push_back(b);
    return out;
}

TEST(SelectTypeDialog, ListsGroupsChipsAndCounts) {
    BenchFixture f;
    f.wb.settings.chipGroup = 0;
    f.wb.settings.chipIndex = 2;
    SelectTypeDialog d(f.wb.decoders.catalogue, f.wb.settings, nullptr);
    EXPECT_EQ(d.windowTitle(), "Select Type");
    EXPECT_EQ(d.groupCountLabel()->text(), "[7]");
    EXPECT_EQ(d.chipCountLabel()->text(), "[11]");
    ASSERT_EQ(d.groupList()->count(), 7);
    EXPECT_EQ(d.groupList()->currentRow(), 0);
    ASSERT_EQ(d.chipList()->count(), 11);
    EXPECT_EQ(d.chipList()->item(2)->text(), "24C02            256x8");
    EXPECT_EQ(d.chipList()->currentRow(), 2);

    // Another group: its chips, none selected, and OK does nothing until one is.
    d.groupList()->setCurrentRow(1);
    EXPECT_EQ(d.chipCountLabel()->text(), "[13]");
    EXPECT_EQ(d.chipList()->count(), 13);
    EXPECT_TRUE(d.chipList()->selectedItems().isEmpty());
    // With no chip selected pressOk does not accept, so result() keeps QDialog::Rejected, the
    // value a dialog starts with.
    d.pressOk();
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_FALSE(d.model().canAccept());
    d.chipList()->setCurrentRow(0);
    // Chip indexes count across the whole catalogue: group 0 holds 11 chips, indexes 0 to 10, so
    // the first chip of group 1 is index 11.
    EXPECT_EQ(d.model().selectedIndex(), 11);
}

TEST(SelectTypeDialog, DoubleClickSelectsAndPrepares) {
    BenchFixture f;
    whenShown<SelectTypeDialog>([](SelectTypeDialog& d) {
        d.groupList()->setCurrentRow(1);
        QListWidget* chips = d.chipList();
        const QRect r = chips->visualItemRect(chips->item(2));
        // A double click arrives after the first click has selected the line.
        QTest::mouseClick(chips->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(chips->viewport(), Qt::LeftButton, {}, r.center());
    });
    // The chosen chip is group 1's third row, so its catalogue index is 11 + 2 = 13; accepting
    // also fills the channel table with the chip's channel names.
    ASSERT_TRUE(runSelectTypeDialog(f.wb, nullptr));
    EXPECT_EQ(f.wb.settings.chipIndex, 13u);
    EXPECT_EQ(f.wb.settings.chipGroup, 1u);
    EXPECT_EQ(f.wb.decoders.channelTable[0].name, "CS");

    whenShown<SelectTypeDialog>([](SelectTypeDialog& d) {
        d.groupList()->setCurrentRow(0);
        d.chipList()->setCurrentRow(0);
        d.reject();
    });
    EXPECT_FALSE(runSelectTypeDialog(f.wb, nullptr));
    EXPECT_EQ(f.wb.settings.chipIndex, 13u);
}

TEST(DecoderConfiguration, ChangeReachesTheNextRun) {
    BenchFixture f;
    f.wb.settings.chipIndex = 0;  // I2C Generic
    f.wb.settings.chipGroup = 0;
    f.wb.settings.decoderShowHeader = 1;
    // The environment is prepared before the dialog opens, so the run below shows that an edited
    // value reaches a run through an environment made earlier.
    DecoderEnv env = decoderEnv(f.wb);
    prepareDecoder(env);

    whenShown<DynDialogView>([](DynDialogView& v) {
        EXPECT_EQ(v.windowTitle(), "I2C Generic Configuration");
        const std::vector<QLineEdit*> e = edits(v);
        ASSERT_EQ(e.size(), 2u);
        EXPECT_EQ(e[0]->text(), "00");
        EXPECT_EQ(e[1]->text(), "FF");
        // "1G" reads as 1, as far as the text is a number.
        e[0]->setText("1G");
        QTest::mouseClick(okButton(v), Qt::LeftButton);
    });
    ASSERT_TRUE(runDecoderConfigurationDialog(f.wb, nullptr));
    EXPECT_EQ(configurationParams(f.wb.decoders.catalogue, 0)[0].value, 1u);

    std::string out;
    ASSERT_EQ(runDecoderFrame(env, out, 2, 1), 0);
    // decoderShowHeader, set above, makes the run write a header that names the filter as two hex
    // digits on each side, here 01-FF.
    EXPECT_NE(out.find(";filter: 01-FF"), std::string::npos) << out;

    // Escape cancels: nothing changes.
    whenShown<DynDialogView>([](DynDialogView& v) {
        edits(v)[0]->setText("5");
        QTest::keyClick(&v, Qt::Key_Escape);
    });
    EXPECT_FALSE(runDecoderConfigurationDialog(f.wb, nullptr));
    EXPECT_EQ(configurationParams(f.wb.decoders.catalogue, 0)[0].value, 1u);

    // An entry without parameters opens nothing; a script entry's registers belong to its
    // script, and the decoder runs again.
    f.wb.settings.chipIndex = 2;
    // Chip 2 has no configuration parameters, so the call returns false; no whenShown is queued
    // for it or for the script entry below, so neither call may wait in a modal dialog.
    EXPECT_FALSE(runDecoderConfigurationDialog(f.wb, nullptr));
    ChipEntry script;
    script.name = "Script";
    script.scriptFile = "script.hpl";
    f.wb.decoders.catalogue.entries.push_back(script);
    f.wb.settings.chipIndex = static_cast<std::uint32_t>(f.wb.decoders.catalogue.entries.size() - 1);
    EXPECT_TRUE(runDecoderConfigurationDialog(f.wb, nullptr));
}

TEST(DecoderConfiguration, RowsRenderByKind) {
    BenchFixture f;
    f.wb.settings.chipIndex = 43;  // Serial Async.
    // The view is built straight from the configuration's description and shown without a modal
    // loop, so the test drives it in place.
    ConfigurationDialog config(f.wb.decoders.catalogue, 43);
    ASSERT_FALSE(config.empty());
    DynDialogView v(*config.dialog, nullptr, [](const std::string&) {});
    v.show();
    const std::vector<QLineEdit*> e = edits(v);
    ASSERT_EQ(e.size(), 5u);
    // Decimal rows take digits only.
    e[0]->clear();
    QTest::keyClicks(e[0], "96a00");
    EXPECT_EQ(e[0]->text(), "9600");
    const std::vector<QComboBox*> lists = combos(v);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0]->count(), 2);
    EXPECT_EQ(lists[0]->currentText(), "LSB first");
    // "Detect STOP" starts checked, "Inversion" not.
    std::vector<QCheckBox*> boxes;
    for (const DynControl& c : config.dialog->controls())
        if (auto* b = dynamic_cast<QCheckBox*>(v.widget(c.id))) boxes.push_back(b);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_FALSE(boxes[0]->isChecked());
    EXPECT_TRUE(boxes[1]->isChecked());
    boxes[1]->setChecked(false);
    lists[0]->setCurrentIndex(0);
    v.pressOk();
    EXPECT_EQ(v.result(), QDialog::Accepted);
    // apply() writes the accepted values into the catalogue that configurationParams reads below.
    config.apply();
    const auto params = configurationParams(f.wb.decoders.catalogue, 43);
    EXPECT_EQ(params[0].value, 9600u);
    EXPECT_EQ(params[4].value, 0u);
    // Parameters 4 and 7 read 0 after the check box was cleared and the list set to its first
    // entry.
    EXPECT_EQ(params[7].value, 0u);

    // Fields of the rows line up in one column, each row below the one before.
    EXPECT_EQ(e[0]->x(), e[1]->x());
    EXPECT_GT(e[1]->y(), e[0]->y());
    QWidget* ok = v.widget(kDynIdOk);
    QWidget* cancel = v.widget(kDynIdCancel);
    EXPECT_GT(ok->y(), boxes[1]->y());
    EXPECT_EQ(ok->y(), cancel->y());
    EXPECT_LT(ok->x(), cancel->x());
}

// A description with an extra push button that edits the bound values while the dialog stays
// open, as the dialogs built on the view may do.
class ToggleDialog : public CDynDialogEx {
public:
    // A check box bound to check, an edit bound to text, and a push button with command id 300 and
    // no bound value; the first two get automatic ids, which the test looks up as kDynFirstAutoId
    // and kDynFirstAutoId + 1.
    ToggleDialog() : CDynDialogEx("Toggle") {
        addControl(kDynButton, "", kDynCheckBox | kDynTabStop, 0, DynRect{10, 8, 22, 20}, &check);
        addControl(kDynEdit, "", kDynTabStop, kDynClientEdge, DynRect{30, 8, 90, 19}, &text);
        addControl(kDynButton, "Flip", kDynPushButton | kDynTabStop, 0, DynRect{10, 30, 60, 44},
                   {}, 300);
    }
    // Only the Flip button's id acts. The test sees its change on screen only if the view copied
    // the widgets into these fields before the call and back into the widgets after it.
    void onCommand(int id) override {
        if (id != 300) return;
        check = check ? 0 : 1;
        text += "!";
    }
    std::uint32_t check = 0;
    std::string text = "a";
};

TEST(DynDialogView, ExtraButtonsExchangeValuesBothWays) {
    app();
    ToggleDialog d;
    DynDialogView v(d, nullptr, [](const std::string&) {});
    v.show();
    auto* box = dynamic_cast<QCheckBox*>(v.widget(kDynFirstAutoId));
    auto* edit = dynamic_cast<QLineEdit*>(v.widget(kDynFirstAutoId + 1));
    ASSERT_TRUE(box && edit);
    EXPECT_EQ(edit->text(), "a");
    edit->setText("typed");
    // Typing then pressing Flip gives "typed!": the edit's text reached text before onCommand ran,
    // the result came back to the edit, and the dialog stays open.
    QTest::mouseClick(dynamic_cast<QPushButton*>(v.widget(300)), Qt::LeftButton);
    EXPECT_TRUE(v.isVisible());
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(edit->text(), "typed!");
    // Cancel keeps what the button did but reads nothing more back.
    edit->setText("dropped");
    QTest::mouseClick(dynamic_cast<QPushButton*>(v.widget(kDynIdCancel)), Qt::LeftButton);
    EXPECT_EQ(v.result(), QDialog::Rejected);
    EXPECT_EQ(d.text, "typed!");
    EXPECT_EQ(d.check, 1u);
}

TEST(SetupChannels, ListsChannelsInUseAndClampsEvenOnCancel) {
    BenchFixture f;
    f.wb.settings.chipIndex = 0;
    DecoderEnv env = decoderEnv(f.wb);
    prepareDecoder(env);
    f.wb.settings.channelCount = 4;
    // Channel 6 lies beyond the four channels in use; the dialog shows it clamped to the last one,
    // index 3, and the table keeps that clamp even when the dialog is cancelled.
    f.wb.decoders.channelTable[1].channel = 6;
    whenShown<DynDialogView>([](DynDialogView& v) {
        EXPECT_EQ(v.windowTitle(), "Decoder Channels Setup");
        const std::vector<QComboBox*> lists = combos(v);
        ASSERT_EQ(lists.size(), 2u);
        EXPECT_EQ(lists[0]->count(), 4);
        // Entries number channels from 1 and add the channel's name.
        EXPECT_EQ(lists[0]->itemText(1), "2: C2");
        EXPECT_EQ(lists[1]->currentIndex(), 3);
        lists[0]->setCurrentIndex(2);
        v.reject();
    });
    EXPECT_FALSE(runSetupChannelsDialog(f.wb, nullptr));
    // Cancel drops the choice of 2 for the first row, so row 0 keeps channel 0.
    EXPECT_EQ(f.wb.decoders.channelTable[0].channel, 0);
    EXPECT_EQ(f.wb.decoders.channelTable[1].channel, 3);

    whenShown<DynDialogView>([](DynDialogView& v) {
        combos(v)[0]->setCurrentIndex(2);
        v.pressOk();
    });
    EXPECT_TRUE(runSetupChannelsDialog(f.wb, nullptr));
    EXPECT_EQ(f.wb.decoders.channelTable[0].channel, 2);
}

TEST(ChannelsDialog, RenamesAndEnablesTheChannelsInUse) {
    BenchFixture f;
    // Two channels in use give two name edits and their check boxes; channel index 2 lies outside
    // them and keeps its name C3.
    f.wb.settings.channelCount = 2;
    whenShown<DynDialogView>([](DynDialogView& v) {
        EXPECT_EQ(v.windowTitle(), "Channels Setup");
        const std::vector<QLineEdit*> e = edits(v);
        ASSERT_EQ(e.size(), 2u);
        EXPECT_EQ(e[1]->text(), "C2");
        e[0]->setText("CLK");
        for (const DynControl& c : v.description().controls())
            if (auto* b = dynamic_cast<QCheckBox*>(v.widget(c.id))) {
                // Only the first check box found is cleared, so only channel 0 is disabled.
                b->setChecked(false);
                break;
            }
        v.pressOk();
    });
    EXPECT_TRUE(runChannelsDialog(f.wb, nullptr));
    EXPECT_EQ(f.wb.channels[0].name, "CLK");
    EXPECT_EQ(f.wb.channels[0].enabled, 0u);
    EXPECT_EQ(f.wb.channels[1].name, "C2");
    EXPECT_EQ(f.wb.channels[1].enabled, 1u);
    EXPECT_EQ(f.wb.channels[2].name, "C3");
}

}  // namespace
}  // namespace zf
