/*
 * Exercises a user's stored environment, a named set of variables with a title and a description,
 * through the user package's functions and, for the current user, the application package's.
 * FakeHost plays the callbacks the game calls to save, load and delete; a test installs it, picks
 * its answer, runs script calls and reads the outcome through State(). The result code, the
 * pending flag and the wait hook belong to FileUtils and are shared by all tests, so TearDown puts
 * them back. A pending operation ends only after the flag is cleared and a poll, or the wait in a
 * user's destruction, notices it.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Application.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"

#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/UserPackageFixture.h"

#include <gtest/gtest.h>

namespace Quorin::EngineCore
{
namespace
{
using namespace Testing;

// The host's environment callbacks as a test scripts them: each answers as told and may leave the
// storage layer busy, the way a platform with asynchronous storage does.
struct FakeHost
{
    // kDone and kPending both make the callback return true and differ only in the storage layer's
    // pending flag; kFail returns false with the flag down.
    enum class Answer
    {
        kDone,
        kFail,
        kPending
    };
    Answer eAnswer = Answer::kDone;
    // The storage layer's code for the operation, 0 for none.
    uint32 iCode = 0;
    // One entry for each call, in order: the operation, the environment's name and, for a
    // variable, its name, as in "save Slot v". Nothing empties the list, so a test that compares
    // it sees every call since the fixture was built.
    std::vector<std::string> aCalls;

    // The common body of all five callbacks. It sets the result code and the pending flag before
    // it returns, so that whoever called the callback finds both in place together with the
    // answer.
    bool Respond(const char* operation, const String& environment, const String* variable)
    {
        // The call is recorded before the answer is chosen, so a refused or pending operation
        // counts too. A null variable means the operation is on the whole environment.
        aCalls.push_back(std::string(operation) + " " + environment.GetBuffer() + (variable ? std::string(" ") + variable->GetBuffer() : ""));
        FileUtils::SetStorageOperationResult(iCode);
        // Written on each call, not only for kPending, so that a done or failed answer also takes
        // down a flag left up by an earlier one.
        FileUtils::SetStorageOperationPending(eAnswer == Answer::kPending);
        return eAnswer != Answer::kFail;
    }

    // The template argument is the index into kNames, so each instantiation is a plain function
    // that knows its own operation, 0 for save, 1 for load and 2 for delete. The host pointer is
    // the one given in Install. The player is ignored: aCalls does not tell which user an
    // operation was for.
    template <int Operation>
    static bool Whole(GamePlayer*, const String& environment, void* host)
    {
        static constexpr const char* kNames[] = {"save", "load", "delete"};
        return static_cast<FakeHost*>(host)->Respond(kNames[Operation], environment, nullptr);
    }
    // The same for a single variable. Only 0 and 1 are valid here, as kNames has no third entry.
    template <int Operation>
    static bool Variable(GamePlayer*, const String& environment, const String& variable, void* host)
    {
        static constexpr const char* kNames[] = {"save", "load"};
        return static_cast<FakeHost*>(host)->Respond(kNames[Operation], environment, &variable);
    }

    // Hands the game this object's raw address along with each callback. The host must therefore
    // stay where it is for as long as the game may call it, and a copy made after Install would
    // not receive the calls.
    void Install(Game* game)
    {
        game->SetSaveEnvironmentCallback(&Whole<0>, this)
            ->SetLoadEnvironmentCallback(&Whole<1>, this)
            ->SetDeleteEnvironmentCallback(&Whole<2>, this)
            ->SetSaveEnvironmentVariableCallback(&Variable<0>, this)
            ->SetLoadEnvironmentVariableCallback(&Variable<1>, this);
    }
};

// The environment functions of the user package, and of the application package for the current user.
class AIScriptAPI_UserEnvironmentTest : public UserPackageTest
{
protected:
    // The storage state outlives the game, so it is reset before the base class tears its own part
    // down. The order matters because destroying a user who is saving waits for the pending flag
    // to drop. The hook must go as well: one test's hook reaches a local variable through a static
    // pointer, and that variable is gone by now.
    void TearDown() override
    {
        FileUtils::SetStorageOperationPending(false);
        FileUtils::SetStorageOperationResult(0);
        FileUtils::SetStorageOperationWaitHook(nullptr);
        UserPackageTest::TearDown();
    }

    // The status and the three results of the local user's environment, through the Lua face.
    Lines State() { return RunLua("user.getEnvironmentStatus ( hLocal ), user.getEnvironmentSaveResult ( hLocal ), "
                                  "user.getEnvironmentLoadResult ( hLocal ), user.getEnvironmentDeleteResult ( hLocal )"); }

    // Without effect until a test calls Install; before that the game has no callbacks, which
    // several expectations of false rely on.
    FakeHost oHost;
};

TEST_F(AIScriptAPI_UserEnvironmentTest, TheEnvironmentOfLocalUsersOnly)
{
    // Each row is a function, its arguments as Lua text and as native values, and the results for
    // the local user, the remote user and a handle that names no user. The rows run in order and
    // build on each other: three variables are set, one is unset and the count goes 3, 2 and,
    // after the clear, 0. With the names b, n and s, index -4 is raised to 0 and gives b, 2.9 is
    // cut to 2 and gives s, and 3 is past the end. A load or delete renames the environment even
    // when it returns false.
    ExpectForEveryUser({
        {"getEnvironmentStatus", "", {}, {"0"}, {"1"}, {"1"}},
        {"getEnvironmentSaveResult", "", {}, {"0"}, {"0"}, {"0"}},
        {"getEnvironmentLoadResult", "", {}, {"0"}, {"0"}, {"0"}},
        {"getEnvironmentDeleteResult", "", {}, {"0"}, {"0"}, {"0"}},
        {"getEnvironmentName", "", {}, {"'Default'"}, {"''"}, {"''"}},
        {"setEnvironmentName", "'Slot'", {Text("Slot")}, {"true"}, {"false"}, {"false"}},
        {"getEnvironmentName", "", {}, {"'Slot'"}, {"''"}, {"''"}},
        {"setEnvironmentTitle", "'Title'", {Text("Title")}, {"true"}, {"false"}, {"false"}},
        {"getEnvironmentTitle", "", {}, {"'Title'"}, {"''"}, {"''"}},
        // The native face gives a number its "%g" text.
        {"setEnvironmentDescription", "2.5", {Number(2.5f)}, {"true"}, {"false"}, {"false"}},
        {"getEnvironmentDescription", "", {}, {"'2.5'"}, {"''"}, {"''"}},
        {"getEnvironmentVariableCount", "", {}, {"0"}, {"0"}, {"0"}},
        {"setEnvironmentVariable", "'s', 'text'", {Text("s"), Text("text")}, {"true"}, {"false"}, {"false"}},
        {"setEnvironmentVariable", "'n', 2.5", {Text("n"), Number(2.5f)}, {"true"}, {"false"}, {"false"}},
        {"setEnvironmentVariable", "'b', false", {Text("b"), Boolean(false)}, {"true"}, {"false"}, {"false"}},
        {"getEnvironmentVariableCount", "", {}, {"3"}, {"0"}, {"0"}},
        // Key order, not the order of creation.
        {"getEnvironmentVariableNameAt", "0", {Number(0.0f)}, {"'b'"}, {"''"}, {"''"}},
        {"getEnvironmentVariableNameAt", "-4", {Number(-4.0f)}, {"'b'"}, {"''"}, {"''"}},
        {"getEnvironmentVariableNameAt", "2.9", {Number(2.9f)}, {"'s'"}, {"''"}, {"''"}},
        {"getEnvironmentVariableNameAt", "3", {Number(3.0f)}, {"''"}, {"''"}, {"''"}},
        {"getEnvironmentVariable", "'s'", {Text("s")}, {"'text'"}, {"nil"}, {"nil"}},
        {"getEnvironmentVariable", "'n'", {Text("n")}, {"2.5"}, {"nil"}, {"nil"}},
        {"getEnvironmentVariable", "'b'", {Text("b")}, {"false"}, {"nil"}, {"nil"}},
        {"getEnvironmentVariable", "'x'", {Text("x")}, {"nil"}, {"nil"}, {"nil"}},
        {"getEnvironmentVariableStatus", "'s'", {Text("s")}, {"0"}, {"1"}, {"1"}},
        {"getEnvironmentVariableStatus", "'x'", {Text("x")}, {"1"}, {"1"}, {"1"}},
        {"unsetEnvironmentVariable", "'n'", {Text("n")}, {"true"}, {"false"}, {"false"}},
        {"unsetEnvironmentVariable", "'never there'", {Text("never there")}, {"true"}, {"false"}, {"false"}},
        {"getEnvironmentVariableCount", "", {}, {"2"}, {"0"}, {"0"}},
        // Without the host's callbacks nothing is stored or loaded, and the results stay.
        {"saveEnvironment", "", {}, {"false"}, {"false"}, {"false"}},
        {"saveEnvironmentVariable", "'s'", {Text("s")}, {"false"}, {"false"}, {"false"}},
        {"loadEnvironmentVariable", "'s'", {Text("s")}, {"false"}, {"false"}, {"false"}},
        {"loadEnvironment", "'Other'", {Text("Other")}, {"false"}, {"false"}, {"false"}},
        {"getEnvironmentName", "", {}, {"'Other'"}, {"''"}, {"''"}},
        {"deleteEnvironment", "'Gone'", {}, {"false"}, {"false"}, {"false"}},
        {"getEnvironmentName", "", {}, {"'Gone'"}, {"''"}, {"''"}},
        {"getEnvironmentSaveResult", "", {}, {"0"}, {"0"}, {"0"}},
        {"clearEnvironment", "", {}, {"true"}, {"false"}, {"false"}},
        {"getEnvironmentVariableCount", "", {}, {"0"}, {"0"}, {"0"}},
    });
    // The remote user's own environment was never touched.
    EXPECT_STREQ(pRemote->GetEnvironment().sName.GetBuffer(), "Default");
    // The title outlives the clearEnvironment row above, which empties the variables only.
    EXPECT_STREQ(pLocal->GetEnvironment().sTitle.GetBuffer(), "Title");
}

// Returning false does not mean that nothing happened: a new name is still created, without a
// value. Only a name that already exists is left as it was.
TEST_F(AIScriptAPI_UserEnvironmentTest, AValueOfAnotherTypeLeavesANilVariableAndAWarning)
{
    LogRecorder log;
    EXPECT_EQ(RunLua("user.setEnvironmentVariable ( hLocal, 'table', { } )"), Lines{"false"});
    EXPECT_EQ(RunNative("setEnvironmentVariable", {UserHandle(pLocal), Text("handle"), H(pSpare)}), Lines{"false"});
    EXPECT_EQ(RunLua("user.setEnvironmentVariable ( hLocal, 'nothing' )"), Lines{"false"});
    // One warning for each refused value: the table, the object handle and the missing argument,
    // whichever face the call came through.
    EXPECT_EQ(LogRecorder::CountBeginningWith("user.setEnvironmentVariable : invalid variable type."), 3u);
    // The count is 3 because 'table', 'handle' and 'nothing' were all created by the refused
    // calls.
    EXPECT_EQ(RunLua("user.getEnvironmentVariableCount ( hLocal ), user.getEnvironmentVariable ( hLocal, 'table' )"), (Lines{"3", "nil"}));
    // An existing variable keeps its value; a good value takes the type it brings.
    RunLua("user.setEnvironmentVariable ( hLocal, 'kept', 'text' )");
    // An object handle is refused like the table above, but this time the name already holds a
    // text.
    RunLua("user.setEnvironmentVariable ( hLocal, 'kept', hSpare )");
    EXPECT_EQ(RunLua("user.getEnvironmentVariable ( hLocal, 'kept' )"), Lines{"'text'"});
    RunNative("setEnvironmentVariable", {UserHandle(pLocal), Text("kept"), Number(4.0f)});
    // The stored type is read directly: the variable was a text and has become a number, so
    // setting replaces the type along with the value.
    EXPECT_EQ(pLocal->GetEnvironment().oVariables.Get("kept")->GetType(), AIVariable::kTypeNumber);
    EXPECT_EQ(RunLua("user.getEnvironmentVariable ( hLocal, 'kept' )"), Lines{"4"});
}

// The table keeps its names sorted by length, then by bytes.
TEST_F(AIScriptAPI_UserEnvironmentTest, APatternRemovesEveryNameItMatchesWhole)
{
    // The names are picked around 'Score*': four begin with Score, MyScore has it further in, and
    // score3 differs in case. The last two and Other must survive.
    for (const char* name : {"Score", "Score1", "Score2", "ScoreBoard", "MyScore", "score3", "Other"})
        pLocal->SetEnvironmentVariable(name, AIVariable());
    EXPECT_EQ(RunLua("user.unsetEnvironmentVariable ( hLocal, 'Score*' )"), Lines{"true"});
    // The survivors have 5, 6 and 7 characters, which gives Other, score3, MyScore. Sorting by
    // bytes alone would put MyScore first.
    EXPECT_EQ(RunLua("user.getEnvironmentVariableNameAt ( hLocal, 0 ), user.getEnvironmentVariableNameAt ( hLocal, 1 ), "
                     "user.getEnvironmentVariableNameAt ( hLocal, 2 ), user.getEnvironmentVariableCount ( hLocal )"),
              (Lines{"'Other'", "'score3'", "'MyScore'", "3"}));
    // A star also matches an empty run: MyScore ends in the e, so nothing is left there for the
    // second star. All three remaining names contain an e, so the table ends up empty.
    EXPECT_EQ(RunNative("unsetEnvironmentVariable", {UserHandle(pLocal), Text("*e*")}), Lines{"true"});
    EXPECT_EQ(RunLua("user.getEnvironmentVariableCount ( hLocal )"), Lines{"0"});
    pLocal->SetEnvironmentVariable("a", AIVariable());
    pLocal->SetEnvironmentVariable("b", AIVariable());
    // The pattern '*' matches every name, so if the call through the remote user reached the local
    // environment, its two variables would be gone.
    RunLua("user.unsetEnvironmentVariable ( hRemote, '*' )");
    EXPECT_EQ(pLocal->GetEnvironment().oVariables.GetCount(), 2u);
    RunLua("user.unsetEnvironmentVariable ( hLocal, '*' )");
    EXPECT_EQ(pLocal->GetEnvironment().oVariables.GetCount(), 0u);
}

// A script's name with a NUL inside would be cut at it, naming another variable or file.
TEST_F(AIScriptAPI_UserEnvironmentTest, NamesCutShortByANulAreRefused)
{
    // The host is installed and would answer with success, so a false result below can only come
    // from the check of the name.
    oHost.Install(pGame);
    // The doubled backslash leaves the escape for Lua to read, so the NUL byte arises inside the
    // Lua string and does not end the C++ literal.
    EXPECT_EQ(RunLua("user.setEnvironmentVariable ( hLocal, 'a\\0b', 1 )"), Lines{"false"});
    EXPECT_EQ(RunLua("user.setEnvironmentName ( hLocal, 'Save\\0../x' )"), Lines{"false"});
    EXPECT_EQ(RunLua("user.loadEnvironment ( hLocal, 'Save\\0../x' )"), Lines{"false"});
    EXPECT_EQ(RunLua("user.saveEnvironmentVariable ( hLocal, 'a\\0b' )"), Lines{"false"});
    EXPECT_EQ(pLocal->GetEnvironment().oVariables.GetCount(), 0u);
    // A load normally renames the environment even when it fails. The name is still the first one,
    // so the refusal comes before the renaming as well as before the host is asked.
    EXPECT_STREQ(pLocal->GetEnvironment().sName.GetBuffer(), "Default");
    EXPECT_TRUE(oHost.aCalls.empty());
}

// With kDone the pending flag is down when the callback returns, so the status is back at 0 and
// the result is final without any poll.
TEST_F(AIScriptAPI_UserEnvironmentTest, ADoneOperationIsOverWhenTheFunctionReturns)
{
    oHost.Install(pGame);
    EXPECT_EQ(RunLua("user.saveEnvironment ( hLocal, true )"), Lines{"true"});
    // The order is status, save, load, delete. The host left the code 0, and its true alone became
    // the result 1.
    EXPECT_EQ(State(), (Lines{"0", "1", "0", "0"}));
    EXPECT_EQ(RunNative("loadEnvironment", {UserHandle(pLocal), Text("Slot")}), Lines{"true"});
    // Each operation writes its own result only: the 1 of the earlier save stays beside the 1 of
    // the load.
    EXPECT_EQ(State(), (Lines{"0", "1", "1", "0"}));
    // A load or delete keeps a code the storage layer gave; a save that the host did is a success.
    oHost.iCode = 2;
    // The delete has made 'Old' the environment's name, so the save after it in the same call goes
    // to 'Old'.
    EXPECT_EQ(RunLua("user.deleteEnvironment ( hLocal, 'Old' ), user.saveEnvironment ( hLocal )"), (Lines{"true", "true"}));
    EXPECT_EQ(RunLua("user.loadEnvironment ( hLocal, 'Slot' )"), Lines{"true"});
    // With the code at 2, the load and the delete report 2 while the save reports 1.
    EXPECT_EQ(State(), (Lines{"0", "1", "2", "2"}));
    EXPECT_EQ(RunLua("user.saveEnvironmentVariable ( hLocal, 'v' ), user.loadEnvironmentVariable ( hLocal, 'w' )"), (Lines{"true", "true"}));
    // The name follows the last load or delete: Default, then Slot, then Old, then Slot again. The
    // two variable operations take that last name and add their own variable.
    EXPECT_EQ(oHost.aCalls, (Lines{"save Default", "load Slot", "delete Old", "save Old", "load Slot", "save Slot v", "load Slot w"}));
    // A remote user's environment is never handed to the host.
    RunLua("user.saveEnvironment ( hRemote )");
    // Still the seven calls listed above.
    EXPECT_EQ(oHost.aCalls.size(), 7u);
}

// When the host fails, the result is the storage layer's code if there is one and -1 if that code
// is 0.
TEST_F(AIScriptAPI_UserEnvironmentTest, AFailedOperationReportsTheStorageCodeOrAnError)
{
    oHost.Install(pGame);
    oHost.eAnswer = FakeHost::Answer::kFail;
    EXPECT_EQ(RunLua("user.saveEnvironment ( hLocal )"), Lines{"false"});
    EXPECT_EQ(State(), (Lines{"0", "-1", "0", "0"}));
    // The code is stored unsigned and comes back as a signed number, so uint32(-4) is read as -4.
    oHost.iCode = uint32(-4);
    EXPECT_EQ(RunNative("loadEnvironment", {UserHandle(pLocal), Text("Full")}), Lines{"false"});
    EXPECT_EQ(RunLua("user.deleteEnvironment ( hLocal, 'Full' )"), Lines{"false"});
    // The save's -1 dates from the first failure, and neither the load nor the delete overwrites
    // it.
    EXPECT_EQ(State(), (Lines{"0", "-1", "-4", "-4"}));
    // The name was changed before the host was asked and is not put back after the failure.
    EXPECT_EQ(RunLua("user.getEnvironmentName ( hLocal )"), Lines{"'Full'"});
    // The variable operations answer with the host alone: the status and results stay.
    EXPECT_EQ(RunLua("user.saveEnvironmentVariable ( hLocal, 'v' )"), Lines{"false"});
    // The storage code is still -4, so a variable save that recorded its result would turn the
    // second value from -1 into -4.
    EXPECT_EQ(State(), (Lines{"0", "-1", "-4", "-4"}));
}

// While an operation is pending the status names it, 3 for a save, 2 for a load and 4 for a
// delete, and its result keeps the old value. A poll that finds the flag down takes the code over
// and sets the status back to 0.
TEST_F(AIScriptAPI_UserEnvironmentTest, APendingOperationWaitsForThePollThatSeesItsEnd)
{
    oHost.Install(pGame);
    oHost.eAnswer = FakeHost::Answer::kPending;
    // True means that the operation was accepted, not that it has succeeded: its result is still 0
    // on the next line.
    EXPECT_EQ(RunLua("user.saveEnvironment ( hLocal )"), Lines{"true"});
    EXPECT_EQ(State(), (Lines{"3", "0", "0", "0"}));
    // One operation at a time, for any user: nothing starts, nothing is recorded.
    EXPECT_EQ(RunLua("user.loadEnvironment ( hLocal, 'Next' ), user.saveEnvironment ( hLocal )"), (Lines{"false", "false"}));
    EXPECT_EQ(State(), (Lines{"3", "0", "0", "0"}));
    // The two refused calls never reached the host; the single entry is the first save.
    EXPECT_EQ(oHost.aCalls.size(), 1u);
    // Still busy: the poll waits and changes nothing.
    uint32 waits = 0;
    // The hook captures nothing, so it reaches the local counter through this static pointer. The
    // initialiser of a static runs only once, so the address is assigned separately for the case
    // that the test is repeated in one process.
    static uint32* sWaits = nullptr;
    sWaits = &waits;
    FileUtils::SetStorageOperationWaitHook([] { ++*sWaits; });
    pLocal->UpdateStorageOperation();
    // A poll calls the hook once and returns, even though the operation is still pending. It does
    // not stay until the end, as destroying a user does.
    EXPECT_EQ(waits, 1u);
    EXPECT_EQ(State(), (Lines{"3", "0", "0", "0"}));
    // The storage layer ends it with its own success code; the game's frame polls.
    FileUtils::SetStorageOperationResult(1);
    // The code is set before the flag drops, because the first poll that sees the flag down takes
    // whatever code is there.
    FileUtils::SetStorageOperationPending(false);
    // No direct call to UpdateStorageOperation is needed here: a frame of the game does the
    // polling for its user.
    ASSERT_TRUE(pGame->Update());
    EXPECT_EQ(State(), (Lines{"0", "1", "0", "0"}));

    // A pending load that ends without a code failed.
    EXPECT_EQ(RunNative("loadEnvironment", {UserHandle(pLocal), Text("Slot")}), Lines{"true"});
    // The host still answers kPending, so the load is under way with status 2, while the save's
    // result 1 stays readable.
    EXPECT_EQ(State(), (Lines{"2", "1", "0", "0"}));
    EXPECT_EQ(RunLua("user.getEnvironmentStatus ( hLocal ) == user.kStatusLoading"), Lines{"true"});
    // The code 0 means different things here and in a finished call: with kDone it became the
    // result 1, but a load that was pending and ends with 0 gets -1.
    FileUtils::SetStorageOperationResult(0);
    FileUtils::SetStorageOperationPending(false);
    pLocal->UpdateStorageOperation();
    EXPECT_EQ(State(), (Lines{"0", "1", "-1", "0"}));
    // A delete waits in status 4, which has no constant.
    EXPECT_EQ(RunLua("user.deleteEnvironment ( hLocal, 'Old' )"), Lines{"true"});
    EXPECT_EQ(State(), (Lines{"4", "1", "-1", "0"}));
    FileUtils::SetStorageOperationResult(uint32(-7));
    FileUtils::SetStorageOperationPending(false);
    pLocal->UpdateStorageOperation();
    // A negative code is handed through as it is, and the results of the earlier save and load are
    // untouched.
    EXPECT_EQ(State(), (Lines{"0", "1", "-1", "-7"}));
}

// Destroying a user with a write under way must not return before the storage layer is done, so
// DestroyPlayer keeps calling the wait hook until the flag drops.
TEST_F(AIScriptAPI_UserEnvironmentTest, AUserDestroyedWhileSavingWaitsForTheHost)
{
    oHost.Install(pGame);
    oHost.eAnswer = FakeHost::Answer::kPending;
    // A user of the test's own, with ID 2 beside the fixture's local user 0 and remote user 1, so
    // that the fixture keeps both of its users.
    GamePlayer* other = pGame->CreatePlayer(2, Game::kNextRuntimeObjectID, Game::kNextRuntimeObjectID);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(other->SaveEnvironment());
    // Static so that the hook can use it without a capture, and set to 0 separately because the
    // initialiser does not run again when the test is repeated.
    static uint32 sWaits = 0;
    sWaits = 0;
    // The platform ends the write on the third wait.
    FileUtils::SetStorageOperationWaitHook([] {
        // The first two waits leave the flag up, so the count of 3 below shows that the wait is
        // repeated and stops as soon as the flag is down.
        if (++sWaits == 3)
            FileUtils::SetStorageOperationPending(false);
    });
    pGame->DestroyPlayer(2);
    EXPECT_EQ(sWaits, 3u);
    EXPECT_FALSE(FileUtils::IsStorageOperationPending());
}

TEST_F(AIScriptAPI_UserEnvironmentTest, TheCurrentUsersEnvironmentAnswersAlikeOnBothFaces)
{
    const ScriptAPIPackage& application = AIScriptAPI_Application::GetInstance();
    // Makes the application package callable from Lua beside the user package of the fixture.
    BindPackage(application);
    // Runs a call through Lua and then through the native callback, and expects the same results
    // from both. Every function therefore runs twice in a row, so a setter must give the same
    // state the second time, and the host sees each operation twice. An empty expected list means
    // that the function returns nothing.
    const auto expect = [&](const char* lua, const char* function, const std::vector<QelX::AIVariable>& arguments, const Lines& expected) {
        EXPECT_EQ(RunLua(lua), expected) << lua;
        EXPECT_EQ(Native(function, arguments, application), expected) << function;
    };
    expect("application.getCurrentUserEnvironmentName ( )", "getCurrentUserEnvironmentName", {}, {"'Default'"});
    expect("application.setCurrentUserEnvironmentName ( 'Slot' )", "setCurrentUserEnvironmentName", {Text("Slot")}, {});
    expect("application.getCurrentUserEnvironmentName ( )", "getCurrentUserEnvironmentName", {}, {"'Slot'"});
    expect("application.setCurrentUserEnvironmentTitle ( 'T' )", "setCurrentUserEnvironmentTitle", {Text("T")}, {});
    expect("application.setCurrentUserEnvironmentDescription ( 'D' )", "setCurrentUserEnvironmentDescription", {Text("D")}, {});
    expect("application.setCurrentUserEnvironmentVariable ( 'n', 3 )", "setCurrentUserEnvironmentVariable", {Text("n"), Number(3.0f)}, {});
    expect("application.setCurrentUserEnvironmentVariable ( 'a', 'x' )", "setCurrentUserEnvironmentVariable", {Text("a"), Text("x")}, {});
    expect("application.getCurrentUserEnvironmentVariableCount ( )", "getCurrentUserEnvironmentVariableCount", {}, {"2"});
    expect("application.getCurrentUserEnvironmentVariableNameAt ( 0 )", "getCurrentUserEnvironmentVariableNameAt", {Number(0.0f)}, {"'a'"});
    expect("application.getCurrentUserEnvironmentVariableNameAt ( 2 )", "getCurrentUserEnvironmentVariableNameAt", {Number(2.0f)}, {"''"});
    expect("application.getCurrentUserEnvironmentVariable ( 'n' )", "getCurrentUserEnvironmentVariable", {Text("n")}, {"3"});
    expect("application.getCurrentUserEnvironmentVariableStatus ( 'n' )", "getCurrentUserEnvironmentVariableStatus", {Text("n")}, {"0"});
    expect("application.getCurrentUserEnvironmentVariableStatus ( 'x' )", "getCurrentUserEnvironmentVariableStatus", {Text("x")}, {"1"});
    // No host is installed yet, so the save and the load below fail, yet the load still leaves 'L'
    // as the name.
    expect("application.saveCurrentUserEnvironment ( )", "saveCurrentUserEnvironment", {}, {"false"});
    expect("application.loadCurrentUserEnvironment ( 'L' )", "loadCurrentUserEnvironment", {Text("L")}, {"false"});
    expect("application.getCurrentUserEnvironmentName ( )", "getCurrentUserEnvironmentName", {}, {"'L'"});
    expect("application.setCurrentUserEnvironmentURL ( 'http://example.com/env' )", "setCurrentUserEnvironmentURL", {Text("http://example.com/env")}, {});
    expect("application.getCurrentUserEnvironmentURL ( )", "getCurrentUserEnvironmentURL", {}, {"'http://example.com/env'"});
    // The storage checks answer true even though no host callbacks are installed. The text built
    // for each call is a temporary that lives until expect returns, which is long enough for its
    // c_str().
    for (const char* check : {"checkCurrentUserEnvironmentLocalStorageDevice", "checkCurrentUserEnvironmentLocalStorageSpace",
                              "checkCurrentUserEnvironmentLocalStorageWriteAccess", "checkCurrentUserEnvironmentLocalStorageExistence",
                              "checkCurrentUserEnvironmentLocalStorageValidity"})
        expect((std::string("application.") + check + " ( )").c_str(), check, {}, {"true"});
    expect("application.closeCurrentUserEnvironmentLocalStorageDevice ( )", "closeCurrentUserEnvironmentLocalStorageDevice", {}, {});
    EXPECT_STREQ(pLocal->GetEnvironment().sTitle.GetBuffer(), "T");
    EXPECT_STREQ(pLocal->GetEnvironment().sDescription.GetBuffer(), "D");

    // A new name with nil: the variable counts, holding nil, with the package's own warning.
    LogRecorder log;
    expect("application.setCurrentUserEnvironmentVariable ( 'nil', nil )", "setCurrentUserEnvironmentVariable", {Text("nil"), QelX::AIVariable()}, {});
    // One warning from each face. The second call finds the variable already there and still
    // warns.
    EXPECT_EQ(LogRecorder::CountBeginningWith("application.setCurrentUserEnvironmentVariable : invalid variable type."), 2u);
    expect("application.getCurrentUserEnvironmentVariableCount ( )", "getCurrentUserEnvironmentVariableCount", {}, {"3"});

    // The host does the saves; the variable's own save and load report through its status.
    oHost.Install(pGame);
    expect("application.saveCurrentUserEnvironment ( )", "saveCurrentUserEnvironment", {}, {"true"});
    // Returns nothing, unlike the user package's function for the same operation, which returns
    // the host's answer.
    expect("application.saveCurrentUserEnvironmentVariable ( 'n' )", "saveCurrentUserEnvironmentVariable", {Text("n")}, {});
    expect("application.loadCurrentUserEnvironmentVariable ( 'n' )", "loadCurrentUserEnvironmentVariable", {Text("n")}, {});
    // Three operations, each run by both faces, under the name the failed load left behind.
    EXPECT_EQ(oHost.aCalls, (Lines{"save L", "save L", "save L n", "save L n", "load L n", "load L n"}));

    // A prefix pattern: the prefix itself and the names it begins, not a later match or another case.
    for (const char* name : {"Pre", "Pre1", "Pre2", "APre", "pre3"})
        pLocal->SetEnvironmentVariable(name, AIVariable());
    expect("application.unsetCurrentUserEnvironmentVariable ( 'Pre*' )", "unsetCurrentUserEnvironmentVariable", {Text("Pre*")}, {});
    // Of the eight variables, n, a, nil and the five just added, the pattern removes Pre, Pre1 and
    // Pre2. The native call then finds nothing left to match and changes nothing.
    EXPECT_EQ(pLocal->GetEnvironment().oVariables.GetCount(), 5u);
    RunLua("application.removeCurrentUserEnvironmentVariable ( 'APre' )");
    expect("application.clearCurrentUserEnvironment ( )", "clearCurrentUserEnvironment", {}, {});
    expect("application.getCurrentUserEnvironmentVariableCount ( )", "getCurrentUserEnvironmentVariableCount", {}, {"0"});

    // Without a game: the empty results.
    pKernel->SetCurrentGame(nullptr);
    // The current user is found through the kernel's current game, so without one each getter
    // falls back to the answer that the user package gives for a handle naming no user.
    expect("application.getCurrentUserEnvironmentName ( )", "getCurrentUserEnvironmentName", {}, {"''"});
    expect("application.getCurrentUserEnvironmentVariableStatus ( 'n' )", "getCurrentUserEnvironmentVariableStatus", {Text("n")}, {"1"});
    expect("application.getCurrentUserEnvironmentVariableCount ( )", "getCurrentUserEnvironmentVariableCount", {}, {"0"});
    expect("application.getCurrentUserEnvironmentVariable ( 'n' )", "getCurrentUserEnvironmentVariable", {Text("n")}, {"nil"});
    expect("application.saveCurrentUserEnvironment ( )", "saveCurrentUserEnvironment", {}, {"false"});
    expect("application.loadCurrentUserEnvironment ( 'L' )", "loadCurrentUserEnvironment", {Text("L")}, {"false"});
    expect("application.getCurrentUserEnvironmentURL ( )", "getCurrentUserEnvironmentURL", {}, {"''"});
    // This check stays true even without a game, while the save and the load turn false.
    expect("application.checkCurrentUserEnvironmentLocalStorageDevice ( )", "checkCurrentUserEnvironmentLocalStorageDevice", {}, {"true"});
}
}
}
