// The session list, the default session, activation and automatic names.
#include "db/components/database/session_component.h"

#include <gtest/gtest.h>

#include <memory>

#include "db/components/database/database_component.h"
#include "db/components/local/local_engine.h"
#include "db/foundation/testing/error_code_of_test_util.h"
#include "platform/dataset/database_error.h"

namespace {

// Exercises the process-wide session layer through its public calls. SetUp starts the layer and
// TearDown stops it, so a test begins with a new default session and no other. Sessions join the
// shared list as they are constructed; those given an owner are freed with it when the test body
// ends, before TearDown runs. Refusals are checked by native error number or, through ErrorOf, by
// full message text.
class SessionComponentTest : public ::testing::Test {
protected:
    void SetUp() override { StartSessionLayer(); }
    void TearDown() override { StopSessionLayer(); }

    // Only an EDatabaseError is turned into text. An empty result means that nothing was thrown;
    // an exception of another type passes through and fails the test.
    static std::string ErrorOf(const std::function<void()>& Action) {
        try {
            Action();
        } catch (const EDatabaseError& Error) {
            return Error.what();
        }
        return "";
    }
};

TEST_F(SessionComponentTest, TheFirstSessionIsTheDefaultOneAndFoundByAnyCase) {
    TVDBSession* Default = DefaultSession();
    ASSERT_NE(Default, nullptr);
    EXPECT_TRUE(Default->GetIsDefault());
    EXPECT_EQ(Default->GetSessionName(), "Default");
    // An empty name stands for the default session in a lookup.
    EXPECT_EQ(Sessions().FindSession(""), Default);
    EXPECT_EQ(Sessions().GetSession("DEFAULT"), Default);
    TComponent Form;
    auto* Other = new TVDBSession(&Form);
    EXPECT_FALSE(Other->GetIsDefault());
    EXPECT_EQ(Sessions().Count(), 2);
    // GetSession raises for an unknown name, where FindSession answers with nullptr.
    EXPECT_EQ(NativeErrorOf([] { Sessions().GetSession("Nowhere"); }), 20002);
}

TEST_F(SessionComponentTest, ActivationNeedsANameAndStartsTheDefaultSession) {
    TVDBSession Session;
    Session.SetName("Session1");
    int Startups = 0;
    // Attached before the refused activation, so the count checked below covers that attempt as
    // well as both locks.
    Session.OnStartup = [&](TVDBSession&) { ++Startups; };
    EXPECT_EQ(ErrorOf([&] { Session.SetActive(true); }), "Session1: Session name missing");
    Session.SetSessionName("Reports");
    // LockSession activates the session itself; no successful SetActive comes before it. The
    // second call shows that the thread holding the lock may take it again, and each call needs
    // its own UnlockSession.
    Session.LockSession();
    Session.LockSession();
    EXPECT_TRUE(Session.GetActive());
    EXPECT_TRUE(DefaultSession()->GetActive());
    EXPECT_EQ(GetCurrentHandle(), Session.GetHandle());
    EXPECT_NE(Session.GetHandle(), GetEngineHandle());
    EXPECT_EQ(Startups, 2);
    Session.UnlockSession();
    Session.UnlockSession();
    // The lock is free again: another thread could take it now.
    ASSERT_TRUE(SessionLock().try_lock());
    SessionLock().unlock();

    EXPECT_EQ(ErrorOf([&] { Session.SetSessionName("Other"); }),
              "Session1: Cannot perform this operation on an active session");
    // An active session refuses every new name, so it has to be closed before the duplicate check
    // below can be reached. Closing it also makes the default session's handle the current one
    // again.
    Session.SetActive(false);
    EXPECT_EQ(GetCurrentHandle(), DefaultSession()->GetHandle());
    // Differs from "Default" in case only, which is enough to count as a duplicate.
    EXPECT_EQ(ErrorOf([&] { Session.SetSessionName("default"); }),
              "Session1: Duplicate session name 'default'");
}

TEST_F(SessionComponentTest, TheEngineHandleExistsOnlyWhileTheDefaultSessionIsActive) {
    // SetUp starts the layer but does not activate the default session, so there is no engine
    // handle yet.
    EXPECT_EQ(NativeErrorOf([] { GetEngineHandle(); }), 20007);
    DefaultSession()->SetActive(true);
    EXPECT_EQ(DefaultSession()->GetHandle(), GetEngineHandle());
    DefaultSession()->SetActive(false);
    EXPECT_EQ(NativeErrorOf([] { GetEngineHandle(); }), 20007);
}

TEST_F(SessionComponentTest, AFailedActivationInsideLockSessionLeavesTheLockFree) {
    TVDBSession Session;
    // The session has no name, so its activation fails. The caller gets an exception and would not
    // call UnlockSession, so LockSession has to give the lock back itself.
    EXPECT_THROW(Session.LockSession(), EDatabaseError);
    ASSERT_TRUE(SessionLock().try_lock());
    SessionLock().unlock();
    Session.SetSessionName("Named");
    Session.LockSession();
    Session.UnlockSession();
}

TEST_F(SessionComponentTest, AutomaticNamesTakeTheFirstFreeNumber) {
    // Three owners, because one owner may not hold a second session beside one with automatic
    // names.
    TComponent Form1;
    TComponent Form2;
    TComponent Form3;
    auto* First = new TVDBSession(&Form1);
    First->SetName("Session1");
    First->SetAutoSessionName(true);
    EXPECT_EQ(First->GetSessionName(), "Session1_1");
    auto* Second = new TVDBSession(&Form2);
    Second->SetName("Session1");
    Second->SetAutoSessionName(true);
    EXPECT_EQ(Second->GetSessionName(), "Session1_2");
    EXPECT_EQ(ErrorOf([&] { First->SetSessionName("Manual"); }),
              "Session1: Cannot modify SessionName while AutoSessionName is enabled");

    // Gives number 1 back while Second still holds 2, so Third below becomes "Later_1" and not
    // "Later_3".
    First->SetAutoSessionName(false);
    EXPECT_EQ(First->GetAutoSessionNumber(), 0);
    auto* Third = new TVDBSession(&Form3);
    Third->SetName("Later");
    Third->SetAutoSessionName(true);
    EXPECT_EQ(Third->GetSessionName(), "Later_1");
    // A rename follows the component's name.
    Third->SetName("Renamed");
    EXPECT_EQ(Third->GetSessionName(), "Renamed_1");
}

TEST_F(SessionComponentTest, OneOwnerHoldsAtMostOneSessionWithAutomaticNames) {
    TComponent Form;
    auto* First = new TVDBSession(&Form);
    First->SetName("Session1");
    auto* Second = new TVDBSession(&Form);
    Second->SetName("Session2");
    EXPECT_EQ(ErrorOf([&] { First->SetAutoSessionName(true); }),
              "Session1: Cannot enable AutoSessionName property with more than one session on a "
              "form or data-module");
    // Deleting the session also takes it off its owner, which leaves First alone on the form.
    delete Second;
    First->SetAutoSessionName(true);
    // The constructor throws after the owner is known, so the half-made session must leave both
    // lists: the form keeps one component, and the session list holds the default session and
    // First.
    EXPECT_THROW(new TVDBSession(&Form), EDatabaseError);
    EXPECT_EQ(Form.Components().size(), 1u);
    EXPECT_EQ(Sessions().Count(), 2);
}

TEST_F(SessionComponentTest, ShutdownFreesEverySessionAndAStartMakesANewDefault) {
    // Has no owner and is not deleted here: StopSessionLayer frees it although it is active. The
    // pointer is dead after that, so the test looks it up by name.
    TVDBSession* Loose = new TVDBSession;
    Loose->SetSessionName("Loose");
    Loose->SetActive(true);
    StopSessionLayer();
    StartSessionLayer();
    EXPECT_EQ(Sessions().Count(), 1);
    EXPECT_EQ(Sessions().FindSession("Loose"), nullptr);
    EXPECT_EQ(DefaultSession()->GetSessionName(), "Default");
}

// A program holds the layer in a scope: at its end the sessions and the
// process-wide memory and temporary databases are freed, not left to exit.
TEST_F(SessionComponentTest, TheProgramsScopeFreesTheLayerAndItsDatabasesAtItsEnd) {
    // The scope is to start the layer itself, so the one from SetUp is stopped first. TearDown
    // later stops a layer that is already down.
    StopSessionLayer();
    const auto Listed = [] { return CountListedDatabaseData([](TVDBDatabaseData&) { return true; }); };
    {
        TVDBSessionLayerScope Program;
        EXPECT_TRUE(LocalEngineStarted());
        EXPECT_EQ(Listed(), 2);
        // Declared after Program and so destroyed before it, while the session it belongs to still
        // exists.
        auto Database = std::make_unique<TVDBDatabase>();
        Database->SetDatabaseName("MEMORY");
        EXPECT_EQ(Database->GetSession(), DefaultSession());
    }
    EXPECT_FALSE(LocalEngineStarted());
    EXPECT_EQ(Listed(), 0);
}

}  // namespace
