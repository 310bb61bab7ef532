/*
 * Checks that QtPlatform::messageBox shows each MsgButtons set as a real QMessageBox with the
 * matching standard buttons. It also checks that every press, or a close from the frame, comes
 * back as the expected MsgResult. For each table case a BoxDriver is armed before the blocking
 * call. On the next event-loop pass the driver finds the box, records its buttons and answers it.
 */
#include "platform/ui/qt_platform.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "gui_app.h"

namespace zf {
namespace {

// Presses one button of the next message box as a user would, or closes it from the frame
// (button NoButton), then reports what the box showed.
struct BoxDriver {
    // NoButton means the box is closed with close(), as from the window frame, instead of a button
    // being clicked.
    QMessageBox::StandardButton press = QMessageBox::NoButton;
    QMessageBox::StandardButtons shown;
    bool sawBox = false;

    // arm must come before messageBox, because the zero-delay timer fires only inside the box's
    // event loop. The lambda captures this, so the driver must outlive the box, as the loop-local
    // driver does.
    void arm() {
        QTimer::singleShot(0, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // With no box found, sawBox stays false and the test's assertion stops it.
            if (!box) return;
            sawBox = true;
            shown = box->standardButtons();
            if (press == QMessageBox::NoButton) {
                box->close();
            } else if (QAbstractButton* b = box->button(press)) {
                b->click();
            }
        });
    }
};

// Every button set of the port, every answer a user can give to it, through a real box.
TEST(QtPlatform, EveryButtonOfEveryBoxGivesItsOwnAnswer) {
    test::guiApp();
    using B = QMessageBox;
    struct Case {
        MsgButtons set;
        B::StandardButtons expectShown;
        B::StandardButton press;  // NoButton: closed from the window frame
        MsgResult expect;
    };
    // A frame close gives Ok for the Ok-only set and Cancel for each set that has Cancel. YesNo
    // has no frame-close case.
    const Case cases[] = {
        {MsgButtons::Ok, B::Ok, B::Ok, MsgResult::Ok},
        {MsgButtons::Ok, B::Ok, B::NoButton, MsgResult::Ok},
        {MsgButtons::OkCancel, B::Ok | B::Cancel, B::Ok, MsgResult::Ok},
        {MsgButtons::OkCancel, B::Ok | B::Cancel, B::Cancel, MsgResult::Cancel},
        {MsgButtons::OkCancel, B::Ok | B::Cancel, B::NoButton, MsgResult::Cancel},
        {MsgButtons::YesNo, B::Yes | B::No, B::Yes, MsgResult::Yes},
        {MsgButtons::YesNo, B::Yes | B::No, B::No, MsgResult::No},
        {MsgButtons::YesNoCancel, B::Yes | B::No | B::Cancel, B::Yes, MsgResult::Yes},
        {MsgButtons::YesNoCancel, B::Yes | B::No | B::Cancel, B::No, MsgResult::No},
        {MsgButtons::YesNoCancel, B::Yes | B::No | B::Cancel, B::Cancel, MsgResult::Cancel},
        {MsgButtons::YesNoCancel, B::Yes | B::No | B::Cancel, B::NoButton, MsgResult::Cancel},
        {MsgButtons::RetryCancel, B::Retry | B::Cancel, B::Retry, MsgResult::Retry},
        {MsgButtons::RetryCancel, B::Retry | B::Cancel, B::Cancel, MsgResult::Cancel},
        {MsgButtons::RetryCancel, B::Retry | B::Cancel, B::NoButton, MsgResult::Cancel},
    };
    QtPlatform platform;
    for (const Case& c : cases) {
        BoxDriver driver;
        driver.press = c.press;
        driver.arm();
        const MsgResult got =
            platform.messageBox("Question?", "Caption", c.set, MsgIcon::Question);
        // The trace is set after the call but still labels the three checks that follow.
        SCOPED_TRACE(testing::Message() << "set " << static_cast<int>(c.set) << " press 0x"
                                        << std::hex << c.press);
        ASSERT_TRUE(driver.sawBox);
        EXPECT_EQ(driver.shown, c.expectShown);
        EXPECT_EQ(got, c.expect);
    }
}

}  // namespace
}  // namespace zf
