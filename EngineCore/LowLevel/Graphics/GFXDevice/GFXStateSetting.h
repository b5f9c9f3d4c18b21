#pragma once

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"

#include <cstddef>

namespace Quorin::EngineCore
{
// One render-state word and its value: drawing sections list the states they open with as a table.
struct GFXStateSetting
{
    uint32 iWord;
    uint32 iValue;
};

template <std::size_t Count>
void ApplyStateSettings(GFXDeviceContext& context, const GFXStateSetting (&settings)[Count])
{
    for (const GFXStateSetting& setting : settings)
        context.SetState(setting.iWord, setting.iValue);
}
}
