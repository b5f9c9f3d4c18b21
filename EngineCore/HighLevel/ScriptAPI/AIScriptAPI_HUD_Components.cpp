/*
 * Gives scripts a HUD component's identity, its place in the component tree and its geometry.
 * Positions, sizes and rotations are converted between percent or degrees and the component's own
 * units in both directions. A new parent is checked through Encloses, so that the tree stays free
 * of loops, and must belong to the same tree. Tags come from the tree that owns the component,
 * action or timer.
 */
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPIConventions.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_HUD_Functions.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <cmath>

namespace Quorin::EngineCore::HUDPackage
{
// Identity, order and parent -------------------------------------------------------------------------------

ScriptOptional<uint32> GetComponentType(Component component) { return {component->GetType(), true}; }

// Every HUD's user is a game user.
NewUser GetComponentUser(Component component) { return {static_cast<GamePlayer*>(component->GetTree()->GetUser())}; }

// Compares the objects behind the handles, so two different handles to one component are equal,
// and so are two that name nothing.
bool IsComponentEqualTo(OptionalComponent component, OptionalComponent other) { return component.pTarget == other.pTarget; }

// Only the low eight bits are kept: 256 becomes 0 and -1 becomes 255.
void SetComponentZOrder(Component component, int32 order) { component->SetZOrder(uint8(order)); }

ScriptOptional<uint32> GetComponentZOrder(Component component) { return {component->iZOrder, true}; }

// Whether `component` is `container` or holds it at some depth: a parent taken from among its own
// children would close a loop that drawing and destruction walk forever.
bool Encloses(const HUDElement* component, const HUDElement* container)
{
    // The walk starts at the container itself, so a component cannot become its own parent either.
    // With A holding B and B holding C, Encloses(A, C) climbs C, B, A and gives true.
    for (const HUDElement* at = container; at; at = at->GetParent())
        if (at == component)
            return true;
    return false;
}

// A parent from another user's HUD is refused as well: each tree destroys its own components.
bool SetComponentContainer(Component component, OptionalComponent container)
{
    if (container.pTarget)
    {
        // The refusals all come before AddChild, so a refused call changes nothing.
        if (container.pTarget->GetType() != HUDElement::kTypeContainer || container.pTarget->GetTree() != component->GetTree() ||
            Encloses(component.pTarget, container.pTarget))
            return false;
        container.pTarget->AddChild(component.pTarget);
        return true;
    }
    // No container means taking the component out of its parent; false tells that it had none.
    if (!component->GetParent())
        return false;
    component->GetParent()->RemoveChild(component.pTarget);
    return true;
}

NewComponent GetComponentContainer(Component component) { return {component->GetParent()}; }

void SetComponentOrigin(Component component, uint32 origin) { component->iOrigin = uint8(origin); }

uint32 GetComponentOrigin(Component component) { return component->iOrigin; }

bool SetComponentOffscreenOutput(Component component, ScriptText renderMap)
{
    // Only a component without a parent can be sent to a render map.
    if (component->GetParent())
        return false;
    String name;
    if (renderMap.iLength)
    {
        // A name that is given is completed with the model of the running AI, or with a null model
        // when none runs; an empty name is passed on empty.
        const AIInstance* running = AIInstance::GetRunningInstance();
        name = AIScriptAPIBuildFullResourceName(renderMap.ToString(), running ? running->GetModel() : nullptr);
    }
    return component->GetTree()->SetComponentOffscreenOutput(component.pTarget, name);
}

uint32 GetContainerChildCount(Component component) { return component->GetChildren().GetCount(); }

NewComponent GetContainerChildAt(Component component, uint32 index)
{
    return {index < component->GetChildren().GetCount() ? component->GetChildren()[index] : nullptr};
}

void SetContainerClipChildren(Component component, bool clip) { component->SetContainerClipChildren(clip); }

bool GetContainerClipChildren(Component component) { return (component->iKindFlags & HUDElement::kKindFlagContainerClip) != 0; }

// A null pointer becomes a result that is not set, which keeps "no tag" apart from an empty one.
static ScriptOptional<String> TagResult(const String* tag) { return tag ? ScriptOptional<String>{*tag, true} : ScriptOptional<String>{}; }

ScriptOptional<String> GetComponentTag(Component component) { return TagResult(component->GetTree()->GetComponentTag(component.pTarget)); }

ScriptOptional<String> GetActionTag(Action action) { return TagResult(action->GetTree()->GetActionTag(action.pTarget)); }

ScriptOptional<String> GetTimerTag(Timer timer) { return TagResult(timer->pTree->GetTimerTag(timer.pTarget)); }

// Geometry ---------------------------------------------------------------------------------------------------

void SetComponentPosition(Component component, float x, float y) { component->oPosition = Vector2(FromPercent(x), FromPercent(y)); }

std::tuple<Float<50>, Float<50>> GetComponentPosition(Component component)
{
    return {{ToPercent(component->oPosition.x)}, {ToPercent(component->oPosition.y)}};
}

// A size is a length, so it lacks the shift by -1 that a position has: 100 percent is stored as 2,
// the full span of -1..1.
void SetComponentSize(Component component, float x, float y) { component->SetSize(Vector2(x * 0.02f, y * 0.02f)); }

std::tuple<float, float> GetComponentSize(Component component) { return {component->oSize.x * 50.0f, component->oSize.y * 50.0f}; }

void SetComponentRotation(Component component, float degrees)
{
    constexpr float kTurn = 6.2831855f;
    const float radians = degrees * AIScriptAPIConventions::kDegreesToRadians;
    // fmod keeps the sign: 450 degrees is kept as 90 and -450 as -90. Smaller angles are stored
    // unwrapped.
    component->fRotation = std::fabs(radians) >= kTurn ? std::fmod(radians, kTurn) : radians;
}

float GetComponentRotation(Component component) { return component->fRotation * AIScriptAPIConventions::kRadiansToDegrees; }

ScreenPoint GetScreenSpacePoint(const HUDElement& component, float x, float y)
{
    const Vector2 point = component.ComputeScreenSpacePoint(Vector2(x, y), component.GetTree()->GetInverseAspectRatio());
    // The same mapping as ToPercent: -1 gives 0 and 1 gives 100, and a point off the viewport
    // falls outside that range.
    return {{(point.x + 1.0f) * 50.0f, true}, {(point.y + 1.0f) * 50.0f, true}};
}
}
