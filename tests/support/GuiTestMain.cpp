// Test main for suites that paint or show widgets: a QApplication on the
// offscreen platform unless the caller chose another one, in a home of the
// tests' own.
#include <cstdlib>

#include <gtest/gtest.h>
#include <QApplication>

#include "TestHome.h"

int main(int argc, char** argv) {
    const TestHome home;  // before Qt reads any of the variables
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
