// Entry point of the test programs that need Qt widgets: one QApplication for
// the whole run, on the offscreen platform unless the caller chose another.
#include <QApplication>
#include <cstdlib>

#include <gtest/gtest.h>

#ifdef VOSTRAL_TEST_MAIN_HOLDS_ENGINE
#include "db/components/database/session_component.h"
#endif

int main(int argc, char** argv) {
#ifdef VOSTRAL_TEST_MAIN_HOLDS_ENGINE
    // As the program does: the engine's process-wide databases are freed
    // after the last test, not left to the exit.
    TVDBSessionLayerScope SessionLayer;
#endif
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication App(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
