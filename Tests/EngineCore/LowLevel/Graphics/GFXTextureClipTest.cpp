/*
 * Checks how texture clips pick and hold their frames, how clips and cube textures come through a
 * save and a load, and which ranges a pixel buffer lets a caller lock. The clip and cube tests
 * share a fixture that points the engine's root at a temporary folder, so that what the factory's
 * resources save can be loaded back by name. Older and damaged files are made by editing the bytes
 * of a file saved just before, so those edits depend on the saved layout.
 */
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Core/ResourceKind.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureCube.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/RecordingTextureHost.h"
#include "Tests/Support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;
using Testing::RecordingTextureHost;

// Clips and cube textures of the factory, saved under a data root of their own.
class GFXTextureClipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sRoot = (oFolder / "").c_str();
        // Saves write into the kinds' folders, which a game's data root has.
        for (const char* folder : {"Resources/TextureClips", "Resources/TextureCubes"})
            std::filesystem::create_directories(oFolder / folder);
        // The root is handed over as a pointer to the member, so TearDown has to clear it: it runs
        // before sRoot is destroyed.
        CoreServices::SetRootPath(&sRoot);
        oHost.oFactory.SetCreateFunction(GFXTextureClip::kResourceType, &GFXTextureClip::Allocate);
        oHost.oFactory.SetCreateFunction(GFXTextureCube::kResourceType, &GFXTextureCube::Allocate);
    }
    void TearDown() override { CoreServices::SetRootPath(nullptr); }

    // The caller owns a reference to what comes back and must release it. A file the loader
    // refuses gives null.
    template <typename Kind>
    Kind* Get(const char* name)
    {
        return static_cast<Kind*>(oHost.oFactory.GetResource(Kind::kResourceType, String(name), String(), false));
    }
    GFXTextureClip* NewClip(const char* name)
    {
        return static_cast<GFXTextureClip*>(oHost.oFactory.CreateResource(GFXTextureClip::kResourceType, String(name), String(), false));
    }
    std::string ClipPath(const char* name) const { return oFolder / (std::string("Resources/TextureClips/") + name + ".txc"); }

    LogRecorder oLog;
    RecordingTextureHost oHost;
    Quorin::Testing::TempFolder oFolder;
    String sRoot;
};

TEST_F(GFXTextureClipTest, FramesFollowTheTimeAndWrap)
{
    GFXTextureClip* clip = NewClip("Flip");
    EXPECT_EQ(clip->GetFrameAt(0.5f), nullptr);
    std::vector<GFXTexture*> textures;
    for (int i = 0; i < 4; ++i)
    {
        textures.push_back(oHost.NewTexture());
        int32 index = -1;
        EXPECT_TRUE(clip->AddFrame(textures.back(), index));
        EXPECT_EQ(index, i);
        // One reference is the test's own, the other the clip's.
        EXPECT_EQ(textures.back()->GetReferenceCount(), 2u);
    }
    int32 index = 0;
    EXPECT_FALSE(clip->AddFrame(nullptr, index));
    EXPECT_EQ(index, -1);
    clip->SetDuration(2.0f);
    // Four frames over 2 seconds last 0.5 each: 0.6 falls in frame 1 and 1.9 in frame 3. The end,
    // 2.0, wraps to frame 0, and -0.5 counts back from the end to 1.5, which is frame 3.
    const std::pair<float, int> kTimes[] = {{0.0f, 0}, {0.6f, 1}, {1.9f, 3}, {2.0f, 0}, {-0.5f, 3}};
    for (const auto& [time, frame] : kTimes)
        EXPECT_EQ(clip->GetFrameAt(time), textures[size_t(frame)]) << time;
    clip->SetDuration(0.0f);
    EXPECT_EQ(clip->GetFrameAt(1.3f), textures[0]);

    clip->RemoveFrame(1);
    // An index past the end removes nothing: the count falls from 4 to 3 for frame 1 alone, and
    // the old frame 2 moves into its place.
    clip->RemoveFrame(7);
    EXPECT_EQ(clip->GetFrameCount(), 3u);
    EXPECT_EQ(clip->GetFrame(1), textures[2]);
    EXPECT_EQ(textures[1]->GetReferenceCount(), 1u);
    clip->Release();
    for (GFXTexture* texture : textures)
    {
        EXPECT_EQ(texture->GetReferenceCount(), 1u);
        texture->Release();
    }
}

TEST_F(GFXTextureClipTest, ASavedClipLoadsBackItsFramesAndDuration)
{
    GFXTextureClip* clip = NewClip("Fire");
    GFXTexture* first = Get<GFXTexture>("Flame1");
    GFXTexture* second = Get<GFXTexture>("Flame2");
    int32 index;
    clip->AddFrame(second, index);
    clip->AddFrame(first, index);
    // The same texture twice, and out of name order, so that the load has to keep both the order
    // and the repeat.
    clip->AddFrame(second, index);
    clip->SetDuration(0.75f);
    Array<ResourceRef> references;
    EXPECT_TRUE(clip->CollectReferencedResources(ResourceKind::kAny, references, false));
    EXPECT_EQ(references[0].sName, String("Flame2"));
    ASSERT_TRUE(clip->Save(String()));
    first->Release();
    second->Release();
    clip->Release();

    GFXTextureClip* loaded = Get<GFXTextureClip>("Fire");
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetFrameCount(), 3u);
    EXPECT_EQ(loaded->GetFrame(0)->GetName(), String("Flame2"));
    EXPECT_EQ(loaded->GetFrame(1)->GetName(), String("Flame1"));
    EXPECT_EQ(loaded->GetFrame(2), loaded->GetFrame(0));
    EXPECT_FLOAT_EQ(loaded->GetDuration(), 0.75f);
    EXPECT_TRUE(loaded->Reload());
    // Still 3, not 6: a reload replaces the frames instead of adding to them.
    EXPECT_EQ(loaded->GetFrameCount(), 3u);
    loaded->Release();
}

TEST_F(GFXTextureClipTest, OlderNewerAndDamagedClipFiles)
{
    GFXTextureClip* clip = NewClip("Old");
    GFXTexture* texture = Get<GFXTexture>("Stone");
    int32 index;
    clip->AddFrame(texture, index);
    clip->SetDuration(3.0f);
    ASSERT_TRUE(clip->Save(String()));
    texture->Release();
    clip->Release();
    const std::string saved = Quorin::Testing::TempFolder::Read(ClipPath("Old"));

    // Version 1: no duration, which stays 1.
    std::string older = saved.substr(0, saved.size() - 4);
    // Byte 7 holds the version, and the duration is the file's last four bytes, cut off just
    // above. The saved duration was 3, so reading 1 back shows the default and not a leftover.
    older[7] = 1;
    oFolder.Write("Resources/TextureClips/Old.txc", older);
    GFXTextureClip* loaded = Get<GFXTextureClip>("Old");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetFrameCount(), 1u);
    EXPECT_FLOAT_EQ(loaded->GetDuration(), 1.0f);
    loaded->Release();

    std::string newer = saved;
    newer[7] = 3;
    oFolder.Write("Resources/TextureClips/New.txc", newer);
    EXPECT_EQ(Get<GFXTextureClip>("New"), nullptr);

    // A frame count far past the names present, and a name that leaves the folders.
    std::string lying = saved.substr(0, 8) + std::string("\xFF\xFF\xFF\x7F", 4) + saved.substr(12);
    // Bytes 8 to 11 are the frame count, lowest byte first: this file claims 2,147,483,647 frames
    // and holds one name, and the loader keeps that one.
    oFolder.Write("Resources/TextureClips/Lying.txc", lying);
    loaded = Get<GFXTextureClip>("Lying");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetFrameCount(), 1u);
    loaded->Release();
    // The message counted below has to come from the next file alone.
    LogRecorder::Clear();
    // The header with its count of 1 is kept; then come a name length of 6, the six characters and
    // the saved duration.
    std::string outside = saved.substr(0, 12) + std::string("\x06\x00\x00\x00../Out", 10) + saved.substr(saved.size() - 4);
    oFolder.Write("Resources/TextureClips/Outside.txc", outside);
    loaded = Get<GFXTextureClip>("Outside");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetFrameCount(), 0u);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Could not load texture"), 1u);
    loaded->Release();
}

TEST_F(GFXTextureClipTest, CubeTexturesAreTheirHeaderAlone)
{
    GFXTextureCube* cube = static_cast<GFXTextureCube*>(oHost.oFactory.CreateResource(GFXTextureCube::kResourceType, String("Sky"), String(), false));
    ASSERT_TRUE(cube->Save(String()));
    cube->Release();
    const std::string path = oFolder / "Resources/TextureCubes/Sky.tcm";
    std::string saved = Quorin::Testing::TempFolder::Read(path);
    // These eight bytes are the whole file. Byte 7 is raised from 1 to 2 further down, and the
    // file is then refused.
    EXPECT_EQ(saved, std::string("\x03\x00\x00\x00RwX\x01", 8));
    cube = Get<GFXTextureCube>("Sky");
    ASSERT_NE(cube, nullptr);
    EXPECT_TRUE(cube->Reload());
    cube->Release();
    saved[7] = 2;
    oFolder.Write("Resources/TextureCubes/Later.tcm", saved);
    EXPECT_EQ(Get<GFXTextureCube>("Later"), nullptr);
}

TEST(GFXPixelBufferTest, LocksStayInsideTheBuffer)
{
    LogRecorder log;
    GFXPixelBuffer* buffer = nullptr;
    EXPECT_FALSE(GFXPixelBuffer::Create(16, 5, buffer));
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(LogRecorder::Lines().back().sText, "Unknown pixel buffer pixel format");

    ASSERT_TRUE(GFXPixelBuffer::Create(100, 2, buffer));
    EXPECT_EQ(buffer->GetBytesPerPixel(), 4u);
    ASSERT_TRUE(buffer->Lock(GFXPixelBuffer::kLockWrite, 0, 0));
    uint8* start = buffer->GetLockedData();
    // A lock from 0 with a count of 0 reaches the whole buffer: 100 pixels of 4 bytes end at byte
    // 399.
    start[399] = 7;
    // Locking again without an unlock between moves the lock: pixel 10 starts 10 * 4 = 40 bytes
    // in, and the new mode replaces the old.
    ASSERT_TRUE(buffer->Lock(GFXPixelBuffer::kLockRead, 10, 5));
    EXPECT_EQ(buffer->GetLockedData(), start + 40);
    EXPECT_EQ(buffer->GetLockMode(), uint32(GFXPixelBuffer::kLockRead));
    buffer->Unlock();
    EXPECT_EQ(buffer->GetLockedData(), nullptr);
    // 98 + 3 is 101, one past the 100 pixels. A start of 100 is refused too, even with a count of
    // 0.
    EXPECT_FALSE(buffer->Lock(GFXPixelBuffer::kLockRead, 98, 3));
    EXPECT_FALSE(buffer->Lock(GFXPixelBuffer::kLockRead, 100, 0));
    buffer->Release();

    ASSERT_TRUE(GFXPixelBuffer::Create(0, 1, buffer));
    EXPECT_FALSE(buffer->Lock(GFXPixelBuffer::kLockRead, 0, 0));
    EXPECT_EQ(LogRecorder::Warnings().back(), "Locking an empty pixel buffer");
    buffer->Release();
}
}
}
