// Entry point of the plain test programs that use the database components:
// no Qt application, only the engine's session layer held for the run, as the
// program does, so its process-wide databases are freed after the last test
// and not left to the exit.
#include <gtest/gtest.h>

#include "db/components/database/session_component.h"

int main(int argc, char** argv) {
    TVDBSessionLayerScope SessionLayer;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
