/*
 * Builds the blur, downscale and bloom passes as PostPass records and hands them to DrawPostPass,
 * whose result goes back to the caller. The four blur entry points meet in DrawBlurPass and differ
 * there by vertex program and by the texture side that scales the taps. The downscaling passes
 * start from DownscalePass, and the bright-pass forms lay SetBrightUniforms over that or over a
 * fresh pass. No bloom is remembered here: the accumulating forms take the previous one as an
 * argument, so the caller has to keep it from pass to pass.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXPostPassValues.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Quorin::EngineCore
{
// Named, not anonymous: the unity build puts neighbouring files in one unit.
namespace PostProcessBlur
{
using namespace GFXPostPassValues;
// Counting the first weight once and the others twice gives 0.3 + 2 * (0.2 + 0.1 + 0.05) = 1, so a
// change to one weight has to be balanced in the rest to keep the brightness.
constexpr float kTapWeights[4] = {0.3f, 0.2f, 0.1f, 0.05f};
// The Rec. 601 luma weights for red, green and blue. They add up to 1, so a grey keeps its value.
constexpr float kLuminance[3] = {0.299f, 0.587f, 0.114f};
// Reciprocals of 255 to the powers 0 to 3. A dot product with an RGBA texel joins a depth that was
// split over four channels.
constexpr float kUnpackDepth[4] = {1.0f, 1.0f / 255.0f, 1.0f / 65025.0f, 1.0f / 16581375.0f};

}

// Prepares a pass without drawing it, so that callers can still add threshold and blend values.
// The first four vertex constants step half a source texel towards each corner: a 256 texel wide
// source gives hx = 0.5 / 256, about 0.00195. A null texture gives zero offsets instead of being
// dereferenced.
GFXDevice::PostPass GFXDevice::DownscalePass(uint32 vertexProgram, uint32 fragmentProgram, const GFXTexture* texture, const GFXTexture* previous,
                                             bool linear)
{
    using PostProcessBlur::Set;
    PostPass pass = TexturePass(texture, fragmentProgram, 0, 1.0f, linear);
    pass.iVertexProgram = vertexProgram;
    pass.aInputs[1] = previous;
    // A null previous selects the one-input form, and the vertex count below follows the same
    // test. The two must agree with the programs the caller passed in.
    pass.iInputCount = previous ? 2 : 1;
    const float hx = texture ? 0.5f * PostProcessBlur::Reciprocal(float(texture->GetWidth())) : 0.0f;
    const float hy = texture ? 0.5f * PostProcessBlur::Reciprocal(float(texture->GetHeight())) : 0.0f;
    Set(pass.aVertex[0], -hx, -hy, 0.0f, 0.0f);
    Set(pass.aVertex[1], hx, -hy, 0.0f, 0.0f);
    Set(pass.aVertex[2], hx, hy, 0.0f, 0.0f);
    Set(pass.aVertex[3], -hx, hy, 0.0f, 0.0f);
    // The texture's scale, and the previous bloom's for the accumulating form.
    Set(pass.aVertex[4], 1.0f, 1.0f, 1.0f, 1.0f);
    // Filled in for both forms; the plain form leaves it out by giving a count of 5.
    Set(pass.aVertex[5], 1.0f, 1.0f, 1.0f, 1.0f);
    pass.iVertexCount = previous ? 6 : 5;
    return pass;
}

// Replaces the first two fragment constants and their count. The meaning of last depends on the
// caller: opacity for the plain passes, the motion factor for the accumulating ones. With a
// threshold of 0.8 the first constant is (0.8, 0.8, 0.8, last) when spread and (0.8, 0, 1, last)
// otherwise, so the flag has to match the fragment program.
void GFXDevice::SetBrightUniforms(PostPass& pass, float threshold, float coloring, float last, bool spreadThreshold)
{
    using PostProcessBlur::Set;
    Set(pass.aFragment[0], threshold, spreadThreshold ? threshold : 0.0f, spreadThreshold ? threshold : 1.0f, last);
    Set(pass.aFragment[1], PostProcessBlur::kLuminance[0], PostProcessBlur::kLuminance[1], PostProcessBlur::kLuminance[2], coloring);
    pass.iFragmentCount = 2;
}

// Shared by both directions. The size is the texture's extent along the blur axis, which turns
// fDistance from texels into texture coordinates.
bool GFXDevice::DrawBlurPass(uint32 vertexProgram, uint32 size, const GFXWeightedBlurSettings& settings)
{
    using namespace PostProcessBlur;
    const GFXTexture* depth = settings.pDepth;
    const float opacity = settings.fOpacity;
    PostPass pass;
    pass.iVertexProgram = vertexProgram;
    pass.iFragmentProgram = depth ? 59 : 3;
    pass.aInputs[0] = settings.pTexture;
    pass.aInputs[1] = depth;
    pass.iInputCount = depth ? 2 : 1;
    // A bit mask by input unit: 2 is unit 1, the depth. Linear filtering would mix the packed
    // bytes of neighbouring texels into a wrong depth.
    pass.iNearestUnits = depth ? 2u : 0u;
    const float d = settings.fDistance * Reciprocal(float(size));
    // For a distance of 1 on a 512 texel side the offsets are 0.75, 1.75 and 2.75 texels, or about
    // 0.0015, 0.0034 and 0.0054.
    Set(pass.aVertex[0], 0.75f * d, 1.75f * d, 2.75f * d, 0.0f);
    Set(pass.aFragment[0], kTapWeights[0], kTapWeights[1], kTapWeights[2], kTapWeights[3]);
    if (depth)
    {
        Set(pass.aFragment[1], settings.fDepthScale, Reciprocal(settings.fDepthRange), 0.0f, opacity);
        Set(pass.aFragment[2], kUnpackDepth[0], kUnpackDepth[1], kUnpackDepth[2], kUnpackDepth[3]);
        pass.iFragmentCount = 3;
    }
    else
    {
        // Without depth the opacity fills all four components; the depth form above has it in the
        // last one alone.
        Set(pass.aFragment[1], opacity, opacity, opacity, opacity);
        pass.iFragmentCount = 2;
    }
    pass.iBlendMode = settings.iBlendMode;
    pass.fOpacity = opacity;
    return DrawPostPass(pass);
}

bool GFXDevice::DrawSeparableBlurPassU(const GFXTexture* texture, uint32 blendMode, float opacity, float distance)
{
    // No depth is named here, so it takes its default from the settings type, as do the other
    // members left out.
    return DrawWeightedBlurPassU({.pTexture = texture, .iBlendMode = blendMode, .fOpacity = opacity, .fDistance = distance});
}

bool GFXDevice::DrawSeparableBlurPassV(const GFXTexture* texture, uint32 blendMode, float opacity, float distance)
{
    return DrawWeightedBlurPassV({.pTexture = texture, .iBlendMode = blendMode, .fOpacity = opacity, .fDistance = distance});
}

bool GFXDevice::DrawWeightedBlurPassU(const GFXWeightedBlurSettings& settings)
{
    // The null test protects the size lookup; the pass itself is still built and submitted.
    return DrawBlurPass(1, settings.pTexture ? settings.pTexture->GetWidth() : 0, settings);
}

bool GFXDevice::DrawWeightedBlurPassV(const GFXWeightedBlurSettings& settings)
{
    return DrawBlurPass(2, settings.pTexture ? settings.pTexture->GetHeight() : 0, settings);
}

bool GFXDevice::DrawDownscale4(const GFXTexture* texture, bool linear) { return DrawPostPass(DownscalePass(60, 95, texture, nullptr, linear)); }

bool GFXDevice::DrawBloomBrightPass(const GFXTexture* texture, uint32 blendMode, float opacity, float threshold, float coloring)
{
    PostPass pass;
    pass.iFragmentProgram = 7;
    pass.aInputs[0] = texture;
    pass.iInputCount = 1;
    // The opacity travels twice, as a shader constant here and as the pass's own value below.
    SetBrightUniforms(pass, threshold, coloring, opacity, true);
    pass.iBlendMode = blendMode;
    pass.fOpacity = opacity;
    return DrawPostPass(pass);
}

bool GFXDevice::DrawBloomBrightPassAccumulate(const GFXTexture* texture, const GFXTexture* previous, float motionFactor, float threshold,
                                              float coloring)
{
    PostPass pass;
    pass.iVertexProgram = 8;
    pass.iFragmentProgram = 80;
    pass.aInputs[0] = texture;
    pass.aInputs[1] = previous;
    pass.iInputCount = 2;
    // Both coordinate sets are the quad's own: offsets 0, scales 1.
    PostProcessBlur::Set(pass.aVertex[2], 0.0f, 0.0f, 0.0f, 0.0f);
    // The bright-pass coordinates sit in constants 2 and 3, so the count has to be 4 although 0
    // and 1 are not written here.
    PostProcessBlur::Set(pass.aVertex[3], 1.0f, 1.0f, 1.0f, 1.0f);
    pass.iVertexCount = 4;
    SetBrightUniforms(pass, threshold, coloring, motionFactor, false);
    return DrawPostPass(pass);
}

bool GFXDevice::DrawBloomDownscaleBrightPass(const GFXTexture* texture, uint32 blendMode, float opacity, float threshold, float coloring, bool linear)
{
    PostPass pass = DownscalePass(60, 97, texture, nullptr, linear);
    SetBrightUniforms(pass, threshold, coloring, opacity, false);
    pass.iBlendMode = blendMode;
    pass.fOpacity = opacity;
    return DrawPostPass(pass);
}

// The null test has to come before DownscalePass, which would take a null previous for the
// one-input case and set the counts to 1 and 5.
bool GFXDevice::DrawBloomDownscaleBrightPassAccumulate(const GFXTexture* texture, const GFXTexture* previous, float motionFactor, float threshold,
                                                       float coloring, bool linear)
{
    // A missing previous bloom must fail the pass, not drop to the plain form.
    if (!previous)
        return false;
    PostPass pass = DownscalePass(61, 96, texture, previous, linear);
    SetBrightUniforms(pass, threshold, coloring, motionFactor, false);
    return DrawPostPass(pass);
}

bool GFXDevice::DrawBloomCombine(const GFXTexture* scene, uint32 blendMode, float opacity, const GFXTexture* bloom, float intensity, bool linear)
{
    using PostProcessBlur::Set;
    PostPass pass;
    pass.iFragmentProgram = 8;
    pass.aInputs[0] = scene;
    pass.aInputs[1] = bloom;
    pass.iInputCount = 2;
    // Bit 0 is the scene. The bloom is not in the mask in either case.
    pass.iNearestUnits = linear ? 0u : 1u;
    // Intensity scales the colour components, while the last one carries the opacity.
    Set(pass.aFragment[0], intensity, intensity, intensity, opacity);
    if (scene && bloom)
        Set(pass.aFragment[1], float(scene->GetWidth()), float(scene->GetHeight()), float(bloom->GetWidth()), float(bloom->GetHeight()));
    pass.iFragmentCount = 2;
    pass.iBlendMode = blendMode;
    pass.fOpacity = opacity;
    return DrawPostPass(pass);
}

// Takes no blend mode or opacity, so the pass keeps its defaults for both. Intensity is in the
// first component alone, unlike in DrawBloomCombine.
bool GFXDevice::DrawBloomCombine2(const GFXTexture* scene, const GFXTexture* bloom, float intensity)
{
    using PostProcessBlur::Set;
    PostPass pass;
    pass.iVertexProgram = 8;
    pass.iFragmentProgram = 103;
    pass.aInputs[0] = scene;
    pass.aInputs[1] = bloom;
    pass.iInputCount = 2;
    Set(pass.aVertex[2], 0.0f, 0.0f, 0.0f, 0.0f);
    Set(pass.aVertex[3], 1.0f, 1.0f, 1.0f, 1.0f);
    pass.iVertexCount = 4;
    Set(pass.aFragment[0], intensity, 1.0f, 1.0f, 0.0f);
    pass.iFragmentCount = 1;
    return DrawPostPass(pass);
}
}
