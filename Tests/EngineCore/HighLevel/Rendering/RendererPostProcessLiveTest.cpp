#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Application.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Scene_Functions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"
#include "EngineCore/QelX/AIVariable.h"
#include "Tests/Support/ColorGradingTables.h"
#include "Tests/Support/DistortionMeshFixture.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/PostPassReference.h"
#include "Tests/Support/RendererTestSupport.h"
#include "Tests/Support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::PostImage;

// A lit box in the camera's view, then the scene's post settings as a game's camera script turns
// them on: each frame is checked against the plain frame put through the effect's passes.
class RendererPostProcessLiveTest : public Testing::RendererLiveTestBase<64>
{
protected:
    PostImage DrawAndRead()
    {
        EXPECT_TRUE(DrawFrame());
        return PostImage::FromBytes(kSize, kSize, Testing::FlipRows(ReadTarget(), kSize, kSize));
    }
    GFXRenderTarget* Target() const { return pKernel->GetGFXDevice()->GetCurrentRenderTarget(); }
    // The plug-ins' application call for the retained backing texture, with two numbers; the outputs
    // it wrote.
    static std::vector<QelX::AIVariable> RetainedBackingHandle(float first, float second)
    {
        const ScriptAPIPackage& package = AIScriptAPI_Application::GetInstance();
        for (uint32 i = 0; i < package.GetNativeOnlyFunctionCount(); ++i)
        {
            const ScriptAPIFunction* function = package.GetNativeOnlyFunctionAt(i);
            if (std::string(function->pName) != "getRetainedBackingTextureHandle")
                continue;
            QelX::AIVariable inputs[2], outputs[2];
            inputs[0].SetNumberValue(first);
            inputs[1].SetNumberValue(second);
            const int count = function->pNativeCallback(2, inputs, outputs);
            return std::vector<QelX::AIVariable>(outputs, outputs + count);
        }
        ADD_FAILURE() << "no getRetainedBackingTextureHandle";
        return {};
    }
};

TEST_P(RendererPostProcessLiveTest, BloomAndColorLevelsChangeThePlainFrameAsTheirPassesSay)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    NewBox(Vector3(0.0f, 0.0f, 0.0f));
    NewLight(ObjectLightAttributes::kKindDirectional, 0xFFFFFFFF, Vector3(0.0f, 0.0f, 0.0f), 1.0f, Quaternion());
    const PostImage plain = DrawAndRead();

    // Levels of 1, 0.5 and 0 at alpha 0.5: the frame times twice 127, 95 and 63 of 255.
    pScene->SetColorLevelsAlpha(0.5f);
    pScene->SetColorLevelsGreen(0.5f);
    pScene->SetColorLevelsBlue(0.0f);
    const PostImage leveled = PostImage::Render(kSize, kSize,
                                                [&](float u, float v)
                                                {
                                                    const PostImage::Colour c = plain.Nearest(u, v);
                                                    return Testing::Pixel(c[0] * 254 / 255, c[1] * 190 / 255, c[2] * 126 / 255);
                                                });
    EXPECT_LE(Testing::WorstChannelDifference(DrawAndRead().Bytes(), leveled), 3);
    pScene->SetColorLevelsAlpha(0.0f);

    pScene->SetBloomIntensity(0.8f);
    pScene->SetBloomThreshold(0.5f);
    const PostImage bloomed = DrawAndRead();
    if (GetParam())
    {
        // Bloom needs OpenGL ES 2.0: the frame stays plain.
        EXPECT_FALSE(Target()->IsEffectEnabled(0));
        EXPECT_LE(Testing::WorstChannelDifference(bloomed.Bytes(), plain), 3);
        return;
    }
    ASSERT_TRUE(Target()->IsEffectEnabled(0));
    const PostImage expected =
        Testing::BloomReference(plain, 0.8f, 0.5f, Target()->GetEffectParameter(4), int(Target()->GetEffectParameter(2)));
    EXPECT_LE(Testing::WorstChannelDifference(bloomed.Bytes(), expected), 3);
    // The glow reaches dark pixels near the box, which the threshold alone keeps out.
    uint32 glowing = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const PostImage::Colour before = plain.Texel(x, y), after = bloomed.Texel(x, y);
            glowing += Testing::Luminance(before) < 0.3f && Testing::Luminance(after) > Testing::Luminance(before) + 4.0f / 255.0f ? 1 : 0;
        }
    EXPECT_GT(glowing, 0u);
}

// A camera's distortion mesh over the left half samples the frame mirrored; the rest of the target
// takes the camera's clear colour.
TEST_P(RendererPostProcessLiveTest, TheCamerasDistortionMeshRedrawsTheFrameThroughItOverItsClearColour)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    NewBox(Vector3(-0.8f, 0.3f, 0.0f));
    NewBox(Vector3(1.2f, -0.5f, 0.0f));
    NewLight(ObjectLightAttributes::kKindDirectional, 0xFFFFFFFF, Vector3(0.0f, 0.0f, 0.0f), 1.0f, Quaternion());
    const PostImage plain = DrawAndRead();
    GFXMesh* mesh = Temporary<GFXMesh>(GFXMesh::kResourceType);
    ASSERT_TRUE(Testing::FillMirrorMesh(*mesh, 0.5f));
    ObjectCameraAttributes* camera = pCamera->GetCameraAttributes();
    camera->SetDistortionMesh(mesh);
    camera->bDistortionMeshClear = 1;
    const uint8 clear[3] = {51, 102, 153};
    std::copy(clear, clear + 3, camera->aDistortionMeshClearColor);
    const PostImage expected = PostImage::Render(kSize, kSize,
                                                 [&](float u, float v)
                                                 {
                                                     if (u < 0.5f)
                                                         return plain.Nearest(1.0f - u, v);
                                                     return Testing::Pixel(clear[0] / 255.0f, clear[1] / 255.0f, clear[2] / 255.0f);
                                                 });
    EXPECT_LE(Testing::WorstChannelDifference(DrawAndRead().Bytes(), expected), 3);
    // Switched off by the camera, the frame is plain again.
    camera->bDistortionMeshEnabled = 0;
    EXPECT_LE(Testing::WorstChannelDifference(DrawAndRead().Bytes(), plain), 3);
    camera->SetDistortionMesh(nullptr);
}

// A camera's distortion map moves each pixel's sample by the map's red and green; a pixel map given
// as the map distorts the frame exactly as a texture of the same image does.
TEST_P(RendererPostProcessLiveTest, ADistortionMapGivenAsAPixelMapDistortsAsTheSameTextureDoes)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    NewBox(Vector3(-0.8f, 0.3f, 0.0f));
    NewBox(Vector3(1.2f, -0.5f, 0.0f));
    NewLight(ObjectLightAttributes::kKindDirectional, 0xFFFFFFFF, Vector3(0.0f, 0.0f, 0.0f), 1.0f, Quaternion());
    const PostImage plain = DrawAndRead();
    // One texel a pixel, bottom row first: red pulls the sample left or right, green down or up; 127
    // leaves it in place.
    std::vector<uint8> image(size_t(kSize) * kSize * 4);
    for (uint32 y = 0; y < kSize; ++y)
        for (uint32 x = 0; x < kSize; ++x)
        {
            uint8* texel = &image[(size_t(y) * kSize + x) * 4];
            texel[0] = uint8(x < kSize / 2 ? 40 + 3 * y : 200 - y);
            texel[1] = uint8(127 + int(x % 16) * 6 - 45);
            texel[2] = 0;
            texel[3] = 255;
        }
    GFXTexture* texture = Temporary<GFXTexture>(GFXTexture::kResourceType);
    const bool created = texture->CreateRGBA({.iFormat = ImageUtils::kFormatRGBA, .iWidth = kSize, .iHeight = kSize, .pPixels = image.data(), .iPixelBytes = image.size()});
    GFXPixelMap* pixelMap = Temporary<GFXPixelMap>(GFXPixelMap::kResourceType);
    if (GetParam())
    {
        // The effect needs OpenGL ES 2.0: a map of either kind leaves the frame plain.
        ObjectCameraAttributes* camera = pCamera->GetCameraAttributes();
        camera->fDistortionMapFactor = 1.0f;
        camera->fDistortionMapAmplitude = 0.1f;
        camera->SetDistortionPixelMap(pixelMap);
        EXPECT_LE(Testing::WorstChannelDifference(DrawAndRead().Bytes(), plain), 3);
        camera->SetDistortionPixelMap(nullptr);
        return;
    }
    ASSERT_TRUE(created);
    ASSERT_TRUE(pixelMap->Resize(kSize, kSize));
    ASSERT_TRUE(pixelMap->Lock());
    pixelMap->SetPixels(image.data(), image.size());
    pixelMap->Unlock(true);

    ObjectCameraAttributes* camera = pCamera->GetCameraAttributes();
    camera->fDistortionMapFactor = 0.5f;
    camera->fDistortionMapAmplitude = 0.2f;
    camera->aDistortionMapAddressingModes[0] = camera->aDistortionMapAddressingModes[1] = 1;
    const PostImage map = PostImage::FromBytes(kSize, kSize, image);
    const PostImage expected = PostImage::Render(kSize, kSize,
                                                 [&](float u, float v)
                                                 {
                                                     const PostImage::Colour m = map.Nearest(u, v);
                                                     const float du = m[0] * 2.0f - 254.0f / 255.0f, dv = m[1] * 2.0f - 254.0f / 255.0f;
                                                     return plain.Linear(u + du * 0.1f, v + dv * 0.1f);
                                                 });
    camera->SetDistortionTexture(texture);
    const PostImage byTexture = DrawAndRead();
    EXPECT_TRUE(Target()->IsEffectEnabled(11));
    EXPECT_EQ(Target()->GetDistortionTexture(), texture);
    EXPECT_LE(Testing::WorstChannelDifference(byTexture.Bytes(), expected), 3);
    EXPECT_GT(Testing::WorstChannelDifference(byTexture.Bytes(), plain), 16);

    camera->SetDistortionPixelMap(pixelMap);
    const PostImage byPixelMap = DrawAndRead();
    EXPECT_TRUE(Target()->IsEffectEnabled(11));
    EXPECT_EQ(Target()->GetDistortionTexture(), pixelMap->GetTexture());
    EXPECT_EQ(byPixelMap.Bytes(), byTexture.Bytes());
    EXPECT_LE(Testing::WorstChannelDifference(byPixelMap.Bytes(), expected), 3);

    // A pixel map never sized has no image yet: the effect is off and the frame plain.
    camera->SetDistortionPixelMap(Temporary<GFXPixelMap>(GFXPixelMap::kResourceType));
    EXPECT_LE(Testing::WorstChannelDifference(DrawAndRead().Bytes(), plain), 3);
    EXPECT_FALSE(Target()->IsEffectEnabled(11));
    EXPECT_EQ(Target()->GetDistortionTexture(), nullptr);
    camera->SetDistortionPixelMap(nullptr);
}

// Plug-ins get the texture object of the retained frame while offscreen rendering keeps one.
TEST_P(RendererPostProcessLiveTest, PlugInsReadTheRetainedFrameByItsTextureObject)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    NewBox(Vector3(0.0f, 0.0f, 0.0f));
    ASSERT_TRUE(DrawFrame());
    EXPECT_TRUE(RetainedBackingHandle(0.0f, 0.0f).empty());
    GFXRenderTarget* target = Target();
    target->SetBlitToScreen(true);
    target->SetRetainedBacking(true, 2);
    ASSERT_TRUE(target->SetOffscreenRenderingEnabled(true));
    const PostImage shown = DrawAndRead();
    pKernel->GetMainRenderTarget()->AdvanceRetainedBacking();
    const std::vector<QelX::AIVariable> outputs = RetainedBackingHandle(0.4f, -0.7f);
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].iType, QelX::AIVariable::kTypeHandle);
    ASSERT_NE(target->GetRetainedBackingTexture(), nullptr);
    EXPECT_EQ(outputs[0].iHandle, target->GetRetainedBackingTexture()->GetDeviceHandle());
    EXPECT_NE(outputs[0].iHandle, 0u);
    EXPECT_TRUE(RetainedBackingHandle(1.0f, 0.0f).empty());
    EXPECT_TRUE(RetainedBackingHandle(0.0f, -1.0f).empty());
    // The blitted frame is the view itself.
    target->SetOffscreenRenderingEnabled(false);
    EXPECT_LE(Testing::WorstChannelDifference(DrawAndRead().Bytes(), shown), 3);
}

// A game sets a 16-texel colour cube from a TGA frame strip as the scene's grading table: one that
// inverts colours inverts the frame; a second one fades in over the scene's fade time, the two mixed
// on the way. OpenGL ES 1.1 makes no 3D textures: the strip is refused and the frame stays plain.
TEST_P(RendererPostProcessLiveTest, AGradingStripSetByTheSceneInvertsTheFrameAndFadesIntoTheNext)
{
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    const Quorin::Testing::TempFolder folder;
    pKernel->SetRootPath(folder.Path().c_str());
    for (const auto& [name, entry] : {std::pair{"Invert", &Testing::InvertingEntry}, std::pair{"Swap", &Testing::SwappingEntry}})
    {
        const std::vector<uint8> strip = Testing::TableStripFile(entry);
        folder.Write(std::string("Resources/Textures/") + name + ".tga", std::string(strip.begin(), strip.end()));
    }
    NewBox(Vector3(0.0f, 0.0f, 0.0f));
    NewLight(ObjectLightAttributes::kKindDirectional, 0xFFFFFFFF, Vector3(0.0f, 0.0f, 0.0f), 1.0f, Quaternion());
    const PostImage plain = DrawAndRead();
    const std::vector<uint8> plainBytes = plain.Bytes();
    const auto setTable = [this](const char* name) { ScenePackage::SetColorGradingTexture({pScene}, {name, uint32(std::strlen(name))}); };

    Testing::LogRecorder log;
    pScene->SetColorGradingIntensity(1.0f);
    setTable("Invert");
    if (GetParam())
    {
        EXPECT_EQ(pScene->GetColorGradingTexture(), nullptr);
        EXPECT_EQ(Testing::LogRecorder::CountBeginningWith("Volume texture required for color grading LUT, ignoring this one: Invert"), 1u);
        EXPECT_LE(Testing::WorstChannelDifference(DrawAndRead().Bytes(), plain), 3);
        return;
    }
    ASSERT_NE(pScene->GetColorGradingTexture(), nullptr);
    EXPECT_TRUE(Testing::LogRecorder::Warnings().empty());
    // The frame's colours as the tables give them, `invert` of the inverting one mixed with the rest
    // of the swapping one.
    const auto graded = [&](float invert)
    {
        std::vector<uint8> bytes = plainBytes;
        for (size_t i = 0; i < bytes.size(); i += 4)
        {
            const std::array<uint8, 3> colour = {plainBytes[i], plainBytes[i + 1], plainBytes[i + 2]};
            for (uint32 k = 0; k < 3; ++k)
                bytes[i + k] = uint8(std::lround(invert * Testing::LinearLookup(Testing::InvertingEntry, colour, k) +
                                                 (1.0f - invert) * Testing::LinearLookup(Testing::SwappingEntry, colour, k)));
        }
        return PostImage::FromBytes(kSize, kSize, bytes);
    };
    // The table fades in over the scene's fade time, from the plain frame.
    EXPECT_LE(Testing::WorstChannelDifference(DrawAndRead().Bytes(), plain), 1);
    pScene->SetColorGradingFadeTimer(pScene->GetColorGradingFadeTime());
    const PostImage inverted = DrawAndRead();
    EXPECT_LE(Testing::WorstChannelDifference(inverted.Bytes(), graded(1.0f)), 1);
    // Inverting loses nothing: every channel is the plain one's complement.
    for (size_t i = 0; i < plainBytes.size(); i += 4)
        EXPECT_NEAR(int(inverted.Bytes()[i]), 255 - int(plainBytes[i]), 1) << i;

    pScene->SetColorGradingFadeTime(2.0f);
    setTable("Swap");
    EXPECT_EQ(pScene->GetPreviousColorGradingTexture()->GetName(), String("Invert"));
    // A quarter of the way (half a second of two), a quarter of the new table over the old one.
    pScene->SetColorGradingFadeTimer(0.5f);
    EXPECT_LE(Testing::WorstChannelDifference(DrawAndRead().Bytes(), graded(0.75f)), 1);
    pScene->SetColorGradingFadeTimer(2.0f);
    EXPECT_LE(Testing::WorstChannelDifference(DrawAndRead().Bytes(), graded(0.0f)), 1);

    // Offscreen, the grading goes into the buffer the frame is blitted from.
    GFXRenderTarget* target = Target();
    target->SetBlitToScreen(true);
    ASSERT_TRUE(target->SetOffscreenRenderingEnabled(true));
    EXPECT_LE(Testing::WorstChannelDifference(DrawAndRead().Bytes(), graded(0.0f)), 1);
    target->SetOffscreenRenderingEnabled(false);
    // Without intensity, the plain frame.
    pScene->SetColorGradingIntensity(0.0f);
    EXPECT_LE(Testing::WorstChannelDifference(DrawAndRead().Bytes(), plain), 1);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, RendererPostProcessLiveTest, ::testing::Values(true, false), Testing::BackEndName);
}
}
