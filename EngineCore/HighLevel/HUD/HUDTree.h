#pragma once

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/RefCounter.h"

namespace Quorin::EngineCore
{
class GamePlayer;

// One user's HUD: its components, actions and timers, drawn over the user's view. Components come
// with the HUD subsystem; the tree already keeps its owner, viewport and focus.
class HUDTree : public TaggedObject<kMemoryTagHUD>, public RefCounter
{
public:
    HUDTree() = default;

    void Release() override;

    GamePlayer* GetOwner() const { return pOwner; }
    void SetOwner(GamePlayer* owner) { pOwner = owner; }

    // x, y, width and height as fractions of the main render target.
    void SetViewport(const float viewport[4]);
    const float* GetViewport() const { return aViewport; }

    // Turns the frame's input into HUD actions and AI events.
    void UpdateFromInput(bool overlayMoviePlaying);
    void Update(float frameTime);
    // Destroys every component, action and timer.
    void Clear(bool);
    void SetFocus(const void* component) { pFocus = component; }
    const void* GetFocus() const { return pFocus; }

private:
    ~HUDTree() override = default;

    GamePlayer* pOwner = nullptr;
    float aViewport[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const void* pFocus = nullptr;
};
}
