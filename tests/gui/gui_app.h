#pragma once
// The QApplication of the GUI test executable (made by its main).
#include <QApplication>

namespace zf::test {

inline QApplication& guiApp() { return *qApp; }

}  // namespace zf::test
