/*
 * Sets up the passes that work from scene depth: blur by distance, outlines, velocity blur and
 * ambient occlusion. Each method turns its settings into PostPass constants and ends in
 * DrawPostPass. Ambient occlusion takes two steps: the prepass spreads a depth over four channels,
 * and the main pass receives a packed depth together with the weights that join it again. That
 * main pass also relies on device state, namely the random normal texture and the sample kernel.
 * Where a constant depends on the size of a caller's texture, a null one leaves it unset or zero.
 */
#include "EngineCore/LowLevel/Foundation/Matrix44.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXPostPassValues.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXStageCodes.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <cmath>

// The passes that read the scene's depth. The post chain calls none of them: the effects built on them
// (depth blur, ambient occlusion, the depth colour effect, velocity blur) need the depth-post
// capability, which neither OpenGL ES back end has, so a target never supports them.
namespace Quorin::EngineCore
{
bool GFXDevice::DrawAmbientOcclusionPrepass(const GFXTexture* depth, float nearDistance, float farDistance)
{
    using namespace GFXPostPassValues;
    PostPass pass;
    pass.iFragmentProgram = 76;
    pass.aInputs[0] = depth;
    pass.iInputCount = 1;
    pass.iNearestUnits = 1;
    const float twoNear = 2.0f * nearDistance;
    // Turns OpenGL perspective depth into distance. With near 1 and far 100 the first two values
    // are 50.5 and -49.5; the last two stretch a depth d to z = 2d - 1. Then 50.5 - 49.5z is far
    // divided by eye distance: 100 at the near plane and 1 at the far plane.
    Set(pass.aFragment[0], Reciprocal(twoNear) * (nearDistance + farDistance), Reciprocal(twoNear) * (nearDistance - farDistance), 2.0f, -1.0f);
    // Each channel holds the depth at a scale 255 times finer than the one before it.
    Set(pass.aFragment[1], 1.0f, 255.0f, 65025.0f, 16581375.0f);
    // Used to take out of each channel the share that the next finer one holds. The last channel
    // has no finer one, hence its 0.
    Set(pass.aFragment[2], 1.0f / 255.0f, 1.0f / 255.0f, 1.0f / 255.0f, 0.0f);
    pass.iFragmentCount = 3;
    pass.bFixedFunction = true;
    return DrawPostPass(pass);
}

bool GFXDevice::DrawDepthBlur(const GFXDepthBlurSettings& settings)
{
    using namespace GFXPostPassValues;
    const GFXTexture* blurred = settings.pBlurred;
    const GFXTexture* depth = settings.pDepth;
    const float opacity = settings.fOpacity;
    const float focus = Clamp(settings.fFocus, 0.0f, 1.0f);
    // The clamp keeps range * (1 - range) below from going negative: a range of 1.5 would give 2 *
    // 1.5 * -0.5 = -1.5 and flip the sign of the scale.
    const float range = Clamp(settings.fRange, 0.0f, 1.0f);
    PostPass pass;
    pass.iFragmentProgram = 9;
    pass.aInputs[0] = blurred;
    pass.aInputs[1] = depth;
    pass.iInputCount = 2;
    Set(pass.aFragment[0], Reciprocal(focus), focus, 0.0f, opacity);
    // A range of 0.5 gives 1 / (2 * 0.5 * 0.5) = 2, the smallest scale; it grows towards both
    // ends. At exactly 0 or 1 the product is 0, so the result is whatever Reciprocal returns for
    // 0.
    Set(pass.aFragment[1], Reciprocal(2.0f * range * (1.0f - range)), range, 1.0f, opacity);
    if (blurred && depth)
        Set(pass.aFragment[2], float(blurred->GetWidth()), float(blurred->GetHeight()), float(depth->GetWidth()), float(depth->GetHeight()));
    SetDepthToDistance(pass.aFragment[3], settings.fNearDistance, settings.fFarDistance);
    pass.iFragmentCount = 4;
    pass.iBlendMode = settings.iBlendMode;
    pass.fOpacity = opacity;
    return DrawPostPass(pass);
}

bool GFXDevice::DrawDepthOutline(const GFXDepthOutlineSettings& settings)
{
    using namespace GFXPostPassValues;
    const GFXTexture* depth = settings.pDepth;
    const uint32 color = settings.iColor;
    // To the nearest texel, a half going down, and at least one.
    float texels = std::ceil(settings.fWidth - 0.5f);
    // A width of 2.5 gives 2, 2.6 gives 3, and 0.3 gives 0, which is raised to 1. A zero offset
    // would put the neighbour samples on the centre texel itself.
    texels = texels < 1.0f ? 1.0f : texels;
    const float threshold = settings.fThreshold < 0.005f ? 0.005f : settings.fThreshold;
    PostPass pass;
    pass.iFragmentProgram = 37;
    pass.aInputs[0] = depth;
    pass.iInputCount = 1;
    pass.iNearestUnits = 1;
    const float ox = depth ? texels * Reciprocal(float(depth->GetWidth())) : 0.0f;
    const float oy = depth ? texels * Reciprocal(float(depth->GetHeight())) : 0.0f;
    SetDepthToDistance(pass.aFragment[0], settings.fNearDistance, settings.fFarDistance);
    // Red is in the top byte, then green and blue: 0xFF800000 becomes 1, about 0.502, and 0. The
    // lowest byte is ignored, since the opacity setting takes the alpha place.
    Set(pass.aFragment[1], float(color >> 24) / 255.0f, float((color >> 16) & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f, settings.fOpacity);
    // Start and reciprocal length make the fade a subtraction and a multiplication: from 10 to 50
    // the factor is 0.025, and a distance of 30 gives 20 * 0.025 = 0.5.
    Set(pass.aFragment[2], settings.fFadeStart, Reciprocal(settings.fFadeEnd - settings.fFadeStart), 1.0f, threshold);
    // A diagonal, the horizontal, the other diagonal and the vertical. Taken with both signs,
    // these four steps reach all eight neighbours.
    Set(pass.aFragment[3], ox, oy, 0.0f, 0.0f);
    Set(pass.aFragment[4], ox, 0.0f, 0.0f, 0.0f);
    Set(pass.aFragment[5], ox, -oy, 0.0f, 0.0f);
    Set(pass.aFragment[6], 0.0f, oy, 0.0f, 0.0f);
    pass.iFragmentCount = 7;
    pass.iBlendMode = settings.iBlendMode;
    pass.fOpacity = settings.fOpacity;
    return DrawPostPass(pass);
}

bool GFXDevice::DrawVelocityBlur(const GFXTexture* texture, uint32 blendMode, float intensity, const GFXTexture* depth,
                                 const Matrix44& previousViewProjection, const Matrix44& inverseViewProjection)
{
    using namespace GFXPostPassValues;
    PostPass pass;
    pass.iFragmentProgram = 10;
    pass.aInputs[0] = texture;
    pass.aInputs[1] = depth;
    pass.iInputCount = 2;
    // Bit 1 is the depth; the colour on unit 0 is not forced to nearest.
    pass.iNearestUnits = 2;
    if (texture && depth)
        Set(pass.aFragment[0], float(texture->GetWidth()), float(texture->GetHeight()), float(depth->GetWidth()), float(depth->GetHeight()));
    Set(pass.aFragment[1], intensity * 0.5f / 7.0f, 0.5f, 1.0f, 2.0f);
    // Row vectors: a column of the matrix is what one component of the product is dotted with.
    for (uint32 column = 0; column < 4; ++column)
    {
        const float* previous = previousViewProjection.m;
        const float* inverse = inverseViewProjection.m;
        // Constants 2 to 5 hold the previous matrix and 6 to 9 the inverse, so the count is 10.
        // Entries c, c + 4, c + 8 and c + 12 form column c because the matrix is stored row after
        // row.
        Set(pass.aFragment[2 + column], previous[column], previous[column + 4], previous[column + 8], previous[column + 12]);
        Set(pass.aFragment[6 + column], inverse[column], inverse[column + 4], inverse[column + 8], inverse[column + 12]);
    }
    pass.iFragmentCount = 10;
    pass.iBlendMode = blendMode;
    return DrawPostPass(pass);
}

bool GFXDevice::DrawAmbientOcclusion(const GFXAmbientOcclusionSettings& settings)
{
    using namespace GFXPostPassValues;
    const uint32 count = settings.iSampleCount;
    // The count is tested first, so a wrong one returns before the random texture is asked for.
    // That texture must exist from here on, because its size is used below as a divisor without a
    // null test.
    if ((count != 8 && count != 16 && count != 24 && count != 32) || !CheckCreateRandomNormalTexture())
        return false;
    static constexpr uint32 kPrograms[4] = {35, 73, 74, 75};
    const GFXTexture* depth = settings.pPackedDepth;
    const GFXTexture* normals = settings.pNormals;
    const GFXTexture* random = pRandomNormalTexture;
    PostPass pass;
    pass.iVertexProgram = 55;
    // 8, 16, 24 and 32 map to entries 0 to 3; 24 gives 24 / 8 - 1 = 2, program 74. The count test
    // above keeps this index inside the table.
    pass.iFragmentProgram = kPrograms[count / 8 - 1];
    pass.aInputs[0] = depth;
    pass.aInputs[1] = normals;
    pass.aInputs[2] = random;
    pass.iInputCount = 3;
    // Bits 0, 1 and 2 together: all three inputs are read without filtering.
    pass.iNearestUnits = 7;
    // The random normals are tiled, so their coordinates go past 1 and need a repeating mode.
    pass.aWrapS[2] = pass.aWrapT[2] = GFXStageCodes::kWrapMirrored;
    pass.iKeptSamplingUnits = 7;

    // The view ray through a pixel, carried into eye space by the inverse projection's columns.
    Set(pass.aVertex[0], 2.0f, -1.0f, 1.0f, 0.0f);
    Matrix44 inverse;
    // The inverse goes to the vertex program to reach eye space, while the forward projection goes
    // to the fragment constants to bring points back to the screen.
    inverse.Invert(settings.mProjection);
    const float* projection = settings.mProjection.m;
    for (uint32 column = 0; column < 4; ++column)
        Set(pass.aVertex[3 + column], inverse.m[column], inverse.m[column + 4], inverse.m[column + 8], inverse.m[column + 12]);
    // The random normals repeat every 16 by 16 texels of the normal texture.
    if (normals)
        Set(pass.aVertex[2], float(normals->GetWidth()) / float(random->GetWidth()), float(normals->GetHeight()) / float(random->GetHeight()), 1.0f,
            1.0f);
    Set(pass.aVertex[7], 1.0f, 1.0f, 1.0f, 1.0f);
    pass.iVertexCount = 8;

    if (depth)
        Set(pass.aFragment[0], float(depth->GetWidth()), float(depth->GetHeight()), 0.0f, settings.fRadius);
    // Dividing by the count keeps the total strength the same for each sample count: an intensity
    // of 1.6 adds 0.2 per sample with 8 and 0.1 with 16.
    Set(pass.aFragment[1], settings.fFar, Reciprocal(settings.fRadius), 0.5f, settings.fIntensity / float(count));
    // The sign of the bias is dropped, so -0.01 and 0.01 act alike.
    Set(pass.aFragment[2], 1.0f, std::fabs(settings.fDepthBias), 2.0f, 0.0f);
    // The x, y and w of a projected point.
    for (uint32 k = 0; k < 3; ++k)
    {
        // Picks columns 0, 1 and 3. The projected z is left out because x / w and y / w are enough
        // to find the screen position.
        const uint32 column = k < 2 ? k : 3;
        Set(pass.aFragment[3 + k], projection[column], projection[column + 4], projection[column + 8], projection[column + 12]);
    }
    Set(pass.aFragment[6], settings.fFadeStart, Reciprocal(settings.fFadeEnd - settings.fFadeStart), 0.0f, 0.0f);
    // The weights that undo the split made by DrawAmbientOcclusionPrepass.
    Set(pass.aFragment[7], 1.0f, 1.0f / 255.0f, 1.0f / 65025.0f, 1.0f / 16581375.0f);
    const uint32 color = settings.iColor;
    Set(pass.aFragment[8], float(color >> 24) / 255.0f, float((color >> 16) & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f, 0.0f);
    pass.iFragmentCount = 9;
    pass.pKernel = aAOSampleKernel;
    // Has to match the program picked from the same count above.
    pass.iKernelCount = count;
    pass.iBlendMode = settings.iBlendMode;
    pass.fOpacity = settings.fOpacity;
    return DrawPostPass(pass);
}
}
