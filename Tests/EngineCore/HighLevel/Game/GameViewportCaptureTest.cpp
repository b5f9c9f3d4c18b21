/*
 * Checks how a game saves its viewport as an image, either into the cache as a texture's file or
 * to the host through the game's callback. The second argument of SaveViewportToTexture chooses
 * between them, true for the cache. The fixture records both destinations in static containers,
 * can serve a small fixed picture as the render target's content, and registers a texture type
 * that counts its reloads. One flag makes both destinations refuse. SetUp clears the containers,
 * the flag and the counter, since static members outlive a single test.
 */
#include "Tests/Support/GameTestSupport.h"

#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/ResourceKind.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelBlock.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <map>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::GameTest;

// A texture that counts its reloads.
class CountingTexture : public Resource, public TaggedObject<kMemoryTagDebug0>
{
public:
    // Shared by all instances, because a test holds its texture only as a Resource and cannot read
    // a member of this class through it.
    static inline int iReloads = 0;

    CountingTexture() : Resource(ResourceKind::kTexture) {}
    static bool Create(Resource*& resource)
    {
        resource = new (QUORIN_HERE) CountingTexture();
        return true;
    }
    void Release() override
    {
        // DropReference tells whether the last reference is gone; only then may the object delete
        // itself.
        if (DropReference())
            delete this;
    }
    // Succeeds without a file, so registering a texture needs no data on disk.
    bool Load() override { return true; }
    bool Reload() override
    {
        ++iReloads;
        return true;
    }
    bool Save(const String&) override { return false; }
};

class GameViewportCaptureTest : public GameTest
{
protected:
    // Static because the callbacks capture nothing and can therefore reach only static members.
    static inline std::map<std::string, std::vector<uint8>> aCache;
    static inline std::vector<std::string> aHostFiles;
    // When set, the cache and host callbacks still record the file first and then report failure.
    static inline bool bRefuse = false;

    void SetUp() override
    {
        GameTest::SetUp();
        aCache.clear();
        aHostFiles.clear();
        bRefuse = false;
        CountingTexture::iReloads = 0;
        // The device is initialised before its main render target is handed to the kernel, since
        // captures read that target.
        ASSERT_TRUE(pKernel->GetGFXDevice()->Init({.iWidth = 480, .iHeight = 320}));
        pKernel->SetMainRenderTarget(pKernel->GetGFXDevice()->GetMainRenderTarget());
        pKernel->GetHost().SetCacheStoreBufferCallback(
            [](const String& name, const Buffer& buffer, void*) {
                // The bytes are copied, so tests can read them after the callback has returned.
                aCache[name.GetBuffer()].assign(buffer.GetData(), buffer.GetData() + buffer.GetDataSize());
                return !bRefuse;
            },
            nullptr);
        // Resources of kind 1 are CountingTexture objects from here on; the first test creates one
        // by that number.
        pKernel->GetResourceFactory()->SetCreateFunction(1, &CountingTexture::Create);
    }

    // The cache keeps image files with the textures: the file stored under that name's path.
    static const std::vector<uint8>* CachedFile(const std::string& name)
    {
        // Matches the whole path or its whole last part: shot.tga is found under a/shot.tga but
        // not under a/bigshot.tga. The pointer leads into aCache, so a later store under the same
        // path changes what it shows.
        for (const auto& [path, bytes] : aCache)
            if (path == name || path.ends_with("/" + name))
                return &bytes;
        return nullptr;
    }

    // The target reads back as a 6x4 image of one colour.
    void ServePixels()
    {
        pKernel->GetMainRenderTarget()->SetReadPixelsFunction(
            [](const GFXRenderTarget&, Buffer& storage, GFXPixelBlock& block, void*) {
                const uint8 pixel[4] = {10, 200, 30, 255};
                for (uint32 i = 0; i < 6 * 4; ++i)
                    if (!storage.AddData(4, pixel))
                        return false;
                // The data pointer is taken after the last AddData, because storage that grows may
                // move its content.
                block = {storage.GetData(), 6, 4, 24};
                return true;
            },
            nullptr);
    }

    Game* NewStartedGame(bool withCallback, const char* name = "Sample")
    {
        Game* game = NewGame(name);
        EXPECT_TRUE(game->Start());
        if (withCallback)
            game->SetSaveViewportCallback(
                [](GamePlayer* user, const String& name, Buffer& buffer, void*) {
                    // User ID, name and size form one line, so a test can compare the beginning
                    // and leave out the size.
                    aHostFiles.push_back(std::to_string(user->GetID()) + " " + name.GetBuffer() + " " + std::to_string(buffer.GetDataSize()));
                    return !bRefuse;
                },
                nullptr);
        return game;
    }
};

TEST_F(GameViewportCaptureTest, ACaptureWithoutExtensionIsCachedAsTGAAndReloadsTheTexture)
{
    ServePixels();
    Game* game = NewStartedGame(true);
    // The texture is registered under the name shot before the capture, so that there is something
    // to reload.
    Resource* texture = pKernel->GetResourceFactory()->CreateRegisteredResource(1, "shot", pKernel->GetDataRootPath());
    ASSERT_NE(texture, nullptr);
    ASSERT_TRUE(game->SaveViewportToTexture("shot", true, 0, 0));
    ASSERT_NE(CachedFile("shot.tga"), nullptr);
    const std::vector<uint8>& file = *CachedFile("shot.tga");
    uint32 width, height, bytesPerPixel;
    ASSERT_TRUE(ImageUtils::ReadTGAHeader(file.data(), uint32(file.size()), width, height, bytesPerPixel));
    EXPECT_EQ(width, 6u);
    EXPECT_EQ(height, 4u);
    EXPECT_EQ(bytesPerPixel, 4u);
    // 6 by 4 pixels of 4 bytes each, 96 bytes in all.
    std::vector<uint8> pixels(6 * 4 * 4);
    ASSERT_TRUE(ImageUtils::DecodeTGA(file.data(), uint32(file.size()), 6, 4, pixels.data()));
    // The first pixel must come back with the four bytes that ServePixels put in, in the same
    // order.
    EXPECT_EQ(std::vector<uint8>(pixels.begin(), pixels.begin() + 4), (std::vector<uint8>{10, 200, 30, 255}));
    EXPECT_EQ(CountingTexture::iReloads, 1);

    // With an extension the texture name drops it.
    ASSERT_TRUE(game->SaveViewportToTexture("shot.bmp", true, 0, 0));
    ASSERT_NE(CachedFile("shot.bmp"), nullptr);
    // A BMP file begins with the letters BM, so the first byte shows that the extension chose the
    // format.
    EXPECT_EQ(CachedFile("shot.bmp")->at(0), 'B');
    EXPECT_EQ(CountingTexture::iReloads, 2);
    // A host callback is set, but captures for the cache do not go through it.
    EXPECT_TRUE(aHostFiles.empty());
    texture->Release();
}

TEST_F(GameViewportCaptureTest, TheHostGetsTheFileThroughTheGamesCallback)
{
    ServePixels();
    Game* game = NewStartedGame(true);
    ASSERT_TRUE(game->SaveViewportToTexture("screen.jpg", false, 0, 0));
    ASSERT_EQ(aHostFiles.size(), 1u);
    // The first 13 characters are the user ID, the name and the spaces around it. The size that
    // follows depends on the JPEG encoder and is not compared.
    EXPECT_EQ(aHostFiles[0].substr(0, 13), "0 screen.jpg ");
    EXPECT_TRUE(aCache.empty());
    // No extension means no format for the host.
    EXPECT_FALSE(game->SaveViewportToTexture("screen", false, 0, 0));
    bRefuse = true;
    EXPECT_FALSE(game->SaveViewportToTexture("screen.tga", false, 0, 0));
    // The refused screen.tga was still offered to the callback and recorded beside screen.jpg. The
    // name without an extension never got that far.
    EXPECT_EQ(aHostFiles.size(), 2u);
}

TEST_F(GameViewportCaptureTest, TheScreenRotationTurnsTheFile)
{
    ServePixels();
    Game* game = NewStartedGame(true);
    pKernel->GetGFXDevice()->SetScreenRotation(90);
    ASSERT_TRUE(game->SaveViewportToTexture("turned.bmp", true, 0, 0));
    ASSERT_NE(CachedFile("turned.bmp"), nullptr);
    const std::vector<uint8>& file = *CachedFile("turned.bmp");
    // A BMP header has the width at byte 18 and the height at byte 22, low byte first, so one byte
    // is enough for such small sizes. Turning by 90 degrees makes the 6x4 picture 4 wide and 6
    // high.
    EXPECT_EQ(file[18], 4);
    EXPECT_EQ(file[22], 6);
}

TEST_F(GameViewportCaptureTest, FailuresStoreNothing)
{
    Game* game = NewStartedGame(false);
    ServePixels();
    // No save-viewport callback, even for the cache.
    EXPECT_FALSE(game->SaveViewportToTexture("shot", true, 0, 0));
    Game* other = NewStartedGame(true, "Other");
    // This game has the callback, so here it is the extension that makes the capture fail.
    EXPECT_FALSE(other->SaveViewportToTexture("shot.PNG", true, 0, 0));
    EXPECT_TRUE(aCache.empty());
    // A target nobody reads back.
    pKernel->GetMainRenderTarget()->SetReadPixelsFunction(nullptr, nullptr);
    EXPECT_FALSE(other->SaveViewportToTexture("shot.tga", true, 0, 0));
    EXPECT_TRUE(aCache.empty());
    // The cache refuses.
    ServePixels();
    // The cache callback records the bytes before it refuses, so this last case checks only the
    // result and not aCache.
    bRefuse = true;
    EXPECT_FALSE(other->SaveViewportToTexture("shot.tga", true, 0, 0));
}
}
}
