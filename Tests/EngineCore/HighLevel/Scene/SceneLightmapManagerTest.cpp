/*
 * Checks the lightmap manager on live scenes: sharing of equal pixels, refusal of objects and
 * pixels it cannot use, the limit on texture size, and the exact bytes of a save. Each test makes
 * slabs through the fixture, gives them pixels with SetObjectLightmap, and then looks both at the
 * manager's counts and at the texture on each object's instance. The game option has to be set
 * before a lightmap is, because the texture is made or left out while the lightmap is being set.
 */
#include "Tests/Support/LightmapTestSupport.h"

#include "EngineCore/HighLevel/Game/GameOption.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LightmapTest;

class SceneLightmapManagerTest : public LightmapTest
{
protected:
    // Makes a new game the current one and sets the option on it. The game stays current
    // afterwards, so the value also holds for lightmaps that the same test sets later.
    void SetOption(uint32 value)
    {
        Game* game = NewGame();
        pKernel->SetCurrentGame(game);
        game->SetOption(kOptionMaxLightmapSize, value, false);
    }
};

// The counts tell blocks from users: three objects but two blocks, because the first two have
// equal pixels, type and sides. A block stays while one object still uses it, so removing the
// first object's lightmap changes nothing for the second.
TEST_F(SceneLightmapManagerTest, IdenticalPixelsShareOneLightmapThatGoesWithItsLastObject)
{
    Object* first = NewSlab();
    Object* second = NewSlab();
    Object* other = NewSlab();
    const std::vector<uint8> pixels = Pixels(4 * 2 * 3, 1);
    ASSERT_TRUE(Lightmaps().SetObjectLightmap(first->GetID(), SceneLightmapManager::kTypeRGB, 4, 2, pixels.data()));
    ASSERT_TRUE(Lightmaps().SetObjectLightmap(second->GetID(), SceneLightmapManager::kTypeRGB, 4, 2, pixels.data()));
    ASSERT_TRUE(Lightmaps().SetObjectLightmap(other->GetID(), SceneLightmapManager::kTypeRGB, 4, 2, Pixels(24, 2).data()));
    EXPECT_EQ(Lightmaps().GetLightmapCount(), 2u);
    EXPECT_EQ(Lightmaps().GetObjectLightmapCount(), 3u);
    GFXTexture* shared = Instance(first)->GetLightmapTexture();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(Instance(second)->GetLightmapTexture(), shared);
    // The same type and sides but another seed: the pixels decide what is shared.
    EXPECT_NE(Instance(other)->GetLightmapTexture(), shared);
    EXPECT_EQ(shared->GetWidth(), 4);
    EXPECT_EQ(shared->GetHeight(), 2);
    uint32 key = 0;
    ASSERT_TRUE(Lightmaps().GetObjectLightmapKey(second->GetID(), key));
    // The key is the CRC-32 over all 24 pixel bytes, and it is the same for each object that
    // shares the block.
    EXPECT_EQ(key, Crc32::Compute(uint32(pixels.size()), pixels.data(), 0));

    Lightmaps().RemoveObjectLightmap(first->GetID());
    EXPECT_EQ(Lightmaps().GetLightmapCount(), 2u);
    EXPECT_NE(Lightmaps().GetObjectLightmap(second->GetID()), nullptr);
    Lightmaps().RemoveObjectLightmap(second->GetID());
    EXPECT_EQ(Lightmaps().GetLightmapCount(), 1u);
    // The instances keep what they were given.
    EXPECT_EQ(Instance(first)->GetLightmapTexture(), shared);

    // A new lightmap for an object replaces its old one, which goes when nothing else uses it.
    ASSERT_TRUE(Lightmaps().SetObjectLightmap(other->GetID(), SceneLightmapManager::kTypeLuminance, 2, 2, Pixels(4, 3).data()));
    // Still one: the RGB block that only this object used went as the luminance block came.
    EXPECT_EQ(Lightmaps().GetLightmapCount(), 1u);
    EXPECT_EQ(Lightmaps().GetObjectLightmap(other->GetID())->iType, SceneLightmapManager::kTypeLuminance);
    Lightmaps().Clear();
    EXPECT_EQ(Lightmaps().GetLightmapCount(), 0u);
    EXPECT_EQ(Lightmaps().GetObjectLightmapCount(), 0u);
}

// Covers four IDs that cannot take a lightmap: an object that is no shape, a shape without a mesh,
// a shape with a mesh that was not added to the scene, and an ID that no object has. A refused
// call has to leave no trace, which the counts at the end check.
TEST_F(SceneLightmapManagerTest, OnlyShapesWithAMeshCarryALightmap)
{
    Object* plain = New();
    ASSERT_TRUE(pScene->AddObject(plain));
    Object* empty = New(Object::kTypeShape);
    ASSERT_TRUE(pScene->AddObject(empty));
    Object* outside = New(Object::kTypeShape);
    ASSERT_TRUE(outside->GetShapeAttributes()->SetMesh(pMesh));
    const std::vector<uint8> pixels = Pixels(3, 4);
    for (const uint32 id : {plain->GetID(), empty->GetID(), outside->GetID(), 999u})
        EXPECT_FALSE(Lightmaps().SetObjectLightmap(id, SceneLightmapManager::kTypeRGB, 1, 1, pixels.data())) << id;
    // Pixels without a size or of an unknown type.
    Object* slab = NewSlab();
    // The slab itself would do, so only the zero width, and in the next call the type, can be the
    // reason for the refusal.
    EXPECT_FALSE(Lightmaps().SetObjectLightmap(slab->GetID(), SceneLightmapManager::kTypeRGB, 0, 4, pixels.data()));
    EXPECT_FALSE(Lightmaps().SetObjectLightmap(slab->GetID(), 3, 1, 1, pixels.data()));
    EXPECT_EQ(Lightmaps().GetLightmapCount(), 0u);
    EXPECT_EQ(Lightmaps().GetObjectLightmapCount(), 0u);
}

TEST_F(SceneLightmapManagerTest, TheOptionRoundsToThePowerOfTwoNearestBelowAtHalfway)
{
    // Halfway values go down: 3 lies midway between 2 and 4 and gives 2, and 384 lies midway
    // between 256 and 512 and gives 256, while 385 gives 512. The power above 0xFFFFFFFF does not
    // fit in 32 bits, so that value gives 0x80000000.
    const std::pair<uint32, uint32> cases[] = {{1, 1}, {2, 2}, {3, 2}, {5, 4}, {6, 4}, {7, 8}, {300, 256}, {384, 256}, {385, 512},
                                               {400, 512}, {4096, 4096}, {0xFFFFFFFF, 0x80000000}};
    for (const auto& [value, rounded] : cases)
        EXPECT_EQ(SceneLightmapManager::RoundToPowerOfTwo(value), rounded) << value;
}

// The device allows 2048; the game's option lowers that limit, and larger lightmaps are resampled.
TEST_F(SceneLightmapManagerTest, TexturesStayWithinTheDeviceAndTheGamesSize)
{
    struct Case
    {
        // Wider than the option itself, so that -1 can stand for "no game" beside each uint32
        // value.
        int64 iOption;
        uint8 iType;
        uint32 iWidth, iHeight;
        uint32 iTextureWidth, iTextureHeight;
        uint8 iFormat;
    };
    // Each side is limited on its own, so the shape may change: with option 300, rounded to 256, a
    // 1024x512 lightmap gets a 256x256 texture. Option 400 rounds up to 512 and touches only the
    // longer side. Option 4096 is above the device's limit, so 2048 holds. The first case has to
    // stay first, since SetOption leaves a game current for the later ones.
    const Case cases[] = {
        // No game: the device's limit.
        {-1, SceneLightmapManager::kTypeRGB, 1024, 512, 1024, 512, ImageUtils::kFormatRGB},
        {300, SceneLightmapManager::kTypeRGB, 1024, 512, 256, 256, ImageUtils::kFormatRGB},
        {300, SceneLightmapManager::kTypeRGB, 128, 64, 128, 64, ImageUtils::kFormatRGB},
        {384, SceneLightmapManager::kTypeLuminance, 300, 16, 256, 16, ImageUtils::kFormatLuminance},
        {400, SceneLightmapManager::kTypeRGB, 1024, 512, 512, 512, ImageUtils::kFormatRGB},
        {4096, SceneLightmapManager::kTypeRGB, 4096, 8, 2048, 8, ImageUtils::kFormatRGB},
        {256, SceneLightmapManager::kTypeRGB565, 64, 32, 64, 32, ImageUtils::kFormatRGB565},
        // Packed pixels are spread to bytes before averaging.
        {256, SceneLightmapManager::kTypeRGB565, 512, 32, 256, 32, ImageUtils::kFormatRGB},
    };
    // A new seed for each case gives new pixels. Three cases use a 1024x512 RGB lightmap, and with
    // equal pixels the later ones would share the block, and the texture, made under an earlier
    // option.
    uint8 seed = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.iOption << " " << c.iWidth << "x" << c.iHeight << " type " << int(c.iType));
        if (c.iOption >= 0)
            SetOption(uint32(c.iOption));
        Object* slab = NewSlab();
        const std::vector<uint8> pixels = Pixels(c.iWidth * c.iHeight * SceneLightmapManager::GetBytesPerPixel(c.iType), ++seed);
        ASSERT_TRUE(Lightmaps().SetObjectLightmap(slab->GetID(), c.iType, c.iWidth, c.iHeight, pixels.data()));
        const GFXTexture* texture = Instance(slab)->GetLightmapTexture();
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetWidth(), c.iTextureWidth);
        EXPECT_EQ(texture->GetHeight(), c.iTextureHeight);
        EXPECT_EQ(texture->GetMipCount(), 1);
        // The lightmap keeps the sides it was given, for saving.
        EXPECT_EQ(Lightmaps().GetObjectLightmap(slab->GetID())->iWidth, c.iWidth);
        // R,G,B goes to the device's preferred colour layout.
        if (c.iFormat == ImageUtils::kFormatRGB)
            EXPECT_GE(texture->GetBytesPerPixel(), 3);
        else
            EXPECT_EQ(texture->GetPixelFormat(), c.iFormat);
    }
}

// With the option at 0 both objects are still recorded and share one block, but that block has no
// texture. Setting the lightmap also clears what the instance showed before, so no old texture
// stays on it.
TEST_F(SceneLightmapManagerTest, AGameThatAllowsNoLightmapTexturesStillRecordsTheLightmaps)
{
    SetOption(0);
    Object* first = NewSlab();
    Object* second = NewSlab();
    const std::vector<uint8> pixels = Pixels(12, 5);
    // An earlier texture goes.
    Instance(first)->SetLightmapTexture(static_cast<GFXTexture*>(Named(GFXTexture::kResourceType, "Old")));
    for (const Object* slab : {first, second})
        ASSERT_TRUE(Lightmaps().SetObjectLightmap(slab->GetID(), SceneLightmapManager::kTypeRGB, 2, 2, pixels.data()));
    EXPECT_EQ(Lightmaps().GetLightmapCount(), 1u);
    EXPECT_EQ(Lightmaps().GetObjectLightmapCount(), 2u);
    EXPECT_EQ(Lightmaps().GetObjectLightmap(second->GetID())->pTexture, nullptr);
    EXPECT_EQ(Instance(first)->GetLightmapTexture(), nullptr);
    EXPECT_EQ(Instance(second)->GetLightmapTexture(), nullptr);
}

// A save keeps only the objects that can still show their lightmap, each block once.
TEST_F(SceneLightmapManagerTest, ASaveDropsObjectsThatCannotShowALightmapAndRefersToBlocksWrittenBefore)
{
    Object* first = NewSlab();
    Object* second = NewSlab();
    Object* bare = NewSlab(false);
    Object* gone = NewSlab();
    const std::vector<uint8> pixels = Pixels(12, 6);
    for (const Object* slab : {first, second, bare, gone})
        ASSERT_TRUE(Lightmaps().SetObjectLightmap(slab->GetID(), SceneLightmapManager::kTypeRGB, 2, 2, pixels.data()));
    // Removed only after its lightmap was set, so the save has to deal with an ID the scene no
    // longer holds.
    ASSERT_TRUE(pScene->RemoveObject(gone, true));
    File file;
    file.OpenInMemory(true);
    ASSERT_TRUE(Lightmaps().Save(file));
    // Save also changes the manager: of the four objects recorded above, the two that cannot show
    // a lightmap are gone from it afterwards.
    EXPECT_EQ(Lightmaps().GetObjectLightmapCount(), 2u);

    File expected;
    expected.OpenInMemory(true);
    // The casts fix the width of each value. The section's version and entry count take 5 bytes,
    // then the first entry has its ID, type, two sides and pixel size in 13 bytes, followed by the
    // compressed block.
    expected << uint8(2) << uint32(2) << first->GetID() << uint8(0) << uint16(2) << uint16(2) << uint32(12);
    expected.WriteCompressedBuffer(pixels.data(), 1, 12);
    // The second object's entry is 13 bytes: its ID, type 255, the key of the block written above
    // and a zero. Its pixels are not written again.
    expected << second->GetID() << uint8(255) << Crc32::Compute(12, pixels.data(), 0) << uint32(0);
    // Has to stop the test on a mismatch, because memcmp reads that many bytes from both buffers.
    ASSERT_EQ(file.GetDataSize(), expected.GetDataSize());
    EXPECT_EQ(std::memcmp(file.GetData(), expected.GetData(), file.GetDataSize()), 0);
}
}
}
