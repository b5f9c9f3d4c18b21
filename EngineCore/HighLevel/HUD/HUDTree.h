#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/RefCounter.h"
#include "EngineCore/LowLevel/Foundation/String.h"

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
    // An input event bound to an AI model of a destination; the tree's input pass sends bound events
    // only. Nothing is checked or merged: a binding made twice sends twice.
    struct InputEventMapping
    {
        uint32 iEventType;
        uint32 iFilter;
        uint32 iDestination;
        String sAIModel;
    };
    void AddInputEventMapping(uint32 eventType, uint32 filter, uint32 destination, const String& aiModel)
    {
        aInputEventMappings.Add(InputEventMapping{eventType, filter, destination, aiModel});
    }
    const Array<InputEventMapping>& GetInputEventMappings() const { return aInputEventMappings; }
    void SetFocus(const void* component) { pFocus = component; }
    const void* GetFocus() const { return pFocus; }

private:
    ~HUDTree() override = default;

    GamePlayer* pOwner = nullptr;
    float aViewport[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const void* pFocus = nullptr;
    Array<InputEventMapping> aInputEventMappings;
};
}
