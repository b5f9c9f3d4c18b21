#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// What a material's baked lighting mode takes: vertex colours (1, 2, 4, 5), a lightmap that multiplies
// the colour (2, 5, 7) or one added to it (3, 6).
struct GFXBakedLighting
{
    [[nodiscard]] static constexpr bool BakesVertexColors(uint8 mode) { return mode == 1 || mode == 2 || mode == 4 || mode == 5; }
    [[nodiscard]] static constexpr bool ModulatesLightmap(uint8 mode) { return mode == 2 || mode == 5 || mode == 7; }
    static constexpr bool AddsLightmap(uint8 mode) { return mode == 3 || mode == 6; }
    [[nodiscard]] static constexpr bool UsesLightmap(uint8 mode) { return ModulatesLightmap(mode) || AddsLightmap(mode); }
};
}
