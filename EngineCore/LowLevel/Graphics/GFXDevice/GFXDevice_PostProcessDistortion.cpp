/*
 * Draws an image with its texture coordinates displaced, in two ways. The wave, map, lens and
 * colour-fringe passes give programs the constants to work out the shift. The two mesh passes use
 * the plain copy program instead and replace the geometry with the caller's, so the distortion
 * lies in the vertices. All of them fill a PostPass and return what DrawPostPass reports.
 */
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXPostPassValues.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXStageCodes.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Quorin::EngineCore
{
// Named, not anonymous: the unity build puts neighbouring files in one unit.
namespace PostProcessDistortion
{
using namespace GFXPostPassValues;
// One cycle in radians, which makes the wave's frequency a number of cycles per unit of the frame
// timer: a frequency of 2 at an elapsed 0.25 gives half a cycle, a phase of about 3.14.
constexpr float kTwoPi = 6.2831855f;
}

bool GFXDevice::DrawWaveDistortion(const GFXTexture* texture, uint32 blendMode, float opacity, float amplitude, float frequency, float tiling)
{
    using namespace PostProcessDistortion;
    // Out-of-range settings are pulled to the nearest limit rather than refused. The lower limit
    // of tiling is 0.1, so neither zero nor a negative value gets through.
    amplitude = Clamp(amplitude, 0.0f, 1.0f);
    frequency = Clamp(frequency, 0.0f, 10.0f);
    tiling = Clamp(tiling, 0.1f, 1000.0f);
    PostPass pass;
    pass.iFragmentProgram = 11;
    pass.aInputs[0] = texture;
    pass.iInputCount = 1;
    // The phase follows the frame timer as the last present left it.
    Set(pass.aFragment[0], tiling, tiling, oFrameTimer.GetElapsed() * frequency * kTwoPi, amplitude);
    // The first two values stretch 0..1 to -1..1: 0.75 becomes 2 * 0.75 - 1 = 0.5.
    Set(pass.aFragment[1], 2.0f, -1.0f, 1.0f, 5.0f);
    if (texture)
        Set(pass.aFragment[2], float(texture->GetWidth()), float(texture->GetHeight()), 0.0f, 0.0f);
    pass.iFragmentCount = 3;
    pass.iBlendMode = blendMode;
    pass.fOpacity = opacity;
    return DrawPostPass(pass);
}

bool GFXDevice::DrawDistortionMap(const GFXDistortionMapSettings& settings)
{
    using namespace PostProcessDistortion;
    const GFXTexture* texture = settings.pTexture;
    PostPass pass;
    pass.iVertexProgram = 8;
    pass.iFragmentProgram = 12;
    pass.aInputs[0] = texture;
    pass.aInputs[1] = settings.pMap;
    pass.iInputCount = 2;
    // The value 1 clamps and any other repeats. This affects the map on unit 1; the image on unit
    // 0 keeps the pass's default wrap.
    pass.aWrapS[1] = settings.iWrapU == 1 ? GFXStageCodes::kWrapClamp : GFXStageCodes::kWrapRepeat;
    pass.aWrapT[1] = settings.iWrapV == 1 ? GFXStageCodes::kWrapClamp : GFXStageCodes::kWrapRepeat;
    // Offset and scale move the map's coordinates, so changing the offset from frame to frame
    // scrolls the distortion over the image.
    Set(pass.aVertex[2], settings.fOffsetU, settings.fOffsetV, 0.0f, 0.0f);
    Set(pass.aVertex[3], settings.fScaleU, settings.fScaleV, 1.0f, 1.0f);
    pass.iVertexCount = 4;
    if (texture)
        Set(pass.aFragment[0], float(texture->GetWidth()), float(texture->GetHeight()), settings.fIntensity, 0.0f);
    // A byte b moves the sample by 2b/255 - 254/255: 127 is no move.
    Set(pass.aFragment[1], 2.0f, -254.0f / 255.0f, 0.0f, 0.0f);
    pass.iFragmentCount = 2;
    pass.iBlendMode = settings.iBlendMode;
    pass.fOpacity = settings.fOpacity;
    return DrawPostPass(pass);
}

bool GFXDevice::DrawLensDistortion(const GFXTexture* texture, const Vector2& lensCentre, const Vector2& screenCentre, const Vector2& scaleIn,
                                   const Vector2& scale, const float (&coefficients)[4])
{
    using namespace PostProcessDistortion;
    PostPass pass;
    pass.iFragmentProgram = 101;
    pass.aInputs[0] = texture;
    pass.iInputCount = 1;
    // The aspect of one eye's half of the image.
    const float aspect = texture ? Reciprocal(0.5f * float(texture->GetHeight())) * 0.25f * float(texture->GetWidth()) : 0.0f;
    Set(pass.aFragment[0], coefficients[0], coefficients[1], coefficients[2], coefficients[3]);
    Set(pass.aFragment[1], lensCentre.x, lensCentre.y, 0.0f, 0.0f);
    // The box around one eye's half, from its lower to its upper corner. A centre of (0.25, 0.5)
    // gives (0, 0) to (0.5, 1), the left half.
    Set(pass.aFragment[2], screenCentre.x - 0.25f, screenCentre.y - 0.5f, 0.0f, 0.00001f);
    Set(pass.aFragment[3], screenCentre.x + 0.25f, screenCentre.y + 0.5f, 0.0f, 0.00001f);
    // The aspect is width / (2 * height), 0.8 for 1280 by 800. Here y is multiplied by it and in
    // the next constant divided by it, so the two scalings cancel; change them together.
    Set(pass.aFragment[4], scale.x, scale.y * aspect, 0.0f, 0.0f);
    Set(pass.aFragment[5], scaleIn.x, scaleIn.y * Reciprocal(aspect), 0.0f, 0.0f);
    pass.iFragmentCount = 6;
    return DrawPostPass(pass);
}

bool GFXDevice::DrawChromaticAberration(const GFXTexture* texture, uint32 blendMode, float opacity, float amount)
{
    using namespace PostProcessDistortion;
    PostPass pass;
    pass.iVertexProgram = 63;
    pass.iFragmentProgram = 102;
    pass.aInputs[0] = texture;
    pass.iInputCount = 1;
    // Red nearer the centre, blue farther out, each by amount / 2 texels at the sides.
    const float du = texture ? amount * Reciprocal(float(texture->GetWidth())) : 0.0f;
    const float dv = texture ? amount * Reciprocal(float(texture->GetHeight())) : 0.0f;
    Set(pass.aVertex[0], 0.5f, 0.5f, 1.0f, 1.0f);
    Set(pass.aVertex[1], 0.5f, 0.5f, 1.0f, 1.0f);
    // Scales the coordinates about the centre at 0.5. With an amount of 4 and a width of 1024, du
    // is 4 / 1024; at the right side the shift is du / 2, which is 2 texels, and at the centre it
    // is 0.
    Set(pass.aVertex[2], 1.0f - du, 1.0f - dv, 1.0f, 1.0f);
    Set(pass.aVertex[3], 1.0f, 1.0f, 1.0f, 1.0f);
    Set(pass.aVertex[4], 1.0f + du, 1.0f + dv, 1.0f, 1.0f);
    pass.iVertexCount = 5;
    Set(pass.aFragment[0], 0.0f, 0.0f, 0.0f, opacity);
    pass.iFragmentCount = 1;
    pass.iBlendMode = blendMode;
    pass.fOpacity = opacity;
    return DrawPostPass(pass);
}

bool GFXDevice::DrawDistortionMesh(const GFXTexture* texture, GFXVertexBuffer* vertices)
{
    // Without its own vertices the pass would be a plain copy with no distortion, so it fails
    // instead.
    if (!vertices)
        return false;
    // Linear filtering is asked for because a warped mesh samples between texel centres.
    PostPass pass = TexturePass(texture, PostPass::kCopyFragmentProgram, 0, 1.0f, true);
    pass.pVertices = vertices;
    pass.bFixedFunction = true;
    return DrawPostPass(pass);
}

// Draws the mesh's first subset and ignores any others. A null mesh, an empty one and a subset
// without vertices all return false.
bool GFXDevice::DrawDistortionIndexedMesh(const GFXTexture* texture, const GFXMesh* mesh)
{
    const GFXMeshSubset* subset = mesh && mesh->GetSubsetCount() ? mesh->GetSubset(0) : nullptr;
    if (!subset || !subset->GetVertexBuffer())
        return false;
    PostPass pass = TexturePass(texture, PostPass::kCopyFragmentProgram, 0, 1.0f, true);
    pass.pVertices = subset->GetVertexBuffer();
    // Not checked for null, unlike the vertex buffer; the pass receives it as it is.
    pass.pIndices = subset->GetIndexBuffer();
    pass.bFixedFunction = true;
    return DrawPostPass(pass);
}
}
