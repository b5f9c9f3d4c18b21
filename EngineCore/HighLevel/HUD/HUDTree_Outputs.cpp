/*
 * Manages the named offscreen outputs that draw HUD components into render maps. A parentless
 * component is listed either at the top level or in one output, and SetComponentOffscreenOutput
 * moves it between the two, creating outputs on demand and destroying one when its last component
 * leaves. The outputs in hOutputs are allocated and deleted here.
 */
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDOutput.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"

namespace Quorin::EngineCore
{
// Returns the output already registered under the name, or builds one around the render map of
// that name. The result is null if the map can't be obtained or the table refuses the entry.
HUDOutput* HUDTree::CreateOutput(const String& name)
{
    uint32 index = 0;
    if (hOutputs.SearchIndex(name, index) && hOutputs.GetAt(index))
        return hOutputs.GetAt(index);
    String full(Kernel::GetInstance()->GetResourcePathPrefix());
    full += name;
    ResourceFactory* factory = Resource::GetFactory();
    Resource* resource = factory ? factory->GetResource(GFXRenderMap::kResourceType, full, Resource::GetDefaultPackPath(), false) : nullptr;
    GFXRenderMap* map = GFXRenderMap::From(resource);
    HUDOutput* output = map ? QUORIN_NEW(HUDOutput, kMemoryTagHUD) : nullptr;
    if (output)
    {
        output->SetRenderMap(map);
        output->Enable(true);
        if (!hOutputs.Add(name, output))
        {
            Memory::Delete(output, kMemoryTagHUD);
            output = nullptr;
        }
    }
    // Runs on the failure paths too, and only after SetRenderMap has been given the map.
    if (resource)
        resource->Release();
    return output;
}

bool HUDTree::EnableOffscreenOutput(const String& name, bool enable)
{
    uint32 index = 0;
    if (!hOutputs.SearchIndex(name, index) || !hOutputs.GetAt(index))
        return false;
    hOutputs.GetAt(index)->Enable(enable);
    return true;
}

void HUDTree::DestroyOutputAt(uint32 index)
{
    if (index >= hOutputs.GetCount())
        return;
    if (HUDOutput* output = hOutputs.GetAt(index))
    {
        // Components outlive their output: each returns to the top level first. Slot 0 is read
        // before it is removed, and the list shrinks until it is empty.
        while (output->GetElements().GetCount())
        {
            AddTopLevelComponent(output->GetElements()[0]);
            output->RemoveElementAt(0);
        }
        Memory::Delete(output, kMemoryTagHUD);
    }
    hOutputs.RemoveAt(index);
}

bool HUDTree::SetComponentOffscreenOutput(HUDElement* component, const String& name)
{
    if (!IsComponentLive(component) || component->GetParent())
        return false;
    if (!name.IsEmpty())
    {
        // A component sits in one output at most: it leaves the one it was in.
        HUDOutput* output = CreateOutput(name);
        if (!output || output->GetElements().Find(component) != kNotFound)
            return false;
        SetComponentOffscreenOutput(component, String());
        output = CreateOutput(name);
        if (!output || !output->AddElement(component))
            return false;
        // Done only after AddElement succeeded, so a failed add leaves the component at the top
        // level, where the recursive call put it.
        RemoveTopLevelComponent(component);
        return true;
    }
    for (uint32 i = 0; i < hOutputs.GetCount(); ++i)
    {
        HUDOutput* output = hOutputs.GetAt(i);
        if (!output || output->GetElements().Find(component) == kNotFound)
            continue;
        AddTopLevelComponent(component);
        output->RemoveElement(component);
        if (!output->GetElements().GetCount())
            DestroyOutputAt(i);
        return true;
    }
    return false;
}
}
