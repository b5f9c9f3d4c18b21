#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class Game;
class Mutex;
}

namespace Quorin::ClientCore
{
// What the binary protocol needs of the client's game manager, which sits above the network: the
// running game, the lock around its user table, and the user changes that peers report. Main thread.
class KXBINGameLink
{
public:
    // The first id a server hands out is one above this.
    static constexpr uint32 kFirstLastAssignedUserID = 5;

    virtual EngineCore::Game* GetGame() const = 0;
    virtual EngineCore::Mutex& GetUserLock() = 0;
    virtual uint32 GetGameIdentifier() const = 0;
    // Raises the last id this server handed out and answers it.
    virtual uint32 AssignUserID() = 0;
    virtual void AddRemoteUser(uint32 userID, uint32 sceneID) = 0;
    virtual void RemoveUser(uint32 userID) = 0;
    virtual void ChangeUserID(uint32 oldID, uint32 newID) = 0;

protected:
    ~KXBINGameLink() = default;
};
}
