/*
 * Draws the curves queued by AddCurve: RenderCurves walks the shared list, sets each object's
 * global matrix and passes on a segment count that grows with screen size.
 */
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXCurveDrawer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
constexpr float kFullScreenSegments = 32.0f;
}

uint32 Renderer::ComputeCurveSegments(float screenSize)
{
    // Rounds to nearest with halves going down: 0.5 gives ceil(15.5) = 16 segments, and 1/64 gives
    // ceil(0) = 0.
    const float segments = std::ceil(screenSize * kFullScreenSegments - 0.5f);
    return segments > 0.0f ? uint32(segments) : 0;
}

bool Renderer::AddCurve(Object* object, GFXCurve* curve, float screenSize, float fade)
{
    // Null pointers are refused here, so RenderCurves can dereference entry.pObject without a
    // test.
    return object && curve && aCurvesList.Add(CurveInfo{object, curve, screenSize, fade}) != kNotFound;
}

void Renderer::RenderCurves()
{
    GFXCurveDrawer curves(*pDevice);
    if (!aCurvesList.GetCount() || !curves.BeginCurves())
        return;
    for (const CurveInfo& entry : aCurvesList)
    {
        const Transform& transform = entry.pObject->GetTransform();
        pDevice->SetModelMatrix(transform.GetGlobalMatrix(), &transform.GetInverseGlobalMatrix());
        curves.DrawCurve(entry.pCurve, ComputeCurveSegments(entry.fScreenSize), entry.fFade);
    }
    curves.EndCurves();
}
}
