/*
 * Carries a HUD component's appearance settings between the units scripts use and those the
 * component stores. Percentages become fractions and degrees become radians on the way in, and the
 * matching getters turn them back. Images are found by name through SetNamedResource and handed to
 * the component's own setter. Event handlers go into one action slot per event type, chosen by
 * number.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPIConventions.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_HUD_Functions.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_HUD_Resources.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Quorin::EngineCore::HUDPackage
{
// The cast does not clamp: -1 reaches SetOpacity as 4294967295.
void SetComponentOpacity(Component component, int32 opacity) { component->SetOpacity(uint32(opacity)); }

uint32 GetComponentOpacity(Component component) { return component->iOpacity; }

void SetComponentVisible(Component component, bool visible) { component->SetVisible(visible); }

void SetComponentActive(Component component, bool active) { component->SetActive(active); }

bool IsComponentVisible(Component component) { return component->HasFlags(HUDElement::kFlagVisible); }

bool IsComponentActive(Component component) { return component->HasFlags(HUDElement::kFlagActive); }

bool IsMissingResource(const Resource& resource)
{
    // The type test must come first, since the cast holds only for a texture. Resources of other
    // types never count as missing here.
    return resource.GetType() == GFXTexture::kResourceType && static_cast<const GFXTexture&>(resource).IsImageMissing();
}

// An empty name takes the texture away; a texture that cannot be found leaves the one in place.
template <void (HUDElement::*Set)(GFXTexture*)>
static bool SetTexture(HUDElement& component, ScriptText name)
{
    // Any outcome but kMissing counts as success.
    return SetNamedResource<GFXTexture>(name, [&](GFXTexture* texture) { (component.*Set)(texture); }) != NameLookup::kMissing;
}

bool SetComponentBackgroundImage(Component component, ScriptText name) { return SetTexture<&HUDElement::SetBackgroundImage>(*component.pTarget, name); }

String GetComponentBackgroundImageName(Component component)
{
    return component->GetBackgroundImage() ? component->GetBackgroundImage()->GetName() : String();
}

bool SetLabelIcon(Component component, ScriptText name) { return SetTexture<&HUDElement::SetLabelIcon>(*component.pTarget, name); }

// Percent kept as a fraction: 5 is stored as 0.05.
void SetListIconsHeight(Component component, float height) { component->fListIconsHeight = height * 0.01f; }

// Whole percent taken as unsigned, so that a negative radius is a large one.
void SetComponentShapeRoundRectangleCornerRadius(Component component, int32 radius)
{
    const float fraction = float(uint32(radius)) * 0.01f;
    // The cap turns 150 into 1.0, and -1, read as 4294967295, into 1.0 as well; 25 gives 0.25.
    component->fShapeRoundRectangleCornerRadius = fraction > 1.0f ? 1.0f : fraction;
}

// Reads back the capped value, so a radius set to 150 answers 100.
float GetComponentShapeRoundRectangleCornerRadius(Component component) { return component->fShapeRoundRectangleCornerRadius * 100.0f; }

void SetComponentShapeEllipseMinAngle(Component component, float degrees)
{
    // 90 degrees is stored as about 1.5708. Nothing is wrapped into one turn here, unlike in
    // SetComponentRotation.
    component->fShapeEllipseMinAngle = degrees * AIScriptAPIConventions::kDegreesToRadians;
}

float GetComponentShapeEllipseMinAngle(Component component) { return component->fShapeEllipseMinAngle * AIScriptAPIConventions::kRadiansToDegrees; }

void SetComponentShapeEllipseMaxAngle(Component component, float degrees)
{
    component->fShapeEllipseMaxAngle = degrees * AIScriptAPIConventions::kDegreesToRadians;
}

// The result type names 360, a full turn, as its default, where the minimum angle returns a plain
// float.
Float<360> GetComponentShapeEllipseMaxAngle(Component component) { return {component->fShapeEllipseMaxAngle * AIScriptAPIConventions::kRadiansToDegrees}; }

void SetComponentOpacityWaveModifier(Component component, int32 type, float base, float amplitude, float phase, float frequency)
{
    component->SetOpacityWaveModifier(uint32(type), base, amplitude, phase, frequency);
}

// UV offsets and scales are stored as given, with no percent conversion: 0.5 stays 0.5.
void SetComponentBackgroundImageUVOffset(Component component, float u, float v) { component->oBackgroundImageUVOffset = Vector2(u, v); }

std::tuple<Float<1>, Float<1>> GetComponentBackgroundImageUVOffset(Component component)
{
    return {{component->oBackgroundImageUVOffset.x}, {component->oBackgroundImageUVOffset.y}};
}

void SetComponentBackgroundImageUVScale(Component component, float u, float v) { component->oBackgroundImageUVScale = Vector2(u, v); }

std::tuple<Float<1>, Float<1>> GetComponentBackgroundImageUVScale(Component component)
{
    return {{component->oBackgroundImageUVScale.x}, {component->oBackgroundImageUVScale.y}};
}

void SetComponentBackgroundImageAddressingMode(Component component, int32 u, int32 v)
{
    // Only the low eight bits are kept: 256 is stored as 0 and -1 as 255.
    component->iBackgroundImageAddressingModeU = uint8(u);
    component->iBackgroundImageAddressingModeV = uint8(v);
}

std::tuple<Count<1>, Count<1>> GetComponentBackgroundImageAddressingMode(Component component)
{
    return {{component->iBackgroundImageAddressingModeU}, {component->iBackgroundImageAddressingModeV}};
}

Count<4> GetComponentBackgroundImageFilteringMode(Component component) { return {component->iBackgroundImageFilteringMode}; }

// The handler slots by event type: 1 to 4 the retired keys, then mouse enter and leave, focus gained and lost.
static HUDAction** HandlerSlot(HUDElement& component, uint32 type)
{
    // The order of this table is the numbering scripts pass in, so an entry cannot move without
    // changing what their numbers mean: type 5 reaches slots[4], mouse enter.
    HUDAction** const slots[] = {&component.pOnKeyUpAction,      &component.pOnKeyDownAction,    &component.pOnKeyRightAction,
                                 &component.pOnKeyLeftAction,    &component.pOnMouseEnterAction, &component.pOnMouseLeaveAction,
                                 &component.pOnGainFocusAction, &component.pOnLooseFocusAction};
    // The range test also refuses 0, so the subtraction never wraps.
    return type >= 1 && type <= 8 ? slots[type - 1] : nullptr;
}

void AddComponentEventHandler(Component component, uint32 type, OptionalAction action)
{
    // An unknown type is ignored. Each slot holds one action, so a second handler replaces the
    // first, and an action that names nothing empties the slot.
    if (HUDAction** slot = HandlerSlot(*component.pTarget, type))
        *slot = action.pTarget;
}

// The empty optional action clears the slot whichever action it holds.
void RemoveComponentEventHandler(Component component, uint32 type) { AddComponentEventHandler(component, type, {}); }
}
