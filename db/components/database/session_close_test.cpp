// Closing a session, a database component or a local session while a table
// component or a cursor on it is still open.
#include <gtest/gtest.h>

#include "db/components/testing/table_test_bed.h"
#include "db/foundation/errors/exception.h"

namespace {

// Opens a table or cursor on a two-row window table, takes away what it depends on, and checks who
// gives way. Closing from above, through the database component, the session or the whole layer,
// closes the tables first. A local session instead refuses to disconnect while one of its own
// cursors is open, though freeing it closes them. Where something can be reopened or read
// afterwards, the two rows must still be there.
class SessionCloseTest : public TTableTestBed {};

TEST_P(SessionCloseTest, ClosingTheDatabaseComponentClosesItsTablesFirst) {
    CreateWindowTable({{1, 1}, {2, 1}});
    TVDBTable& Table = NewTable("window");
    Table.Open();
    TVDBDatabase* Database = Table.GetDatabase();
    ASSERT_NE(Database, nullptr);
    Database->Close();
    EXPECT_FALSE(Table.Active());
    // Opening without touching the database component shows that the table can bring its database
    // back by itself.
    Table.Open();
    EXPECT_EQ(Table.RecordCount(), 2);
}

TEST_P(SessionCloseTest, DeactivatingTheSessionClosesItsTablesFirst) {
    CreateWindowTable({{1, 1}, {2, 1}});
    TVDBTable& Table = NewTable("window");
    Table.Open();
    DefaultSession()->SetActive(false);
    EXPECT_FALSE(Table.Active());
    // The session was deactivated, not freed, so the same table must be able to open through it
    // again.
    Table.Open();
    EXPECT_EQ(Table.RecordCount(), 2);
}

TEST_P(SessionCloseTest, StoppingTheSessionLayerClosesOpenTables) {
    CreateWindowTable({{1, 1}, {2, 1}});
    TVDBTable& Table = NewTable("window");
    Table.Open();
    // The fixture's own local session goes first, as StopSessionLayer also shuts down the local
    // engine beneath it. The table component outlives the layer and must merely be closed.
    Bed.reset();
    StopSessionLayer();
    EXPECT_FALSE(Table.Active());
}

TEST_P(SessionCloseTest, ALocalSessionRefusesToDisconnectUnderAnOpenCursor) {
    CreateWindowTable({{1, 1}, {2, 1}});
    TBufferedCursor& Cursor = Bed->NewCursor("window");
    Cursor.OpenWithBuffers();
    try {
        Bed->Session.SetConnected(false);
        // FAIL returns from the test, so the checks below run only after a refusal.
        FAIL() << "the session disconnected under an open cursor";
    } catch (const EVDBException& Error) {
        EXPECT_EQ(Error.NativeError, VDBError::SessionHasOpenCursors);
    }
    // The refusal must come before anything is torn down: the session stays connected and the
    // cursor still reads both records.
    EXPECT_TRUE(Bed->Session.GetConnected());
    EXPECT_EQ(Cursor.Ids().size(), 2u);
    Cursor.Close();
    Bed->Session.SetConnected(false);
    EXPECT_FALSE(Bed->Session.GetConnected());
}

TEST_P(SessionCloseTest, AnotherSessionsOpenCursorDoesNotHoldADisconnect) {
    CreateWindowTable({{1, 1}, {2, 1}});
    TLocalCursorBed Other(Alias, Path);
    TBufferedCursor& Cursor = Other.NewCursor("window");
    Cursor.OpenWithBuffers();
    // This session has a cursor too, but one that was not opened, so it does not block the
    // disconnect.
    Bed->NewCursor("window");
    Bed->Session.SetConnected(false);
    EXPECT_FALSE(Bed->Session.GetConnected());
    EXPECT_EQ(Cursor.Ids().size(), 2u);
}

TEST_P(SessionCloseTest, FreeingALocalSessionClosesItsOpenCursors) {
    CreateWindowTable({{1, 1}, {2, 1}});
    auto Session = std::make_unique<TVDBLocalSession>();
    Session->DatabaseName = Alias;
    Session->DatabaseFileName = Path;
    Session->SetConnected(true);
    TBufferedCursor Cursor;
    Cursor.Session = Session.get();
    Cursor.TableName = "window";
    Cursor.OpenWithBuffers();
    Session.reset();
    // The cursor still points to the freed session. The pointer is cleared before Close so that
    // Close cannot reach through it.
    Cursor.Session = nullptr;
    Cursor.Close();
    TVDBTable& Table = NewTable("window");
    Table.Open();
    EXPECT_EQ(Table.RecordCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(Databases, SessionCloseTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
