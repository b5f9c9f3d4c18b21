#include "Tests/EngineCore/HighLevel/Terrain/TerrainTestSupport.h"

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/ResourceKind.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureUpload.h"
#include "Tests/Support/HostCacheCallbacks.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/RecordingTextureHost.h"
#include "Tests/Support/ResourceRefLists.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/Texture/TextureFileWriter.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::TerrainTest;
using Tools::TerrainDescription;

// The host's file cache as a table of name → status: an added file waits at 0 until the test sets it;
// a name it never took answers -1. The callbacks go away with it.
class FakeHostCache
{
public:
    explicit FakeHostCache(KernelHost& host) : rHost(host)
    {
        host.SetCacheAddFileCallback(&FakeHostCache::AddFile, this);
        host.SetCacheGetFileStatusCallback(&FakeHostCache::GetFileStatus, this);
    }
    ~FakeHostCache() { Testing::RemoveHostCacheCallbacks(rHost); }

    std::map<std::string, float> aStatus;
    std::vector<std::string> aAdded;

private:
    static bool AddFile(const String& name, const String&, const String&, bool, void* self)
    {
        auto& cache = *static_cast<FakeHostCache*>(self);
        cache.aAdded.emplace_back(name.GetBuffer());
        cache.aStatus[name.GetBuffer()] = 0.0f;
        return true;
    }
    static float GetFileStatus(const String& name, void* self)
    {
        const auto& status = static_cast<FakeHostCache*>(self)->aStatus;
        const auto found = status.find(name.GetBuffer());
        return found == status.end() ? -1.0f : found->second;
    }

    KernelHost& rHost;
};

// A 2 × 2 terrain whose root names one texture and whose chunks name one each, with the texture
// files on disk under the kernel's root folder. Textures are made on a device that records them.
class TerrainTextureStreamingTest : public TerrainTest
{
protected:
    void SetUp() override
    {
        TerrainTest::SetUp();
        oTextures.emplace();
        // The files are PVRTC images, as the streamed textures' extension says.
        oTextures->oCaps.bTexturePVRTC = true;
        // The kernel's factory makes the streamed textures; the recording device takes their images.
        CoreServices::SetResourceFactory(pKernel->GetResourceFactory());
        pKernel->SetRootPath(String((oRoot.Path() + "/").c_str()));
    }
    void TearDown() override
    {
        TerrainTest::TearDown();
        oTextures.reset();
    }

    // A texture file of `side` by `side` texels (with its chain when it has more than one level), as
    // the texture tool writes it.
    void WriteTexture(const char* name, uint32 side = 8, uint32 levels = 1)
    {
        Tools::TextureImage image(side, side);
        for (uint8& byte : image.aPixels)
            byte = 200;
        std::vector<uint8> bytes;
        ASSERT_TRUE(Tools::TextureFileWriter::WritePVR(image, Tools::TextureFileWriter::kPVRLegacy, false, false, levels, bytes));
        oRoot.Write(std::string("Resources/Textures/") + name + ".pvr", std::string(bytes.begin(), bytes.end()));
    }

    // The scene file is read from the root folder, as the textures are.
    Terrain& LoadOnDisk(const char* name, const TerrainDescription& terrain)
    {
        oRoot.Write(std::string("Scenes/") + name + ".scn", SceneBytes(terrain));
        return LoadTerrain(name, terrain);
    }

    Terrain& LoadTextured(const char* const (&chunkNames)[4])
    {
        TerrainDescription terrain = Testing::Grid(nullptr);
        terrain.aNodeTextures.push_back({String("Root"), String(), String()});
        for (const char* name : chunkNames)
            terrain.aChunkTextures.push_back({String(name), String(), String()});
        return LoadOnDisk("Streamed", terrain);
    }

    // A camera close above chunk 0: the four leaves are shown.
    Array<Object*>& Close()
    {
        if (!aCameras.GetCount())
            aCameras.Add(Camera(Vector3(-16.0f, 6.0f, -16.0f), Vector3(-16.0f, 0.0f, -15.0f)));
        return aCameras;
    }

    // Views the terrain, a frame each, with the file manager's finished loads coming back between
    // views, until `done` holds. The deadline only ends a load that never comes back.
    template <typename Done>
    bool ViewUntil(Terrain& terrain, Done done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            GFXTextureUpload::BeginFrame();
            pKernel->GetFileManager()->Update();
            terrain.ComputeVisibleChunks(Close());
            std::this_thread::yield();
        }
        return true;
    }

    static const TerrainChunkTree::ActiveNode* FindActive(const Terrain& terrain, uint32 node)
    {
        for (const TerrainChunkTree::ActiveNode& active : terrain.GetChunkTree().GetActiveNodes())
            if (active.iNode == node)
                return &active;
        return nullptr;
    }

    Quorin::Testing::TempFolder oRoot;
    std::optional<Testing::RecordingTextureHost> oTextures;
    Array<Object*> aCameras;
};

TEST_F(TerrainTextureStreamingTest, LeavesShowTheirShareOfTheRootUntilTheirOwnTexturesArrive)
{
    for (const char* name : {"Root", "A", "B", "C", "D"})
        WriteTexture(name);
    Terrain& terrain = LoadTextured({"A", "B", "C", "D"});
    const TerrainChunkTree& tree = terrain.GetChunkTree();
    // The root's textures come with the terrain.
    ASSERT_NE(tree.GetNode(0).aTextures[0], nullptr);
    EXPECT_EQ(terrain.GetStatus(), 1.0f);

    terrain.ComputeVisibleChunks(Close());
    ASSERT_EQ(tree.GetActiveNodes().GetCount(), 4u);
    // The first view asks for one texture; every leaf still misses its own and shows its quarter of
    // the root's: child 1 lies at the upper z, child 2 at the upper x.
    EXPECT_EQ(terrain.GetStatus(), 0.0f);
    const struct
    {
        uint32 iNode;
        float fOffsetU, fOffsetV;
    } quarters[] = {{1, 0.0f, 0.0f}, {2, 0.5f, 0.0f}, {3, 0.0f, 0.5f}, {4, 0.5f, 0.5f}};
    for (const auto& quarter : quarters)
    {
        SCOPED_TRACE(quarter.iNode);
        const TerrainChunkTree::ActiveNode* active = FindActive(terrain, quarter.iNode);
        ASSERT_NE(active, nullptr);
        EXPECT_EQ(active->aTextures[0], tree.GetNode(0).aTextures[0]);
        EXPECT_EQ(active->fOffsetU, quarter.fOffsetU);
        EXPECT_EQ(active->fOffsetV, quarter.fOffsetV);
        EXPECT_EQ(active->fScaleU, 0.5f);
        EXPECT_EQ(active->fScaleV, 0.5f);
    }

    ASSERT_TRUE(ViewUntil(terrain, [&] { return terrain.GetStatus() == 1.0f; }));
    // The view that obtained the last texture still drew that leaf with the root's; the next one does not.
    terrain.ComputeVisibleChunks(Close());
    for (uint32 node = 1; node <= 4; ++node)
    {
        SCOPED_TRACE(node);
        const TerrainChunkTree::ActiveNode* active = FindActive(terrain, node);
        ASSERT_NE(active, nullptr);
        ASSERT_NE(tree.GetNode(node).aTextures[0], nullptr);
        EXPECT_EQ(tree.GetNode(node).aTextures[0]->GetWidth(), 8u);
        EXPECT_EQ(active->aTextures[0], tree.GetNode(node).aTextures[0]);
        EXPECT_EQ(active->fScaleU, 1.0f);
    }
    EXPECT_TRUE(tree.GetPreloadPath().IsEmpty());
}

// Streamed images the device cannot take are decoded on a worker: a leaf goes on showing its share
// of the root until its own texture has its image, and is never drawn with a texture still decoding.
using TerrainTextureStreamingThreads = TerrainTextureStreamingTest;

TEST_F(TerrainTextureStreamingThreads, TexturesTheDeviceLacksAreDecodedOnAWorkerAndShownOnceTheyHaveTheirImage)
{
    oTextures->oCaps.bTexturePVRTC = false;
    for (const char* name : {"Root", "A", "B", "C", "D"})
        WriteTexture(name);
    Terrain& terrain = LoadTextured({"A", "B", "C", "D"});
    const TerrainChunkTree& tree = terrain.GetChunkTree();
    // The root's is on its way as the terrain loads, decoded on a worker as the others are.
    EXPECT_EQ(tree.GetNode(0).aTextures[0], nullptr);
    EXPECT_TRUE(tree.IsDecoding(0, 0));
    uint32 views = 0;
    bool drawnWithoutImage = false;
    ASSERT_TRUE(ViewUntil(terrain,
                          [&]
                          {
                              for (const TerrainChunkTree::ActiveNode& active : tree.GetActiveNodes())
                                  drawnWithoutImage = drawnWithoutImage || (active.aTextures[0] && (active.aTextures[0]->HasBackgroundWork() ||
                                                                                                    !active.aTextures[0]->GetDeviceHandle()));
                              return ++views > 1 && terrain.GetStatus() == 1.0f && tree.GetNode(0).aTextures[0];
                          }));
    EXPECT_FALSE(drawnWithoutImage);
    EXPECT_FALSE(tree.GetNode(0).aTextures[0]->HasBackgroundWork());
    EXPECT_EQ(tree.GetDecodingCount(), 0u);
    for (uint32 node = 1; node <= 4; ++node)
    {
        SCOPED_TRACE(node);
        const GFXTexture* texture = tree.GetNode(node).aTextures[0];
        ASSERT_NE(texture, nullptr);
        EXPECT_FALSE(texture->HasBackgroundWork());
        EXPECT_EQ(texture->GetWidth(), 8u);
        // Decoded into plain pixels (with alpha: the files' texels are not opaque), not kept in the
        // form the device lacks.
        EXPECT_EQ(texture->GetPixelFormat(), ImageUtils::kFormatRGBA);
    }
    EXPECT_TRUE(tree.GetPreloadPath().IsEmpty());
    // Only the tree's own loads go to a worker.
    WriteTexture("Other");
    auto* other = static_cast<GFXTexture*>(pKernel->GetResourceFactory()->GetResource(GFXTexture::kResourceType, "Other", String(), true));
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(other->HasBackgroundWork());
    EXPECT_EQ(other->GetWidth(), 8u);
    other->Release();
}

TEST_F(TerrainTextureStreamingThreads, ALeafLeavingTheViewWhileItsTextureDecodesDropsItAndAsksAgainWhenShown)
{
    oTextures->oCaps.bTexturePVRTC = false;
    for (const char* name : {"Root", "A", "B", "C", "D"})
        WriteTexture(name);
    Terrain& terrain = LoadTextured({"A", "B", "C", "D"});
    const TerrainChunkTree& tree = terrain.GetChunkTree();
    const auto leafDecoding = [&]
    {
        for (uint32 node = 1; node <= 4; ++node)
            if (tree.IsDecoding(node, 0))
                return true;
        return false;
    };
    ASSERT_TRUE(ViewUntil(terrain, leafDecoding));
    // From far above the root is shown and its leaves release their textures, those under way too.
    Close()[0] = Camera(Vector3(0.0f, 150.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f));
    terrain.ComputeVisibleChunks(Close());
    ASSERT_EQ(tree.GetActiveNodes().GetCount(), 1u);
    EXPECT_FALSE(leafDecoding());
    EXPECT_TRUE(tree.GetPreloadPath().IsEmpty());
    for (uint32 node = 1; node <= 4; ++node)
        EXPECT_EQ(tree.GetNode(node).aTextures[0], nullptr) << node;
    // Near again, every leaf gets its texture.
    Close()[0] = Camera(Vector3(-16.0f, 6.0f, -16.0f), Vector3(-16.0f, 0.0f, -15.0f));
    ASSERT_TRUE(ViewUntil(terrain, [&] { return terrain.GetStatus() == 1.0f && tree.GetActiveNodes().GetCount() == 4; }));
    for (uint32 node = 1; node <= 4; ++node)
    {
        ASSERT_NE(tree.GetNode(node).aTextures[0], nullptr) << node;
        EXPECT_EQ(tree.GetNode(node).aTextures[0]->GetWidth(), 8u) << node;
    }
}

// A leaf texture large enough to reach the device over several views: meanwhile the leaf is drawn
// with its share of the root's texture, never with its own unfinished one; a few decode at once.
TEST_F(TerrainTextureStreamingThreads, ALeafIsDrawnWithTheRootTextureWhileItsOwnReachesTheDeviceInSlices)
{
    oTextures->oCaps.bTexturePVRTC = false;
    WriteTexture("Root");
    for (const char* name : {"A", "B", "C", "D"})
        WriteTexture(name, 256, 9);
    Terrain& terrain = LoadTextured({"A", "B", "C", "D"});
    const TerrainChunkTree& tree = terrain.GetChunkTree();
    ASSERT_TRUE(ViewUntil(terrain, [&] { return tree.GetNode(0).aTextures[0] != nullptr; }));
    const GFXTexture* root = tree.GetNode(0).aTextures[0];
    // The view that obtained the root's texture drew without it; from the next one on it is there.
    terrain.ComputeVisibleChunks(Close());
    std::map<uint32, uint32> viewsOnTheirWay;
    uint32 mostAtOnce = 0;
    bool drawnUnfinished = false, withoutTheRoot = false;
    ASSERT_TRUE(ViewUntil(terrain,
                          [&]
                          {
                              mostAtOnce = std::max(mostAtOnce, tree.GetDecodingCount());
                              for (const TerrainChunkTree::ActiveNode& active : tree.GetActiveNodes())
                              {
                                  const GFXTexture* shown = active.aTextures[0];
                                  drawnUnfinished = drawnUnfinished || !shown || shown->HasBackgroundWork() || !shown->GetDeviceHandle();
                                  if (!tree.IsDecoding(active.iNode, 0))
                                      continue;
                                  ++viewsOnTheirWay[active.iNode];
                                  withoutTheRoot = withoutTheRoot || shown != root || active.fScaleU != 0.5f;
                              }
                              return terrain.GetStatus() == 1.0f;
                          }));
    EXPECT_FALSE(drawnUnfinished);
    EXPECT_FALSE(withoutTheRoot);
    EXPECT_GT(mostAtOnce, 1u);
    EXPECT_LE(mostAtOnce, TerrainChunkTree::kDecodesInFlight);
    // Storage, then three slices of the 349,524 bytes: every leaf waited at least four views.
    ASSERT_EQ(viewsOnTheirWay.size(), 4u);
    for (const auto& [node, views] : viewsOnTheirWay)
        EXPECT_GE(views, 4u) << node;
    for (uint32 node = 1; node <= 4; ++node)
    {
        SCOPED_TRACE(node);
        ASSERT_NE(tree.GetNode(node).aTextures[0], nullptr);
        EXPECT_EQ(tree.GetNode(node).aTextures[0]->GetWidth(), 256u);
        EXPECT_EQ(tree.GetNode(node).aTextures[0]->GetMipCount(), 9u);
    }
}

TEST_F(TerrainTextureStreamingTest, AMissingOrUnreadableTextureFailsWithALogLineAndItsNodeKeepsTheRootTextures)
{
    WriteTexture("Root");
    WriteTexture("A");
    // A file of the right name that holds no texture the readers take, and a name with no file.
    oRoot.Write("Resources/Textures/Broken.pvr", "PVR!this is not a texture file at all");
    Testing::LogRecorder log;
    Terrain& terrain = LoadTextured({"A", "Broken", "Gone", "A"});
    const TerrainChunkTree& tree = terrain.GetChunkTree();
    const auto failed = [&](uint32 node) { return (tree.GetNode(node).iFlags & TerrainChunkTree::kFlagTextureFailed) != 0; };
    ASSERT_TRUE(ViewUntil(terrain, [&] { return failed(2) && failed(3) && tree.GetNode(1).aTextures[0] && tree.GetNode(4).aTextures[0]; }));
    // Failed slots are not asked for again and no longer count as missing.
    for (uint32 i = 0; i < 3; ++i)
        terrain.ComputeVisibleChunks(Close());
    EXPECT_EQ(terrain.GetStatus(), 1.0f);
    for (uint32 node : {2u, 3u})
    {
        SCOPED_TRACE(node);
        EXPECT_EQ(tree.GetNode(node).aTextures[0], nullptr);
        const TerrainChunkTree::ActiveNode* active = FindActive(terrain, node);
        ASSERT_NE(active, nullptr);
        EXPECT_EQ(active->aTextures[0], tree.GetNode(0).aTextures[0]);
        EXPECT_EQ(active->fScaleU, 0.5f);
    }
    // Chunks 0 and 3 name the same file: the second takes the texture the first loaded.
    EXPECT_EQ(tree.GetNode(1).aTextures[0], tree.GetNode(4).aTextures[0]);
    EXPECT_EQ(Testing::LogRecorder::CountBeginningWith("Terrain texture 'Broken' not streamed"), 1u);
    EXPECT_EQ(Testing::LogRecorder::CountBeginningWith("Terrain texture 'Gone' not streamed"), 1u);
}

// A chunk texture named out of the texture folder is not looked for, though a file is there.
TEST_F(TerrainTextureStreamingTest, ATextureNameLeavingTheTextureFolderFailsWithALogLine)
{
    WriteTexture("Root");
    WriteTexture("A");
    oRoot.Write("Resources/Outside.pvr", Quorin::Testing::TempFolder::Read(oRoot / "Resources/Textures/Root.pvr"));
    Testing::LogRecorder log;
    Terrain& terrain = LoadTextured({"../Outside", "A", "/Outside", "Sub/../../Outside"});
    const TerrainChunkTree& tree = terrain.GetChunkTree();
    const auto failed = [&](uint32 node) { return (tree.GetNode(node).iFlags & TerrainChunkTree::kFlagTextureFailed) != 0; };
    const auto inside = [&](uint32 node) { return tree.GetNode(node).aTextureNames[0] == String("A"); };
    const auto settled = [&] {
        for (uint32 node = 1; node <= 4; ++node)
            if (inside(node) ? !tree.GetNode(node).aTextures[0] : !failed(node))
                return false;
        return true;
    };
    ASSERT_TRUE(ViewUntil(terrain, settled));
    for (uint32 node = 1; node <= 4; ++node)
    {
        SCOPED_TRACE(tree.GetNode(node).aTextureNames[0].GetBuffer());
        EXPECT_EQ(tree.GetNode(node).aTextures[0] == nullptr, !inside(node));
        EXPECT_EQ(failed(node), !inside(node));
    }
    for (const char* name : {"../Outside", "/Outside", "Sub/../../Outside"})
        EXPECT_EQ(Testing::LogRecorder::CountBeginningWith(std::string("Terrain texture '") + name + "' not streamed: its name leaves the texture folder"), 1u)
            << name;
}

TEST_F(TerrainTextureStreamingTest, InteriorNodesCarryTexturesAtTheLevelsTheQualityChooses)
{
    // 8 × 8 chunks: one root of height 3 over nodes of heights 2, 1 and 0.
    TerrainDescription description = Testing::Grid(nullptr);
    description.iChunksX = description.iChunksZ = 8;
    description.iChunkSize = 8;
    description.iVertices = 9;
    Terrain& terrain = LoadOnDisk("Levels", description);
    TerrainChunkTree& tree = terrain.GetChunkTree();
    ASSERT_EQ(tree.GetDepth(), 4u);
    const auto firstOfHeight = [&](uint8 height)
    {
        for (uint32 i = 0; i < tree.GetNodeCount(); ++i)
            if (tree.GetNode(i).iHeight == height && tree.GetNode(i).iParent >= 0)
                return i;
        return 0u;
    };
    const uint32 root = tree.GetRoots()[0], two = firstOfHeight(2), one = firstOfHeight(1), leaf = firstOfHeight(0);
    const struct
    {
        uint8 iQuality;
        bool bTwo, bOne;
    } cases[] = {{4, true, true}, {3, true, false}, {2, false, false}, {1, false, false}, {0, false, false}, {5, true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.iQuality));
        tree.SetTerrainQuality(c.iQuality);
        EXPECT_FALSE(tree.IsSkipped(root));
        EXPECT_FALSE(tree.IsSkipped(leaf));
        EXPECT_EQ(tree.IsSkipped(two), !c.bTwo);
        EXPECT_EQ(tree.IsSkipped(one), !c.bOne);
    }
}

TEST_F(TerrainTextureStreamingTest, TheFolderPathEndsWithASlash)
{
    Terrain& terrain = LoadOnDisk("Remote", Testing::Grid(nullptr));
    const struct
    {
        const char* pGiven;
        const char* pStored;
    } cases[] = {{"", ""}, {"http://host/data", "http://host/data/"}, {"http://host/data/", "http://host/data/"}};
    for (const auto& c : cases)
    {
        terrain.SetFolderPath(String(c.pGiven));
        EXPECT_STREQ(terrain.GetFolderPath().GetBuffer(), c.pStored);
    }
}

// Chunk 0 names "T10", the others "T1": the leaves download their textures from a remote folder, one at a time.
class TerrainTextureStreamingRemoteTest : public TerrainTextureStreamingTest
{
protected:
    static constexpr const char* kT10 = "Resources/Textures/T10.dds";

    void SetUp() override
    {
        TerrainTextureStreamingTest::SetUp();
        oCache.emplace(pKernel->GetHost());
        WriteTexture("Root");
        pTerrain = &LoadTextured({"T10", "T1", "T1", "T1"});
        pTerrain->SetFolderPath(String("http://host/data"));
        // The first view asks for the nearest leaf's texture.
        pTerrain->ComputeVisibleChunks(Close());
        ASSERT_EQ(oCache->aAdded, std::vector<std::string>{kT10});
    }
    void TearDown() override
    {
        oCache.reset();
        TerrainTextureStreamingTest::TearDown();
    }

    void View(const Vector3& position, const Vector3& target)
    {
        Array<Object*> cameras;
        cameras.Add(Camera(position, target));
        pTerrain->ComputeVisibleChunks(cameras);
    }

    bool Failed(uint32 node) const { return (pTerrain->GetChunkTree().GetNode(node).iFlags & TerrainChunkTree::kFlagTextureFailed) != 0; }

    // The failed download failed chunk 0 alone, and the next texture was asked for.
    void ExpectOnlyT10Failed()
    {
        EXPECT_TRUE(Failed(1));
        for (uint32 node : {2u, 3u, 4u})
            EXPECT_FALSE(Failed(node)) << node;
        EXPECT_EQ(Testing::LogRecorder::CountBeginningWith("Terrain texture 'T10' not streamed: its download failed"), 1u);
        EXPECT_EQ(Testing::LogRecorder::CountBeginningWith("Terrain texture 'T1' not streamed"), 0u);
        EXPECT_EQ(oCache->aAdded, (std::vector<std::string>{kT10, "Resources/Textures/T1.dds"}));
    }

    std::optional<FakeHostCache> oCache;
    Testing::LogRecorder oLog;
    Terrain* pTerrain = nullptr;
};

TEST_F(TerrainTextureStreamingRemoteTest, AFailedDownloadFailsTheSlotsNamingItAndNotThoseWhoseNameItBeginsWith)
{
    oCache->aStatus[kT10] = -2.0f;
    // Close above chunk 3: the "T1" leaf there is asked first.
    for (uint32 i = 0; i < 3; ++i)
        View(Vector3(16.0f, 6.0f, 16.0f), Vector3(16.0f, 0.0f, 17.0f));
    ExpectOnlyT10Failed();
}

// A finished download is decoded on a worker too, when the device lacks its form, and reaches the
// leaf a few views later.
TEST_F(TerrainTextureStreamingRemoteTest, ADownloadedTextureIsDecodedOnAWorkerBeforeItsLeafTakesIt)
{
    oTextures->oCaps.bTexturePVRTC = false;
    WriteTexture("T10");
    oCache->aStatus[kT10] = 1.0f;
    const TerrainChunkTree& tree = pTerrain->GetChunkTree();
    pTerrain->ComputeVisibleChunks(Close());
    EXPECT_TRUE(tree.IsDecoding(1, 0));
    EXPECT_EQ(tree.GetNode(1).aTextures[0], nullptr);
    ASSERT_TRUE(ViewUntil(*pTerrain, [&] { return tree.GetNode(1).aTextures[0] != nullptr; }));
    EXPECT_FALSE(tree.GetNode(1).aTextures[0]->HasBackgroundWork());
    EXPECT_EQ(tree.GetNode(1).aTextures[0]->GetPixelFormat(), ImageUtils::kFormatRGBA);
    EXPECT_FALSE(Failed(1));
}

TEST_F(TerrainTextureStreamingRemoteTest, AFailedDownloadWhoseLeafLeftTheViewDoesNotBlockTheNextOne)
{
    // From far above no leaf is shown while the download fails.
    const Vector3 far(0.0f, 5000.0f, 0.0f), below(0.0f, 0.0f, 0.0f);
    View(far, below);
    ASSERT_EQ(FindActive(*pTerrain, 1), nullptr);
    oCache->aStatus[kT10] = -2.0f;
    View(far, below);
    EXPECT_TRUE(Failed(1));
    for (uint32 i = 0; i < 3; ++i)
        View(Vector3(16.0f, 6.0f, 16.0f), Vector3(16.0f, 0.0f, 17.0f));
    ExpectOnlyT10Failed();
}
}
}

namespace Quorin::EngineCore
{
namespace
{
using Tools::TerrainDescription;

using Testing::Refs;
using Testing::ToRefs;

// A 2 × 2 terrain whose root draws with the texture "Root", whose chunks name textures of their own
// (chunk 2 the same as chunk 0), with a texture layer of "Grass", a model layer of "Tree" (whose
// template holds the texture "Bark") and a layer of neither. The resources are in the factory before
// the terrain loads ("Root" from its file), so the terrain takes them; "Root" and "Bark" count as
// loaded.
class TerrainResourceSearchTest : public TerrainTextureStreamingTest
{
protected:
    void SetUp() override
    {
        TerrainTextureStreamingTest::SetUp();
        WriteTexture("Root");
        NewResource(GFXTexture::kResourceType, "Grass");
        ObjectModel* tree = NewModel("Tree");
        Resource* bark = NewResource(GFXTexture::kResourceType, "Bark");
        bark->SetStateFlags(Resource::kState4);
        EXPECT_TRUE(tree->GetTemplateObject()->AddReferencedResource(bark));
    }

    Scene* LoadSearched(const char* name = "Searched", uint32 flags = 0)
    {
        TerrainDescription terrain = Testing::Grid(nullptr);
        terrain.iFlags = flags;
        terrain.aNodeTextures.push_back({String("Root"), String(), String()});
        terrain.aChunkTextures = {{String("Leaf0"), String(), String("Detail")}, {String("Leaf1"), String(), String()}, {String("Leaf0"), String(), String()}, {}};
        const std::pair<uint8, const char*> layers[] = {{0, "Grass"}, {1, "Tree"}, {2, ""}};
        for (const auto& [kind, name] : layers)
        {
            TerrainDescription::VegetationLayer layer;
            layer.iKind = kind;
            layer.sResource = name;
            layer.aChunks = {0};
            terrain.aVegetationLayers.push_back(layer);
        }
        Terrain& loaded = LoadOnDisk(name, terrain);
        GFXTexture* root = loaded.GetChunkTree().GetNode(0).aTextures[0];
        EXPECT_NE(root, nullptr);
        if (root)
            root->SetStateFlags(Resource::kState4);
        return loaded.GetScene();
    }
};

TEST_F(TerrainResourceSearchTest, TheTerrainListsTheRootsTexturesTheNodesNamesAndTheLayersResourcesOnce)
{
    const uint32 texture = GFXTexture::kResourceType;
    // The leaves in the tree's order: chunks 0, 2, 1 and 3.
    const Refs all = {{texture, "Root"}, {texture, "Leaf0"}, {texture, "Detail"}, {texture, "Leaf1"}, {texture, "Grass"}, {texture, "Bark"}};
    struct Case
    {
        const char* pName;
        uint32 iFlags;
        uint32 iKind;
        bool bLoadedOnly;
        Refs aExpected;
    };
    const Case cases[] = {
        {"every kind", 0, ResourceKind::kAny, false, all},
        {"textures", 0, ResourceKind::kTexture, false, all},
        {"height maps: none here", 0, ResourceKind::kHeightMap, false, {}},
        {"loaded only: the nodes' names are left out", 0, ResourceKind::kAny, true, {{texture, "Root"}, {texture, "Bark"}}},
        {"flag 0x80: the roots only among the nodes", Terrain::kFlagSearchRootTexturesOnly, ResourceKind::kAny, false,
         {{texture, "Root"}, {texture, "Grass"}, {texture, "Bark"}}},
    };
    uint32 scene = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        const Terrain& terrain = *LoadSearched(("Searched" + std::to_string(++scene)).c_str(), c.iFlags)->GetTerrain();
        Array<ResourceRef> refs;
        EXPECT_EQ(terrain.SearchReferencedResources(c.iKind, refs, c.bLoadedOnly), !c.aExpected.empty());
        EXPECT_EQ(ToRefs(refs), c.aExpected);
        // A second search finds them all there already.
        EXPECT_FALSE(terrain.SearchReferencedResources(c.iKind, refs, c.bLoadedOnly));
        EXPECT_EQ(ToRefs(refs), c.aExpected);
    }
}

TEST_F(TerrainResourceSearchTest, AnEmptyTerrainFindsNothing)
{
    Terrain terrain;
    Array<ResourceRef> refs;
    EXPECT_FALSE(terrain.SearchReferencedResources(ResourceKind::kAny, refs, false));
    EXPECT_EQ(refs.GetCount(), 0u);
}

// The scene adds the terrain's resources after its own unless asked to skip them, as its file's
// resource list does.
TEST_F(TerrainResourceSearchTest, TheSceneSearchesItsTerrainUnlessToldToSkipIt)
{
    Scene* scene = LoadSearched();
    Array<ResourceRef> own;
    EXPECT_FALSE(scene->SearchReferencedResources(Scene::kAnyObjectType, ResourceKind::kAny, own, false, false, true));
    EXPECT_EQ(own.GetCount(), 0u);

    Array<ResourceRef> withTerrain, expected;
    EXPECT_TRUE(scene->SearchReferencedResources(Scene::kAnyObjectType, ResourceKind::kAny, withTerrain, false, false, false));
    EXPECT_TRUE(scene->GetTerrain()->SearchReferencedResources(ResourceKind::kAny, expected, false));
    EXPECT_EQ(ToRefs(withTerrain), ToRefs(expected));
    // Filtered, only the loaded ones.
    Array<ResourceRef> loaded;
    EXPECT_TRUE(scene->SearchReferencedResources(Scene::kAnyObjectType, ResourceKind::kAny, loaded, true, false, false));
    EXPECT_EQ(ToRefs(loaded), Refs({{GFXTexture::kResourceType, "Root"}, {GFXTexture::kResourceType, "Bark"}}));
}
}
}
