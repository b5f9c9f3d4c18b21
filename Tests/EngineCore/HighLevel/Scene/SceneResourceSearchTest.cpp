#include "Tests/Support/SceneFileTestSupport.h"

#include "EngineCore/HighLevel/Scene/SceneFile.h"
#include "EngineCore/HighLevel/Scene/SceneOceanManager.h"
#include "EngineCore/HighLevel/Scene/SceneSoundManager.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceKind.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"
#include "Tests/Support/ResourceRefLists.h"

#include <string>

namespace Quorin::EngineCore
{
namespace
{
using Tools::SceneDescription;

using Testing::Refs;
using Testing::ToRefs;

constexpr uint32 kTexture = ResourceKind::kTexture;
constexpr uint32 kMusic = ResourceKind::kMusic;

// Musics and textures registered by name, as loaded ones would be; those made `loaded` pass the state
// test that a filtered search asks for.
class SceneResourceSearchTest : public Testing::SceneFileTest
{
protected:
    Resource* Named(uint32 kind, const char* name, bool loaded)
    {
        Resource* resource = NewResource(kind, name);
        if (resource && loaded)
            resource->SetStateFlags(Resource::kState4);
        return resource;
    }
    SNDMusic* Music(const char* name, bool loaded) { return static_cast<SNDMusic*>(Named(kMusic, name, loaded)); }
    GFXTexture* Texture(const char* name, bool loaded) { return static_cast<GFXTexture*>(Named(kTexture, name, loaded)); }

    // The scene's search for `kind`, checked to add nothing when run again over its own result.
    static Refs Search(const Scene& scene, uint32 kind, bool filtered)
    {
        Array<ResourceRef> refs;
        const bool added = scene.SearchReferencedResources(Scene::kAnyObjectType, kind, refs, filtered, true, true);
        EXPECT_EQ(added, refs.GetCount() != 0);
        EXPECT_FALSE(scene.SearchReferencedResources(Scene::kAnyObjectType, kind, refs, filtered, true, true)) << "each once";
        return ToRefs(refs);
    }
};

TEST_F(SceneResourceSearchTest, TheMusicListIsSearchedForItsKindAndFilteredByTheMusicsState)
{
    SceneSoundManager manager(nullptr);
    // A gap at 1, and the loaded music at two places.
    manager.SetMusic(0, Music("Theme", false));
    manager.SetMusic(2, Music("Battle", true));
    manager.SetMusic(3, Music("Battle", true));
    struct Case
    {
        const char* pName;
        uint32 iKind;
        bool bOnlyFlagged;
        Refs aExpected;
    };
    const Case cases[] = {
        {"every kind", ResourceKind::kAny, false, {{kMusic, "Theme"}, {kMusic, "Battle"}}},
        {"musics", kMusic, false, {{kMusic, "Theme"}, {kMusic, "Battle"}}},
        {"textures: none", kTexture, false, {}},
        {"sounds: none", ResourceKind::kSound, false, {}},
        {"only flagged", ResourceKind::kAny, true, {{kMusic, "Battle"}}},
        {"only flagged musics", kMusic, true, {{kMusic, "Battle"}}},
        {"only flagged textures: none", kTexture, true, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        Array<ResourceRef> refs;
        EXPECT_EQ(manager.SearchReferencedResources(c.iKind, refs, c.bOnlyFlagged), !c.aExpected.empty());
        EXPECT_EQ(ToRefs(refs), c.aExpected);
        EXPECT_FALSE(manager.SearchReferencedResources(c.iKind, refs, c.bOnlyFlagged));
        EXPECT_EQ(ToRefs(refs), c.aExpected);
    }
    // A music already listed is passed over; the others are still added.
    Array<ResourceRef> refs;
    refs.Add(ResourceRef{uint8(kMusic), String("Battle")});
    EXPECT_TRUE(manager.SearchReferencedResources(kMusic, refs, false));
    EXPECT_EQ(ToRefs(refs), Refs({{kMusic, "Battle"}, {kMusic, "Theme"}}));
}

TEST_F(SceneResourceSearchTest, AnEmptyMusicListFindsNothing)
{
    const SceneSoundManager manager(nullptr);
    Array<ResourceRef> refs;
    EXPECT_FALSE(manager.SearchReferencedResources(ResourceKind::kAny, refs, false));
    EXPECT_EQ(refs.GetCount(), 0u);
}
}
}
