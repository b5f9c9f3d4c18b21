#pragma once

#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Graphics/Curve3.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderable.h"

namespace Quorin::EngineCore
{
// The drawable form of a curve that shapes carry: a `Curve3` with a start and an end colour (packed
// R << 24 | G << 16 | B << 8 | A), which the device draws as a coloured line along the curve.
class GFXCurve : public GFXRenderable, public Curve3, public TaggedObject<kMemoryTagMeshes>
{
public:
    [[nodiscard]] uint32 GetStartColor() const { return iStartColor; }
    [[nodiscard]] uint32 GetEndColor() const { return iEndColor; }
    void SetStartColor(uint32 color) { iStartColor = color; }
    void SetEndColor(uint32 color) { iEndColor = color; }

private:
    uint32 iStartColor = 0xFFFFFFFF;
    uint32 iEndColor = 0xFFFFFFFF;
};
}
