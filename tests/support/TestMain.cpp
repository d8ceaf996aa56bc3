// Test main for the suites without a GUI.
#include <gtest/gtest.h>

#include "TestHome.h"

int main(int argc, char** argv) {
    const TestHome home;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
