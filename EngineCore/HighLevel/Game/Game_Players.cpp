/*
 * Keeps the game's table of players, keyed by user ID, and what is derived from it. The local and
 * render lists hold pointers to the local players in that table, so they are rebuilt when a player
 * is created or a local one destroyed. Joins and departures are gathered in two pending tables
 * until the session event senders pass them to the local players' AI instances and clear them. An
 * ID change has to reach the table, the scene, the message manager and both pending tables.
 */
#include "EngineCore/HighLevel/Game/Game.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <algorithm>

namespace Quorin::EngineCore
{
GamePlayer* Game::GetPlayer(uint32 userID) const
{
    GamePlayer* const* user = oPlayers.Get(userID);
    return user ? *user : nullptr;
}

GamePlayer* Game::CreatePlayer(uint32 userID, uint32 mainObjectID, uint32 defaultCameraID)
{
    if (userID == kAnyUserID)
    {
        // The highest free ID not above the user count: one of those count + 1 IDs is free.
        userID = oPlayers.GetCount();
        // With IDs 0, 1 and 3 in use the search starts at 3, finds it taken and settles on 2.
        while (oPlayers.Contains(userID))
            --userID;
    }
    // An existing player is returned untouched, without a second set of objects or another enter
    // event. A key holding null falls through and is filled below.
    if (GamePlayer** existing = oPlayers.Get(userID))
        if (*existing)
            return *existing;
    if (!oPlayers.Contains(userID) && !oPlayers.AddEmpty(userID))
        return nullptr;
    GamePlayer* user = new (QUORIN_HERE) GamePlayer();
    if (!user)
    {
        // Takes the reserved key out again, so that a failed allocation leaves no null entry
        // behind.
        oPlayers.Remove(userID);
        return nullptr;
    }
    *oPlayers.Get(userID) = user;
    user->SetID(userID);
    user->SetGame(this);
    UpdatePlayerLists();

    // Only the main user gets the AI models, main object, camera and environment copied from the
    // game's templates; other players start without them.
    if (userID == iMainUserID)
    {
        if (AIController* controller = user->GetAIController())
            for (AIModel* model : aUserAIModels)
                controller->AddAIModel(model);
        if (pUserMainObjectModel)
            if (Object* object = CreateRuntimeObject(pUserMainObjectModel, mainObjectID))
                user->SetMainObject(object);
        if (pUserMainCameraModel)
            if (Object* object = CreateRuntimeObject(pUserMainCameraModel, defaultCameraID))
                user->SetDefaultCamera(object);
        CopyEnvironmentTemplate(user);
    }
    oEnteredSession.Add(userID, userID);
    Log::MessageF(LogCategory::kGame, "Created player %d", int(userID));
    return user;
}

void Game::DestroyPlayer(uint32 userID)
{
    GamePlayer** entry = oPlayers.Get(userID);
    if (!entry)
        return;
    GamePlayer* user = *entry;
    if (!user)
    {
        oPlayers.Remove(userID);
        return;
    }
    // Read now because the player may be gone after Release(), while the lists are updated only at
    // the end.
    const bool distant = !user->IsLocal();
    if (Object* object = user->GetMainObject())
        DestroyRuntimeObject(object->GetID(), false, true);
    if (Object* camera = user->GetDefaultCamera())
        DestroyRuntimeObject(camera->GetID(), false, true);
    // The callback runs before Release() and before the table entry goes, so it can still use the
    // player and look it up by ID.
    if (oUserDestroyed.pfnFunction)
        oUserDestroyed.pfnFunction(user, oUserDestroyed.pUserData);
    user->Release();
    // A player whose enter event is still pending just loses it: the AI never heard of the
    // arrival, so no leave event is queued either.
    if (!oEnteredSession.Remove(userID))
        oLeftSession.Add(userID, userID);
    Log::MessageF(LogCategory::kGame, "Destroyed player %d", int(userID));
    oPlayers.Remove(userID);
    // Must follow the removal from the table, since the rebuild would otherwise list the released
    // player again.
    if (!distant)
        UpdatePlayerLists();
}

void Game::DestroyAllPlayers()
{
    // DestroyPlayer() removes the entry it is given, null or not, so index 0 names the next one
    // each time and the loop ends.
    while (oPlayers.GetCount())
    {
        const uint32 userID = oPlayers.GetKeyAt(0);
        if (GamePlayer* user = oPlayers.GetAt(0))
            user->SetScene(nullptr);
        DestroyPlayer(userID);
    }
    aLocalPlayers.RemoveAll();
    aRenderPlayers.RemoveAll();
}

bool Game::ChangeUserID(uint32 oldID, uint32 newID)
{
    if (oldID == newID)
        return true;
    // An ID in use is refused before anything changes: the main user would otherwise name a user it is not.
    GamePlayer** entry = oPlayers.Get(oldID);
    if (oPlayers.Get(newID) || (entry && !*entry))
        return false;
    // Done even when no player has the old ID yet: a later CreatePlayer() with the new ID then
    // sets up the main user.
    if (oldID == iMainUserID)
        iMainUserID = newID;
    if (!entry)
        return true;
    GamePlayer* user = *entry;
    if (!oPlayers.Add(newID, user))
        return false;
    user->SetID(newID);
    oPlayers.Remove(oldID);
    if (pMessageManager)
        pMessageManager->ChangeUserID(oldID, newID);
    if (Scene* scene = user->GetScene())
    {
        // The scene knows its users by ID, so the old one is withdrawn and the new one entered.
        scene->RemoveUser(oldID);
        scene->AddUser(newID);
    }
    // Events not yet sent must carry the new ID, or scripts would be told of a user that no longer
    // exists under that number.
    for (IntegerHashTable<uint32, kMemoryTagNetwork>* table : {&oEnteredSession, &oLeftSession})
        if (table->Remove(oldID))
            table->Add(newID, newID);
    Log::MessageF(LogCategory::kGame, "Changed user ID from %d to %d", int(oldID), int(newID));

    const String handler("onUserIDChange");
    const float ids[2] = {float(oldID), float(newID)};
    for (GamePlayer* local : aLocalPlayers)
        local->QueueAIEventToAll(handler, ids, 2, false);
    return true;
}

// Orders by display index ascending, then render priority descending, then ID ascending. On
// display 0, priority 5 comes before priority 2, and both come before anything on display 1. The
// ID settles ties, which std::sort would leave in no fixed order.
int Game::ComparePlayers(const GamePlayer* a, const GamePlayer* b)
{
    if (a->GetDisplayIndex() != b->GetDisplayIndex())
        return a->GetDisplayIndex() < b->GetDisplayIndex() ? -1 : 1;
    if (a->GetRenderPriority() != b->GetRenderPriority())
        return a->GetRenderPriority() > b->GetRenderPriority() ? -1 : 1;
    if (a->GetID() != b->GetID())
        return a->GetID() < b->GetID() ? -1 : 1;
    return 0;
}

void Game::UpdatePlayerLists()
{
    aLocalPlayers.RemoveAll(false);
    aRenderPlayers.RemoveAll(false);
    for (uint32 i = 0; i < oPlayers.GetCount(); ++i)
    {
        GamePlayer* user = oPlayers.GetAt(i);
        if (!user || !user->IsLocal())
            continue;
        aLocalPlayers.Add(user);
        aRenderPlayers.Add(user);
    }
    std::sort(aRenderPlayers.begin(), aRenderPlayers.end(),
              [](const GamePlayer* a, const GamePlayer* b) { return ComparePlayers(a, b) < 0; });
}

// Counts local players only; a scene that just a remote player is in is reported as unused.
bool Game::IsSceneUsed(uint32 sceneID) const
{
    for (const GamePlayer* user : aLocalPlayers)
        if (user->GetSceneID() == sceneID)
            return true;
    return false;
}

// Sends one event per pending user to each AI instance of each local player, except that players
// are not told about themselves. The table is cleared afterwards even if nobody was there to
// receive the events, so none is sent twice.
void Game::SendSessionEvents(IntegerHashTable<uint32, kMemoryTagNetwork>& table, const char* handlerName)
{
    if (!table.GetCount())
        return;
    const String handler(handlerName);
    for (GamePlayer* user : aLocalPlayers)
        for (uint32 i = 0; user->GetAIController() && i < user->GetAIController()->GetInstanceCount(); ++i)
            for (uint32 k = 0; k < table.GetCount(); ++k)
            {
                const uint32 userID = table.GetKeyAt(k);
                const float id = float(userID);
                if (userID != user->GetID())
                    user->QueueAIEvent(i, handler, &id, 1, false);
            }
    table.RemoveAll();
}

void Game::SendUserEnterSessionEvents() { SendSessionEvents(oEnteredSession, "onUserEnterSession"); }

void Game::SendUserLeaveSessionEvents() { SendSessionEvents(oLeftSession, "onUserLeaveSession"); }
}
