/*
 * Checks how a render map picks its texture sizes, which depth storage and framebuffer it makes
 * for the device's abilities, and what its file holds. The recording host stands in for the
 * graphics device: tests switch its capabilities and read back its uploads and destroyed
 * framebuffers. The desired size is kept apart from the size in use: Resize fits the request
 * within it, and only the desired size is saved. Textures on the device come from Resize or
 * CreateRenderTexture, not from creating or loading the resource.
 */
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/RecordingTextureHost.h"
#include "Tests/Support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;
using Testing::RecordingTextureHost;

class GFXRenderMapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sRoot = (oFolder / "").c_str();
        CoreServices::SetRootPath(&sRoot);
        std::filesystem::create_directories(oFolder / "Resources/RenderMaps");
        oHost.oFactory.SetCreateFunction(GFXRenderMap::kResourceType, &GFXRenderMap::Allocate);
        pMap = static_cast<GFXRenderMap*>(oHost.oFactory.CreateResource(GFXRenderMap::kResourceType, String("Mirror"), String(), false));
    }
    void TearDown() override
    {
        // Null when creating the map failed, or when a test released it and could not load it
        // again.
        if (pMap)
            pMap->Release();
        CoreServices::SetRootPath(nullptr);
    }

    LogRecorder oLog;
    RecordingTextureHost oHost;
    Quorin::Testing::TempFolder oFolder;
    String sRoot;
    GFXRenderMap* pMap = nullptr;
};

TEST_F(GFXRenderMapTest, SizesArePowersOfTwoWithinTheDesiredSize)
{
    ASSERT_NE(pMap->GetColorTexture(), nullptr);
    // The colour texture object exists from the start, but has no device handle until the first
    // resize.
    EXPECT_EQ(pMap->GetColorTexture()->GetDeviceHandle(), 0u);
    // Each side is limited to the desired 256 and then rounded down to a power of two: 300 becomes
    // 256, and 200 becomes 128.
    ASSERT_TRUE(pMap->Resize(300, 200));
    EXPECT_EQ(pMap->GetColorTexture()->GetWidth(), 256);
    EXPECT_EQ(pMap->GetColorTexture()->GetHeight(), 128);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Resized RenderMap 'Mirror' : 256x128 (desired : 256x256)"), 1u);
    // Without depth textures the depth is a render buffer; the framebuffer joins the two.
    ASSERT_NE(pMap->GetDepthTexture(), nullptr);
    EXPECT_EQ(pMap->GetDepthTexture()->GetKind(), GFXTexture::kKindRenderBuffer);
    EXPECT_NE(pMap->GetFramebuffer(), 0u);

    ASSERT_TRUE(pMap->Resize(1024, 1024));
    EXPECT_EQ(pMap->GetColorTexture()->GetWidth(), 256);
    EXPECT_EQ(pMap->GetColorTexture()->GetHeight(), 256);
    // The framebuffer made for 256x128 is destroyed when the size changes.
    EXPECT_EQ(oHost.aDestroyedFramebuffers.size(), 1u);
    const size_t uploads = oHost.aUploads.size();
    ASSERT_TRUE(pMap->CreateRenderTexture());
    // The size is already right, so asking again uploads nothing.
    EXPECT_EQ(oHost.aUploads.size(), uploads);

    pMap->SetWidth(64);
    oHost.oCaps.bDepthTextures = true;
    // A request of 0 is raised to 1, the smallest side, and 100 is rounded down to 64.
    ASSERT_TRUE(pMap->Resize(0, 100));
    EXPECT_EQ(pMap->GetColorTexture()->GetWidth(), 1);
    EXPECT_EQ(pMap->GetColorTexture()->GetHeight(), 64);
    EXPECT_EQ(pMap->GetDepthTexture()->GetKind(), GFXTexture::kKindRenderTextureEmpty);
}

TEST_F(GFXRenderMapTest, AMissingFramebufferLeavesAColourTexture)
{
    // The capability is still reported here and only the creation fails, which gives a warning.
    // The map then drops its depth but keeps the colour texture, and the call still succeeds.
    oHost.bFramebuffers = false;
    ASSERT_TRUE(pMap->CreateRenderTexture());
    EXPECT_EQ(LogRecorder::Warnings().back(), "Could not create RenderMap RTT object");
    EXPECT_EQ(pMap->GetDepthTexture(), nullptr);
    EXPECT_EQ(pMap->GetFramebuffer(), 0u);
    EXPECT_NE(pMap->GetColorTexture()->GetDeviceHandle(), 0u);

    oHost.oCaps.bFramebufferObjects = false;
    // The earlier warning has to go, or the check for no warnings below would find it. Without the
    // capability no framebuffer is attempted, so there is nothing to warn about.
    LogRecorder::Clear();
    ASSERT_TRUE(pMap->Resize(64, 64));
    EXPECT_EQ(pMap->GetDepthTexture(), nullptr);
    EXPECT_TRUE(LogRecorder::Warnings().empty());

    oHost.bInitialized = false;
    EXPECT_FALSE(pMap->Resize(32, 32));
}

TEST_F(GFXRenderMapTest, TheFileKeepsTheDesiredSizeAndLoadingMakesNoTextures)
{
    pMap->SetWidth(512);
    pMap->SetHeight(128);
    ASSERT_TRUE(pMap->Save(String()));
    // Given up before it is requested again, so that the sizes come from the file and not from the
    // object still in memory. Reusing pMap lets TearDown release the loaded map.
    pMap->Release();
    pMap = static_cast<GFXRenderMap*>(oHost.oFactory.GetResource(GFXRenderMap::kResourceType, String("Mirror"), String(), false));
    ASSERT_NE(pMap, nullptr);
    EXPECT_EQ(pMap->GetDesiredWidth(), 512);
    EXPECT_EQ(pMap->GetDesiredHeight(), 128);
    EXPECT_TRUE(oHost.aUploads.empty());
    EXPECT_TRUE(pMap->Reload());

    const std::string saved = Quorin::Testing::TempFolder::Read(oFolder / "Resources/RenderMaps/Mirror.rmp");
    ASSERT_EQ(saved.size(), 8u + 8u);
    // 8 bytes of header, 4 of width and a single byte of height: the cut falls inside the second
    // size.
    oFolder.Write("Resources/RenderMaps/Cut.rmp", saved.substr(0, 13));
    EXPECT_EQ(oHost.oFactory.GetResource(GFXRenderMap::kResourceType, String("Cut"), String(), false), nullptr);
}

TEST_F(GFXRenderMapTest, AResourceInAProjectFolderLoadsBackFromWhereItWasSaved)
{
    std::filesystem::create_directories(oFolder / "Level1/Resources/RenderMaps");
    // The part before the slash is the project folder, which goes in front of Resources in the
    // path, while the file itself is named only Mirror.
    GFXRenderMap* map = static_cast<GFXRenderMap*>(oHost.oFactory.CreateResource(GFXRenderMap::kResourceType, String("Level1/Mirror"), String(), false));
    ASSERT_NE(map, nullptr);
    map->SetWidth(64);
    map->SetHeight(32);
    ASSERT_TRUE(map->Save(String()));
    map->Release();
    EXPECT_TRUE(std::filesystem::exists(oFolder / "Level1/Resources/RenderMaps/Mirror.rmp"));
    GFXRenderMap* loaded = static_cast<GFXRenderMap*>(oHost.oFactory.GetResource(GFXRenderMap::kResourceType, String("Level1/Mirror"), String(), false));
    ASSERT_NE(loaded, nullptr);
    // 64 and 32 differ from the default of 256, so they can only have come from the saved file.
    EXPECT_EQ(loaded->GetDesiredWidth(), 64);
    EXPECT_EQ(loaded->GetDesiredHeight(), 32);
    loaded->Release();
}
}
}
