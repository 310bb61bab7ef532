// The compile error dialog: message, source line, and the field's width after the line.
#include <gtest/gtest.h>

#include "hpl/compile_error_dialog.h"
#include "hpl_fixture.h"

namespace zf {
namespace {

TEST(CompileErrorDialog, MessageLineAndWidth) {
    struct Case {
        std::size_t lineChars;
        int right;
    };
    for (const Case c : {Case{10, 200}, Case{30, 200}, Case{31, 203}, Case{96, 398}, Case{97, 400},
                         Case{511, 400}}) {
        SCOPED_TRACE(c.lineChars);
        test::HplBench b;
        ASSERT_EQ(b.compile("[READ]\n" + std::string(c.lineChars - 1, 'x') + ")\n"), 1);
        CompileErrorDialog d(b.error);
        d.open();
        EXPECT_EQ(d.title(), "HPL Compilation Error");
        const DynControl* msg = d.control(d.messageId());
        ASSERT_NE(msg, nullptr);
        EXPECT_EQ(msg->caption, "Error at line 2:");
        EXPECT_EQ(msg->rect, (DynRect{8, 10, 200, 30}));
        const DynControl* line = d.control(d.lineId());
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(*std::get<std::string*>(line->value), b.error.sourceLine);
        EXPECT_EQ(line->rect, (DynRect{8, 32, c.right, 44}));
        EXPECT_NE(d.control(kDynIdOk), nullptr);
        EXPECT_NE(d.control(kDynIdCancel), nullptr);
    }
}

}  // namespace
}  // namespace zf
