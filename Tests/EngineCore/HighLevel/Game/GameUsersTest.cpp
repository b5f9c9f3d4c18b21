/*
 * Checks how a game creates, renumbers and destroys its users, and what the users' AI hears of it.
 * Several tests use a game whose main user has an AI with handlers for session events. Such events
 * wait until Update delivers them, and TakeHeard then returns them as user ID, handler and
 * arguments. It also empties the record, so calling it before a step clears away what was heard
 * earlier.
 */
#include "Tests/Support/GameTestSupport.h"

#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"

namespace Quorin::EngineCore
{
namespace
{
using Testing::GameTest;
using Testing::Lines;
using Testing::LogLine;
using Testing::LogRecorder;

// onPing is not a session event; it serves as an ordinary message sent by a test.
const std::vector<std::string> kSessionHandlers = {"onUserEnterSession", "onUserLeaveSession", "onUserIDChange", "onPing"};

class GameUsersTest : public GameTest
{
protected:
    GamePlayer* Create(Game* game, uint32 userID)
    {
        // The IDs for the user's objects are left to the game's counter.
        GamePlayer* user = game->CreatePlayer(userID, Game::kNextRuntimeObjectID, Game::kNextRuntimeObjectID);
        EXPECT_NE(user, nullptr);
        return user;
    }

    // A started game past its first frame; its main user's AI hears the session events.
    Game* NewSessionGame()
    {
        Game* game = NewGameWithUserAI(kSessionHandlers);
        EXPECT_TRUE(game->Start());
        // Uses up the first frame, which sends no session events, so that a test sees them from
        // its own first Update.
        EXPECT_TRUE(game->Update());
        return game;
    }
};

TEST_F(GameUsersTest, AnyUserIDIsTheHighestFreeOneNotAboveTheUserCount)
{
    struct Case
    {
        std::vector<uint32> aExisting;
        uint32 iExpected;
    };
    // The search starts at the number of users and goes down. For {0, 2} it starts at 2, which is
    // taken, and gives 1. For {5} it starts at 1, which is free. For {0, 1, 2, 7} it gives 4 and
    // passes over the free 3.
    const Case cases[] = {{{}, 0}, {{0, 2}, 1}, {{0, 1}, 2}, {{5}, 1}, {{1}, 0}, {{0, 1, 2, 7}, 4}};
    for (const Case& c : cases)
    {
        Game* game = NewGame("Users");
        for (uint32 id : c.aExisting)
            Create(game, id);
        EXPECT_EQ(Create(game, Game::kAnyUserID)->GetID(), c.iExpected);
        game->Stop();
    }
}

TEST_F(GameUsersTest, AnExistingIDGivesItsUserSilently)
{
    Game* game = NewGame();
    GamePlayer* user = Create(game, 3);
    LogRecorder log;
    EXPECT_EQ(Create(game, 3), user);
    EXPECT_TRUE(LogRecorder::Lines().empty());
    EXPECT_EQ(game->GetPlayerCount(), 1u);
}

TEST_F(GameUsersTest, CreatingAndDestroyingUsersIsLoggedAndCalledBack)
{
    Game* game = NewGame();
    // Static so that the callback, which captures nothing, can reach it. It is cleared because it
    // would keep its content if the test ran again in the same process.
    static std::vector<std::string> destroyed;
    destroyed.clear();
    game->SetUserDestroyedCallback(
        [](GamePlayer* user, void* data) {
            // A count above zero shows that the user still exists while the callback runs; data is
            // the string given at registration.
            destroyed.push_back(std::to_string(user->GetID()) + (user->GetReferenceCount() ? " alive" : " gone") +
                                static_cast<const char*>(data));
        },
        const_cast<char*>(" here"));
    LogRecorder log;
    Create(game, 1);
    game->DestroyPlayer(1);
    // User 1 is already gone, so this call neither logs nor calls back.
    game->DestroyPlayer(1);
    const std::vector<LogLine> expected = {{'M', 6, "Created player 1"}, {'M', 6, "Destroyed player 1"}};
    EXPECT_EQ(LogRecorder::Lines(), expected);
    EXPECT_EQ(destroyed, std::vector<std::string>{"1 alive here"});
    EXPECT_EQ(game->GetPlayer(1), nullptr);
    EXPECT_TRUE(game->GetLocalPlayers().GetCount() == 0 && game->GetRenderPlayers().GetCount() == 0);
}

TEST_F(GameUsersTest, DestroyingAUserDestroysItsMainObjectAndCamera)
{
    Game* game = NewGame();
    game->SetUserMainObjectModel(NewModel("Avatar"));
    game->SetUserMainCameraModel(NewModel("Eye", Object::kTypeCamera));
    ASSERT_TRUE(game->Start());
    Scene* scene = NewScene("Level");
    game->GetPlayer(0)->SetScene(scene);
    // The main object and the camera are both runtime objects, and both entered the scene with
    // their user.
    EXPECT_EQ(game->GetRuntimeObjectCount(), 2u);
    EXPECT_EQ(scene->GetObjectCount(), 2u);
    game->DestroyPlayer(0);
    EXPECT_EQ(game->GetRuntimeObjectCount(), 0u);
    EXPECT_EQ(scene->GetObjectCount(), 0u);
    EXPECT_EQ(LiveObjectCount(), 0u);
}

TEST_F(GameUsersTest, SessionEventsAnnounceUsersToTheOthersFromTheSecondFrame)
{
    Game* game = NewGameWithUserAI(kSessionHandlers);
    ASSERT_TRUE(game->Start());
    GamePlayer* guest = Create(game, 1);
    // With the main user's AI model on the guest too, both sides of an announcement can be heard.
    guest->GetAIController()->AddAIModel(aAIModels[0]);
    // The first frame sends no session events.
    ASSERT_TRUE(game->Update());
    EXPECT_TRUE(TakeHeard().empty());
    ASSERT_TRUE(game->Update());
    // Each user hears of the other, not of itself, and the next frame repeats nothing.
    EXPECT_EQ(TakeHeard(), (Lines{"0:onUserEnterSession(1)", "1:onUserEnterSession(0)"}));
    ASSERT_TRUE(game->Update());
    EXPECT_TRUE(TakeHeard().empty());

    game->DestroyPlayer(1);
    ASSERT_TRUE(game->Update());
    EXPECT_EQ(TakeHeard(), Lines{"0:onUserLeaveSession(1)"});
}

TEST_F(GameUsersTest, AUserGoneWithinTheFrameItCameIsNeverAnnounced)
{
    Game* game = NewSessionGame();
    TakeHeard();
    // User 1 comes and goes before a frame runs, so only user 2 is announced. User 2 is given no
    // AI model here, which leaves user 0 as the only listener.
    Create(game, 1);
    game->DestroyPlayer(1);
    Create(game, 2);
    ASSERT_TRUE(game->Update());
    EXPECT_EQ(TakeHeard(), Lines{"0:onUserEnterSession(2)"});
}

TEST_F(GameUsersTest, ChangingAUserIDMovesItsTablesQueuedMessagesAndScene)
{
    Game* game = NewSessionGame();
    Scene* scene = NewScene("Level");
    GamePlayer* guest = Create(game, 1);
    guest->GetAIController()->AddAIModel(aAIModels[0]);
    guest->SetScene(scene);
    TakeHeard();
    // A message queued for the old ID follows the user.
    MessageManager* messages = game->GetMessageManager();
    messages->PushMessageArgumentString("onPing");
    // Addressed to user 1, but delivered after the change as 5:onPing().
    ASSERT_TRUE(messages->SendAIMessage(1, "UserAI", MessageManager::kKindUserEvent));

    LogRecorder log;
    EXPECT_TRUE(game->ChangeUserID(1, 5));
    EXPECT_EQ(LogRecorder::CountBeginningWith("Changed user ID from 1 to 5"), 1u);
    EXPECT_EQ(game->GetPlayer(5), guest);
    EXPECT_EQ(game->GetPlayer(1), nullptr);
    EXPECT_EQ(guest->GetID(), 5u);
    // The scene knows its users by ID, so its entry has to change along with the game's table.
    EXPECT_FALSE(scene->HasUser(1));
    EXPECT_TRUE(scene->HasUser(5));
    // Queued messages go first; the main user, made before the first frame, is announced now too.
    ASSERT_TRUE(game->Update());
    // Both users hear of the change, the renumbered one included, with the old and the new ID. The
    // guest has not been announced before, so it enters the session as 5 and not as 1.
    EXPECT_EQ(TakeHeard(), (Lines{"5:onPing()", "0:onUserIDChange(1,5)", "5:onUserIDChange(1,5)", "0:onUserEnterSession(5)",
                                  "5:onUserEnterSession(0)"}));
}

TEST_F(GameUsersTest, ChangeUserIDEdgeCases)
{
    Game* game = NewGame();
    Create(game, 3);
    Create(game, 4);
    LogRecorder log;
    // Changing an ID to itself succeeds, moving onto a used ID is refused, and an ID that no user
    // has is accepted. None of the three logs anything.
    EXPECT_TRUE(game->ChangeUserID(3, 3));
    EXPECT_FALSE(game->ChangeUserID(3, 4));
    EXPECT_TRUE(game->ChangeUserID(8, 9));
    EXPECT_TRUE(LogRecorder::Lines().empty());
    EXPECT_NE(game->GetPlayer(3), nullptr);

    // The main user ID follows even a user that does not exist yet, but never onto a user's ID in use.
    EXPECT_EQ(game->GetMainUserID(), 0u);
    // No user 0 exists in this game, yet the main user ID may not move from 0 to 4, which a user
    // holds. 7 is free, so the ID moves there.
    EXPECT_FALSE(game->ChangeUserID(0, 4));
    EXPECT_EQ(game->GetMainUserID(), 0u);
    EXPECT_TRUE(game->ChangeUserID(0, 7));
    EXPECT_EQ(game->GetMainUserID(), 7u);
}
}
}
