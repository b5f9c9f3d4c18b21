#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"

namespace Quorin::EngineCore
{
class GFXRenderMap;
class HUDElement;

// A render map that top-level components of a HUD are drawn into instead of the screen. It holds its
// map; its components stay the tree's, each listed at most once.
class HUDOutput
{
public:
    static constexpr uint32 kFlagEnabled = 0x1;

    HUDOutput() = default;
    ~HUDOutput();
    HUDOutput(const HUDOutput&) = delete;
    HUDOutput& operator=(const HUDOutput&) = delete;

    void SetRenderMap(GFXRenderMap* map);
    [[nodiscard]] GFXRenderMap* GetRenderMap() const { return pRenderMap; }
    // 0 when the component was listed already, 1 when it was added.
    uint32 AddElement(HUDElement* component);
    void RemoveElement(HUDElement* component);
    void RemoveElementAt(uint32 index);
    [[nodiscard]] const Array<HUDElement*, kMemoryTagHUD>& GetElements() const { return aComponents; }
    [[nodiscard]] bool IsEnabled() const { return (iOutputFlags & kFlagEnabled) != 0; }
    void Enable(bool enable) { iOutputFlags = enable ? iOutputFlags | kFlagEnabled : iOutputFlags & ~kFlagEnabled; }

private:
    uint32 iOutputFlags = 0;
    GFXRenderMap* pRenderMap = nullptr;
    Array<HUDElement*, kMemoryTagHUD> aComponents;
};
}
