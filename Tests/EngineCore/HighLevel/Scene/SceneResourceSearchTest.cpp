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

// The ocean's foam map is a texture of the scene's own: listed for its kind, once, and, filtered, only
// while loaded.
TEST_F(SceneResourceSearchTest, TheOceansFoamMapIsListedForItsKindOnceAndFilteredByItsState)
{
    Scene* scene = NewScene("Sea");
    SceneOceanManager& ocean = scene->GetOceanManager();
    ASSERT_TRUE(ocean.Create(4, 1.0f, 4.0f));
    Resource* foam = Texture("Foam", false);
    ocean.SetFoamMap(static_cast<GFXTexture*>(foam));
    struct Case
    {
        const char* pName;
        uint32 iKind;
        bool bFiltered;
        bool bLoaded;
        Refs aExpected;
    };
    const Case cases[] = {
        {"every kind", ResourceKind::kAny, false, false, {{kTexture, "Foam"}}},
        {"textures", kTexture, false, false, {{kTexture, "Foam"}}},
        {"musics: none", kMusic, false, false, {}},
        {"pixel maps: none", ResourceKind::kPixelMap, false, false, {}},
        {"filtered, not loaded: none", ResourceKind::kAny, true, false, {}},
        {"filtered, loaded", ResourceKind::kAny, true, true, {{kTexture, "Foam"}}},
        {"filtered textures, loaded", kTexture, true, true, {{kTexture, "Foam"}}},
        {"filtered musics, loaded: none", kMusic, true, true, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        if (c.bLoaded)
            foam->SetStateFlags(Resource::kState4);
        else
            foam->ClearStateFlags(Resource::kState4);
        EXPECT_EQ(Search(*scene, c.iKind, c.bFiltered), c.aExpected);
    }
}

TEST_F(SceneResourceSearchTest, AFoamMapIsListedOnlyWhileThereIsAnOcean)
{
    Scene* scene = NewScene("Shore");
    SceneOceanManager& ocean = scene->GetOceanManager();
    ocean.SetFoamMap(Texture("Foam", true));
    EXPECT_EQ(Search(*scene, ResourceKind::kAny, false), Refs()) << "a foam map set before the ocean";
    ASSERT_TRUE(ocean.Create(4, 1.0f, 4.0f));
    EXPECT_EQ(Search(*scene, ResourceKind::kAny, false), Refs({{kTexture, "Foam"}}));
    // Gone with its foam map kept.
    ocean.Destroy(true);
    ASSERT_NE(ocean.GetFoamMap(), nullptr);
    EXPECT_EQ(Search(*scene, ResourceKind::kAny, false), Refs());
}

// The musics come after the objects, the environment's textures next and the foam map last; a foam
// map that is also the background is listed once, in the background's place. The music list follows
// the filter the scene was given.
TEST_F(SceneResourceSearchTest, TheSceneListsItsMusicsBackgroundAndFoamMapInOrderEachOnce)
{
    Scene* scene = NewScene("Bay");
    scene->GetSoundManager().SetMusic(0, Music("Waves", false));
    scene->GetSoundManager().SetMusic(1, Music("Gulls", true));
    Resource* sky = Texture("Sky", true);
    scene->SetBackgroundTexture(sky);
    ASSERT_TRUE(scene->GetOceanManager().Create(4, 1.0f, 4.0f));
    scene->GetOceanManager().SetFoamMap(Texture("Foam", true));
    EXPECT_EQ(Search(*scene, ResourceKind::kAny, false), Refs({{kMusic, "Waves"}, {kMusic, "Gulls"}, {kTexture, "Sky"}, {kTexture, "Foam"}}));
    EXPECT_EQ(Search(*scene, ResourceKind::kAny, true), Refs({{kMusic, "Gulls"}, {kTexture, "Sky"}, {kTexture, "Foam"}}));
    EXPECT_EQ(Search(*scene, kMusic, true), Refs({{kMusic, "Gulls"}}));

    scene->GetOceanManager().SetFoamMap(static_cast<GFXTexture*>(sky));
    EXPECT_EQ(Search(*scene, kTexture, false), Refs({{kTexture, "Sky"}}));
}

// A saved scene's resource list holds every music and, with an ocean, its foam map; a foam map kept
// without an ocean is saved in the ocean section but not listed.
TEST_F(SceneResourceSearchTest, TheSavedResourceListNamesTheMusicsAndTheOceansFoamMap)
{
    Music("Theme", true);
    Texture("Foam", true);
    File sound;
    sound.OpenInMemory(true);
    sound << uint8(1) << uint32(1) << String("Theme");
    struct Case
    {
        const char* pName;
        bool bOcean;
        Refs aListed;
    };
    const Case cases[] = {
        {"with an ocean", true, {{kMusic, "Theme"}, {kTexture, "Foam"}}},
        {"without an ocean", false, {{kMusic, "Theme"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        SceneDescription file;
        for (uint32 i = 0; i < sound.GetDataSize(); ++i)
            file.aRawContent[SceneDescription::kRawSound].Add(static_cast<const uint8*>(sound.GetData())[i]);
        file.bOcean = c.bOcean;
        file.oOcean.iGridSize = 4;
        file.sOceanFoamMap = "Foam";
        for (const auto& [kind, name] : c.aListed)
            file.aResources.Add(ResourceRef{uint8(kind), String(name.c_str())});
        const std::string bytes = Testing::SceneFileBytes(file);
        Scene* scene = LoadScene(c.bOcean ? "Ocean" : "Dry", bytes);
        EXPECT_EQ(scene->GetOceanManager().Exists(), c.bOcean);
        ASSERT_NE(scene->GetOceanManager().GetFoamMap(), nullptr);
        EXPECT_EQ(SavedBytes(scene), bytes);
    }
}

// The tools' music list reads back by position, a music the scene cannot find leaving its place empty,
// and the scene saves the same section.
TEST_F(SceneResourceSearchTest, TheWritersMusicListReadsBackByPosition)
{
    SNDMusic* theme = Music("Theme", true);
    SNDMusic* battle = Music("Battle", true);
    SceneDescription file;
    for (const char* name : {"Theme", "Missing", "Battle"})
        file.aMusics.Add(String(name));
    const std::string bytes = Testing::SceneFileBytes(file);
    Scene* scene = LoadScene("Musical", bytes);
    const SceneSoundManager& sound = scene->GetSoundManager();
    EXPECT_EQ(sound.GetMusic(0), theme);
    EXPECT_EQ(sound.GetMusic(1), nullptr);
    EXPECT_EQ(sound.GetMusic(2), battle);
    EXPECT_EQ(sound.GetMusic(3), nullptr);
    EXPECT_EQ(Search(*scene, kMusic, false), Refs({{kMusic, "Theme"}, {kMusic, "Battle"}}));
}
}
}
