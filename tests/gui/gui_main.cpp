// GUI tests run inside one QApplication that lives on main's stack, so Qt is torn down in order
// before the process exits.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
