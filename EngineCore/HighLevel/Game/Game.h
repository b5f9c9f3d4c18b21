#pragma once

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/RefCounter.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace Quorin::EngineCore
{
// One loaded game, shared by reference: `GameFactory` holds it in its list, the kernel while it is
// the current game.
class Game : public TaggedObject<kMemoryTagNone>, public RefCounter
{
public:
    Game() = default;

    void Release() override;

    const String& GetName() const { return sName; }
    void SetName(const String& name) { sName = name; }
    bool IsRunning() const { return bRunning; }
    bool IsPaused() const { return bPaused; }

    // The game's frame; false when a step of it failed.
    bool Update();
    // Every user is told that the application is about to quit ("onApplicationWillQuit").
    void ApplicationWillQuit();

protected:
    // Leaves the factory's list.
    ~Game() override;

private:
    String sName;
    bool bRunning = false;
    bool bPaused = false;
};
}
