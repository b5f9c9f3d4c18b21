/*
 * Checks map documents by a round trip: options are applied to a MapDocument and saved below a
 * temporary resources folder, then the engine's resource factory loads the file by name and the
 * tests query the loaded resource. Two factories take turns in this, as the document works with
 * its own while it writes and the fixture's serves the loading, so Write takes the fixture's out
 * and puts it back around each document. Refused options are tried on a document directly, without
 * saving.
 */
#include "Tools/Maps/MapDocument.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureCube.h"
#include "Tests/EngineCore/LowLevel/Graphics/MaterialFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Tools::MapDocument;
using Options = std::vector<std::pair<std::string, std::string>>;

// What qelmap writes, the engine's own readers load.
class MapDocumentTest : public Testing::MaterialResourceTest
{
protected:
    MapDocumentTest()
    {
        oHost.oFactory.SetCreateFunction(GFXTextureCube::kResourceType, &GFXTextureCube::Allocate);
        for (const char* folder : {"/Resources/TextureClips", "/Resources/TextureCubes", "/Resources/RenderMaps"})
            std::filesystem::create_directories(oFolder.Path() + folder);
    }

    // Writes what `options` describe under `path` (below the resources), with the document's own
    // factory, as the tool does.
    bool Write(MapDocument::Kind kind, const char* path, const Options& options)
    {
        // The fixture's factory is out of the way while the document lives; the inner block ends
        // the document before the fixture's factory comes back, so the two never overlap.
        CoreServices::SetResourceFactory(nullptr);
        bool applied = true;
        {
            MapDocument document(kind);
            // After the first refused option the && skips the remaining ones and the save, so a
            // false result can mean a bad option as well as a failed save.
            for (const auto& [option, value] : options)
                applied = applied && document.Apply(option, value);
            applied = applied && document.Save(oFolder.Path() + "/Resources/" + path);
        }
        CoreServices::SetResourceFactory(&oHost.oFactory);
        return applied;
    }

    template <typename Kind>
    Kind* Load(const char* name)
    {
        // Gives null when the factory finds nothing. What it does find goes into aHeld, so the
        // tests here use the pointer without releasing it.
        Resource* resource = oHost.oFactory.GetResource(Kind::kResourceType, name, String(), false);
        if (resource)
            aHeld.push_back(resource);
        return static_cast<Kind*>(resource);
    }
};

TEST_F(MapDocumentTest, AClipShowsItsFramesInOrderOverItsDuration)
{
    // The loaded clip's frames are compared with these by pointer, so the clip has to resolve its
    // frame names to these very objects.
    GFXTexture* frames[] = {Named<GFXTexture>("Textures/A"), Named<GFXTexture>("B"), Named<GFXTexture>("C")};
    ASSERT_TRUE(Write(MapDocument::kTextureClip, "TextureClips/Pulse.txc",
                      {{"--frame", "Textures/A"}, {"--frame", "B"}, {"--frame", "C"}, {"--frame", "B"}, {"--duration", "2"}}));
    const GFXTextureClip* clip = Load<GFXTextureClip>("Pulse");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetFrameCount(), 4u);
    EXPECT_FLOAT_EQ(clip->GetDuration(), 2.0f);
    // Four frames over 2 seconds last 0.5 each: 0.6 falls in the second, 1.2 in the third, 1.9 in
    // the fourth, and 2.0 wraps round to the first. The number in each pair indexes `frames`, not
    // the clip, so the fourth frame, B again, is 1.
    for (const auto& [time, frame] : {std::pair{0.0f, 0}, std::pair{0.6f, 1}, std::pair{1.2f, 2}, std::pair{1.9f, 1}, std::pair{2.0f, 0}})
        EXPECT_EQ(clip->GetFrameAt(time), frames[frame]) << time;
}

TEST_F(MapDocumentTest, ACubeAndARenderMapReadBack)
{
    ASSERT_TRUE(Write(MapDocument::kTextureCube, "TextureCubes/Sky.tcm", {}));
    EXPECT_NE(Load<GFXTextureCube>("Sky"), nullptr);
    ASSERT_TRUE(Write(MapDocument::kRenderMap, "RenderMaps/Screen.rmp", {{"--size", "128x64"}}));
    const GFXRenderMap* map = Load<GFXRenderMap>("Screen");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(std::make_pair(map->GetDesiredWidth(), map->GetDesiredHeight()), std::make_pair(uint16(128), uint16(64)));
}

TEST_F(MapDocumentTest, OptionsAKindCannotTakeAreRefused)
{
    // Some entries are options of another kind, the others bad values. Sides of 16385 and 65536
    // are both too large, and the latter would become 0 if cut down to the 16 bits a side is kept
    // in.
    const std::pair<MapDocument::Kind, std::pair<std::string, std::string>> refused[] = {
        {MapDocument::kTextureClip, {"--frame", ""}},       {MapDocument::kTextureClip, {"--frame", "../Other/A"}},
        {MapDocument::kTextureClip, {"--duration", "x"}},   {MapDocument::kTextureClip, {"--size", "64x64"}},
        {MapDocument::kTextureClip, {"--duration", "0"}},   {MapDocument::kTextureClip, {"--duration", "-1"}},
        {MapDocument::kTextureCube, {"--frame", "A"}},      {MapDocument::kRenderMap, {"--size", "0x64"}},
        {MapDocument::kRenderMap, {"--size", "65536x64"}},  {MapDocument::kRenderMap, {"--size", "64"}},
        {MapDocument::kRenderMap, {"--size", "64x16385"}},  {MapDocument::kRenderMap, {"--duration", "1"}},
    };
    for (const auto& [kind, option] : refused)
    {
        MapDocument document(kind);
        EXPECT_FALSE(document.Apply(option.first, option.second)) << option.first << " " << option.second;
    }
    // These documents were made without Write, so the fixture's factory is put back here for
    // whatever follows the test.
    CoreServices::SetResourceFactory(&oHost.oFactory);
}

// The limits themselves are taken: the largest side a device draws, the shortest duration that still
// moves the clip on.
TEST_F(MapDocumentTest, TheLimitsThemselvesAreTaken)
{
    // One more than this width is refused above as a side, and a height of 0 would be no picture,
    // so 1 is the smallest.
    ASSERT_TRUE(Write(MapDocument::kRenderMap, "RenderMaps/Large.rmp", {{"--size", "16384x1"}}));
    const GFXRenderMap* map = Load<GFXRenderMap>("Large");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(std::make_pair(map->GetDesiredWidth(), map->GetDesiredHeight()), std::make_pair(uint16(16384), uint16(1)));
    ASSERT_TRUE(Write(MapDocument::kTextureClip, "TextureClips/Quick.txc", {{"--frame", "A"}, {"--duration", "0.000001"}}));
    ASSERT_NE(Load<GFXTextureClip>("Quick"), nullptr);
}

// A clip without frames shows nothing: it is not written.
TEST_F(MapDocumentTest, AClipWithoutFramesIsNotWritten)
{
    EXPECT_FALSE(Write(MapDocument::kTextureClip, "TextureClips/Empty.txc", {{"--duration", "1"}}));
    EXPECT_FALSE(std::filesystem::exists(oFolder.Path() + "/Resources/TextureClips/Empty.txc"));
}
}
}
