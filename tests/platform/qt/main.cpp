#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

// Qt widgets need an application object for the whole run. CTest sets the offscreen platform;
// test discovery at build time does not, so it is the default here too.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication aplicacao(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
