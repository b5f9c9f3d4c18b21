#include "EngineCore/HighLevel/Object/ObjectProjectorAttributes.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/RendererTestSupport.h"
#include "Tests/Support/TempFolder.h"
#include "Tests/Support/WaitUntil.h"
#include "Tools/Movie/OggTheoraWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
// A black panel square to the camera, and a projector five units in front of it looking at it: an
// alpha-blend projector whose colour 0x808080 the pass doubles, so that where it falls the panel shows
// its map's colours as they are. Projectors are drawn by the program back end only.
class ProjectorMapsLiveTest : public Testing::RendererLiveTestBase<64>
{
protected:
    void SetUp() override
    {
        RendererLiveTestBase::SetUp();
        if (HasFatalFailure())
            return;
        pScene->SetBackgroundColor(0x000000FF);
        pScene->SetAmbientColor(0x000000FF);
        GFXMaterial* black = Temporary<GFXMaterial>(GFXMaterial::kResourceType);
        black->SetEmissive(0x000000FF);
        black->SetAmbient(0x000000FF);
        black->SetDiffuse(0x000000FF);
        GFXMesh* panel = Temporary<GFXMesh>(GFXMesh::kResourceType);
        ASSERT_TRUE(GFXMeshGenerator::GetInstance().CreateBox(panel->AddSubset(), Vector3(8.0f, 8.0f, 0.2f), Vector3(0.0f, 0.0f, 0.0f)));
        panel->UpdateBoundingVolumes();
        NewBox(Vector3(0.0f, 0.0f, 0.0f), black, panel);
        Object* object = New(Object::kTypeProjector);
        pProjector = object->GetProjectorAttributes();
        pProjector->SetColor(0x808080FF);
        pProjector->SetFieldOfView(0.3f);
        object->GetTransform().SetTranslation(Vector3(0.0f, 0.0f, 5.0f), kParentSpace);
        object->SetFlags(Object::kFlagVisible, true);
        ASSERT_TRUE(pScene->AddObject(object));
    }

    // An 8 x 8 texture framed by the map picture.
    GFXTexture* FramedTexture(uint32 colour)
    {
        GFXTexture* texture = Temporary<GFXTexture>(GFXTexture::kResourceType);
        const std::vector<uint8> texels = Framed(colour, 8);
        EXPECT_TRUE(texture->CreateRGBA({.iFormat = ImageUtils::kFormatRGBA, .iWidth = 8, .iHeight = 8, .pPixels = texels.data(), .iPixelBytes = texels.size()}));
        return texture;
    }

    // A `side` x `side` map of one colour (0xRRGGBB) in a black frame one texel wide: the projection
    // clamps its map, so past the projector's frustum its edge, black on the black panel, goes on.
    static std::vector<uint8> Framed(uint32 colour, uint32 side)
    {
        std::vector<uint8> texels;
        for (uint32 y = 0; y < side; ++y)
            for (uint32 x = 0; x < side; ++x)
            {
                const uint32 c = x == 0 || y == 0 || x + 1 == side || y + 1 == side ? 0 : colour;
                texels.insert(texels.end(), {uint8(c >> 16), uint8(c >> 8), uint8(c), 255});
            }
        return texels;
    }

    // The pixels of the 6 x 6 square in the middle of the view that differ from `colour` (as the
    // doubled half grey shows it) by more than `tolerance` in a channel, and whether the view's corner,
    // on the panel but outside the projection, stayed black.
    std::string Mismatches(uint32 colour, int tolerance)
    {
        const std::vector<uint8> frame = ReadTarget();
        std::string found;
        for (uint32 y = kSize / 2 - 3; y < kSize / 2 + 3; ++y)
            for (uint32 x = kSize / 2 - 3; x < kSize / 2 + 3; ++x)
                for (uint32 c = 0; c < 3; ++c)
                {
                    const int expected = std::min(255, int(std::lround(double((colour >> (16 - 8 * c)) & 0xFF) * 256.0 / 255.0)));
                    const int seen = frame[(size_t(y) * kSize + x) * 4 + c];
                    if (std::abs(seen - expected) > tolerance)
                        found += "(" + std::to_string(x) + ", " + std::to_string(y) + ") channel " + std::to_string(c) + ": " + std::to_string(seen) +
                                 " for " + std::to_string(expected) + "\n";
                }
        for (uint32 c = 0; c < 3; ++c)
            if (frame[c] > tolerance)
                found += "the corner is not black: channel " + std::to_string(c) + " " + std::to_string(frame[c]) + "\n";
        return found;
    }

    ObjectProjectorAttributes* pProjector = nullptr;
};

// The projector casts a map of each kind that is no texture: a clip's frame, a render map's picture,
// a movie's frame once it plays and a pixel map's pixels.
TEST_P(ProjectorMapsLiveTest, EveryKindOfMapIsCast)
{
    if (GetParam())
        GTEST_SKIP() << "the fixed pipeline has no projector pass";
    [[maybe_unused]] const Testing::LeakCheckPause pause;
    Quorin::Testing::TempFolder files;
    files.Write(std::string("Resources/") + ResourceFactory::GetTypeFolder(MOVMovie::kResourceType) + "Clip.ogg", [] {
        Tools::MovieSpec spec;
        spec.iWidth = spec.iHeight = 16;
        spec.iFrameCount = 2;
        // Framed as the other maps, two pixels wide as the codec codes pairs of pixels.
        return Tools::EncodeOggTheora(spec, [](uint32_t, std::vector<uint8_t>& rgb) {
            for (uint32_t y = 0; y < 16; ++y)
                for (uint32_t x = 0; x < 16; ++x)
                {
                    const bool frame = x < 2 || y < 2 || x >= 14 || y >= 14;
                    const uint8_t colour[3] = {0xE0, 0x10, 0x10};
                    for (uint32_t c = 0; c < 3; ++c)
                        rgb[(y * 16 + x) * 3 + c] = frame ? 0 : colour[c];
                }
        });
    }());
    pKernel->SetRootPath(String((files.Path() + "/").c_str()));

    struct Case
    {
        const char* pName;
        uint32 iColour;
        // The codec may move a flat colour by a step or two.
        int iTolerance;
        std::function<void()> fnCast;
    };
    const Case cases[] = {
        {"texture clip", 0x20C040, 3,
         [&] {
             GFXTextureClip* clip = Temporary<GFXTextureClip>(GFXTextureClip::kResourceType);
             int32 index = -1;
             ASSERT_TRUE(clip->AddFrame(FramedTexture(0x20C040), index));
             pProjector->SetTextureClipMap(clip);
         }},
        {"render map", 0x4060E0, 3,
         [&] {
             GFXRenderMap* map = Temporary<GFXRenderMap>(GFXRenderMap::kResourceType);
             map->SetWidth(16);
             map->SetHeight(16);
             ASSERT_TRUE(map->CreateRenderTexture());
             GFXTexture* picture = map->GetColorTexture();
             ASSERT_EQ(picture->GetPixelFormat(), ImageUtils::kFormatRGBA);
             const std::vector<uint8> texels = Framed(0x4060E0, 16);
             ASSERT_TRUE(picture->Update({.pPixels = texels.data(), .iPixelBytes = texels.size()}));
             pProjector->SetRenderMap(map);
         }},
        {"movie", 0xE01010, 5,
         [&] {
             auto* movie = static_cast<MOVMovie*>(pKernel->GetResourceFactory()->GetResource(MOVMovie::kResourceType, String("Clip"), String(), false));
             ASSERT_NE(movie, nullptr);
             aTemporaries.push_back(movie);
             pProjector->SetMovieMap(movie);
             movie->Play();
             // The first draw opens the movie; the player converts a frame for a later one.
             ASSERT_TRUE(DrawFrame());
             ASSERT_TRUE(Quorin::Testing::WaitUntil([&] { return movie->IsFrameReady(); }));
         }},
        {"pixel map", 0xF0A020, 3,
         [&] {
             GFXPixelMap* map = Temporary<GFXPixelMap>(GFXPixelMap::kResourceType);
             ASSERT_TRUE(map->Resize(8, 8));
             ASSERT_TRUE(map->Lock());
             const std::vector<uint8> texels = Framed(0xF0A020, 8);
             map->SetPixels(texels.data(), texels.size());
             map->Unlock(true);
             pProjector->SetPixelMap(map);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        ASSERT_NO_FATAL_FAILURE(c.fnCast());
        ASSERT_TRUE(DrawFrame());
        EXPECT_EQ(Mismatches(c.iColour, c.iTolerance), "");
    }
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, ProjectorMapsLiveTest, ::testing::Values(true, false), Testing::BackEndName);
}
}
