/*
 * Runs occlusion queries: each one draws the current geometry with its own model matrix between a
 * begin and an end, and its result is polled later without waiting. Id 0 stands for no query.
 */
#include "EngineCore/LowLevel/Foundation/Matrix44.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"

namespace Quorin::EngineCore
{
uint32 GFXDevice::CreateOcclusionQuery()
{
    if (!oCaps.bOcclusionQueries || !GetCurrentContext())
        return 0;
    GLuint id = 0;
    GL().pfnGenQueriesEXT(1, &id);
    return id;
}

void GFXDevice::DestroyOcclusionQuery(uint32 id)
{
    if (!id || !oCaps.bOcclusionQueries || !IsInitialized())
        return;
    const GLuint name = id;
    GL().pfnDeleteQueriesEXT(1, &name);
}

// False, with `samples` at zero, while the result is still pending. The queries ask only whether
// any sample passed, so a result is a yes or no and not a count.
bool GFXDevice::GetOcclusionQueryResult(uint32 id, uint32& samples)
{
    samples = 0;
    if (!id || !oCaps.bOcclusionQueries || !GetCurrentContext())
        return false;
    const GFXGLFunctions& gl = GL();
    GLuint available = 0;
    gl.pfnGetQueryObjectuivEXT(id, GL_QUERY_RESULT_AVAILABLE_EXT, &available);
    if (!available)
        return false;
    GLuint result = 0;
    gl.pfnGetQueryObjectuivEXT(id, GL_QUERY_RESULT_EXT, &result);
    samples = result;
    return true;
}

bool GFXDevice::DrawOcclusionQuery(uint32 count, const Matrix44* matrices, const uint32* ids)
{
    GFXDeviceContext* context = GetCurrentContext();
    if (!oCaps.bOcclusionQueries || !context)
        return false;
    const GFXGLFunctions& gl = GL();
    const uint32 drawCalls = oFrameStatistics.iDrawCalls;
    for (uint32 i = 0; i < count; ++i)
    {
        if (!context->SetOcclusionQuery(ids[i], 0, 0))
            continue;
        SetModelMatrix(matrices[i], nullptr);
        gl.pfnBeginQueryEXT(GL_ANY_SAMPLES_PASSED_EXT, ids[i]);
        DrawPrimitives({});
        gl.pfnEndQueryEXT(GL_ANY_SAMPLES_PASSED_EXT);
        context->ClearOcclusionQuery();
    }
    // Moves the queries' draws out of the normal count: from 120 to 125 calls, 5 are booked as
    // query draws and the count returns to 120.
    oFrameStatistics.iOcclusionQueryDraws += oFrameStatistics.iDrawCalls - drawCalls;
    oFrameStatistics.iDrawCalls = drawCalls;
    return true;
}
}
