#pragma once

#include "EngineCore/LowLevel/Foundation/Matrix44.h"

namespace Quorin::EngineCore
{
// One drawn instance of a repeated entity (a vegetation billboard or model): rows 0 to 2 its scaled
// axes, row 3 its position; the colour's low byte is its fade alpha.
struct GFXEntityAnchor
{
    Matrix44 oMatrix;
    uint32 iColor = 0;
};
}
