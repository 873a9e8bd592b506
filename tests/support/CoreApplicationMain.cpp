#include <QCoreApplication>
#include <gtest/gtest.h>

// For tests of objects that need an event loop (timers, sockets): the loop turns while a
// test waits, through QCoreApplication::processEvents or QTest::qWait.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
