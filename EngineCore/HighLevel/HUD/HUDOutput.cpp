/*
 * Keeps a list of component pointers next to one render map. Components are added and removed by
 * pointer or index and never released here, whereas the map is taken and dropped through
 * HoldReference.
 */
#include "EngineCore/HighLevel/HUD/HUDOutput.h"

#include "EngineCore/LowLevel/Foundation/RefCounter.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"

namespace Quorin::EngineCore
{
HUDOutput::~HUDOutput() { SetRenderMap(nullptr); }

void HUDOutput::SetRenderMap(GFXRenderMap* map) { HoldReference(pRenderMap, map); }

uint32 HUDOutput::AddElement(HUDElement* component)
{
    if (aComponents.Find(component) != kNotFound)
        return 0;
    aComponents.Add(component);
    return 1;
}

void HUDOutput::RemoveElement(HUDElement* component)
{
    const uint32 index = aComponents.Find(component);
    if (index != kNotFound)
        aComponents.RemoveAt(index);
}

// An index at or past the count is ignored.
void HUDOutput::RemoveElementAt(uint32 index)
{
    if (index < aComponents.GetCount())
        aComponents.RemoveAt(index);
}
}
