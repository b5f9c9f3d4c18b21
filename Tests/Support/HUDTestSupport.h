#pragma once

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"

namespace Quorin::EngineCore::Testing
{
// A top-level component of `type` at (x, y) of size (w, h) in the tree.
inline HUDElement* MakeComponent(HUDTree& tree, uint8 type, float x, float y, float w, float h, const char* tag = nullptr)
{
    HUDElement* component = tree.CreateComponent(type, tag);
    component->oPosition = Vector2(x, y);
    component->SetSize(Vector2(w, h));
    return component;
}
}
