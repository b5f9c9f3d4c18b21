/*
 * Checks how scene files carry lightmaps: what a load rebuilds, what a save writes and how damaged
 * bytes are handled. The tests describe a scene with the tools' SceneDescription, turn it into
 * bytes and place those among the test's game files, from which the engine's scene factory loads
 * them. Describe builds the same five slabs and four lightmap entries each time, so a test can
 * damage one entry by index and know which object it belongs to. Results are read from the
 * lightmap manager, the textures on the objects' instances, the bytes of a new save and the
 * recorded log lines.
 */
#include "Tests/Support/LightmapTestSupport.h"

#include "EngineCore/HighLevel/Scene/SceneFile.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/TempFolder.h"
#include "Tests/Support/SceneFileFixtures.h"

#include <cstring>
#include <string>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;
using Tools::ObjectRecordDescription;
using Tools::SceneDescription;
using Tools::SceneLightmapsDescription;
using Entry = SceneLightmapsDescription::Entry;

// The IDs run without a gap because Describe loops from kFirst to kBare. Log lines show them in
// hex: kTwin is 0x0000000b and kGrey 0x0000000c.
constexpr uint32 kFirst = 10, kTwin = 11, kGrey = 12, kPacked = 13, kBare = 14;

using Testing::SceneFileBytes;

// Built from pointer and size, so zero bytes inside the data do not end the string.
std::string FileContent(const File& file) { return std::string(reinterpret_cast<const char*>(file.GetData()), file.GetDataSize()); }

// Makes an entry that carries its own pixels. Byte i is seed + 13 * i cut to 8 bits, so seed 1
// gives 1, 14, 27 and so on, and another seed gives other pixels.
Entry Full(uint32 id, uint8 type, uint16 width, uint16 height, uint8 seed)
{
    Entry entry;
    entry.iObjectID = id;
    entry.iType = type;
    entry.iWidth = width;
    entry.iHeight = height;
    // The cast keeps the product unsigned; two uint16 sides would otherwise be multiplied as int.
    // A 4x2 RGB lightmap gets 24 bytes, a 3x3 luminance one 9.
    for (uint32 i = 0; i < uint32(width) * height * SceneLightmapManager::GetBytesPerPixel(type); ++i)
        entry.aPixels.Add(uint8(seed + 13 * i));
    return entry;
}

// Makes an entry with a key in place of sides and pixels. The key has to be that of a full entry
// in the same section, or the object has no lightmap after the load.
Entry Reference(uint32 id, uint32 key)
{
    Entry entry;
    entry.iObjectID = id;
    entry.iType = SceneLightmapManager::kTypeReference;
    entry.iKey = key;
    return entry;
}

// Slabs 10 to 14 with lightmap coordinates, lit by an RGB lightmap shared by 10 and 11, a luminance
// one and a 5-6-5 one; 14 has none.
void Describe(SceneDescription& scene, uint8 version, uint8 section)
{
    // The two versions are independent: this one is the scene file's, the other is that of the
    // lightmaps section inside it.
    scene.iVersion = version;
    for (uint32 id = kFirst; id <= kBare; ++id)
    {
        scene.aObjects.Add(ObjectRecordDescription());
        ObjectRecordDescription& object = scene.aObjects[scene.aObjects.GetCount() - 1];
        object.iID = id;
        ObjectRecordDescription::Shape shape;
        shape.sMeshName = "Slab";
        shape.aMaterialNames.Add("Baked");
        // One set of coordinates for the slab's single shape. kBare gets them as well, so it goes
        // without a lightmap only because no entry names it.
        shape.aLightmapUVs.Add(Array<Vector2>());
        for (const Vector2& uv : {Vector2(0.0f, 0.0f), Vector2(1.0f, 0.0f), Vector2(1.0f, 1.0f), Vector2(0.0f, 1.0f)})
            shape.aLightmapUVs[0].Add(uv);
        EXPECT_TRUE(object.AddShape(shape));
    }
    SceneLightmapsDescription& lightmaps = scene.oLightmaps;
    lightmaps.iVersion = section;
    // Tests reach these by index: 0 is the RGB block, 1 the reference to it, 2 the luminance
    // block. The RGB entry has to come first, as the reference takes its key from it.
    lightmaps.aEntries.Add(Full(kFirst, SceneLightmapManager::kTypeRGB, 4, 2, 1));
    lightmaps.aEntries.Add(Reference(kTwin, SceneLightmapsDescription::GetKey(lightmaps.aEntries[0])));
    lightmaps.aEntries.Add(Full(kGrey, SceneLightmapManager::kTypeLuminance, 3, 3, 2));
    lightmaps.aEntries.Add(Full(kPacked, SceneLightmapManager::kTypeRGB565, 2, 2, 3));
}

class SceneLightmapManagerFileTest : public Testing::LightmapTest
{
protected:
    // Stores the bytes as a scene file, then loads that scene through the factory. It expects the
    // load to succeed, so a test of a failing load has to do these steps itself.
    Scene* LoadScene(const std::string& name, const std::string& bytes)
    {
        Testing::GameFiles::Files()["Scenes/" + name + ".scn"] = bytes;
        Scene* scene = pKernel->GetSceneFactory()->GetScene(name.c_str(), "");
        EXPECT_NE(scene, nullptr);
        aScenes.push_back(scene);
        EXPECT_TRUE(scene->Load());
        return scene;
    }

    // Goes through a file on disk. Each call uses the same path, so the bytes are read back at
    // once.
    std::string SavedBytes(Scene* scene)
    {
        const std::string path = oFolder / "saved.scn";
        EXPECT_TRUE(scene->Save(String(path.c_str())));
        return Quorin::Testing::TempFolder::Read(path);
    }

    // The section as the tools write it, without the rest of the scene file; the expected side of
    // a comparison with the overload below.
    static std::string SectionBytes(const SceneLightmapsDescription& lightmaps)
    {
        File file;
        file.OpenInMemory(true);
        lightmaps.Write(file);
        return FileContent(file);
    }

    static std::string SectionBytes(Scene* scene)
    {
        File file;
        file.OpenInMemory(true);
        EXPECT_TRUE(scene->GetLightmapManager().Save(file));
        return FileContent(file);
    }

    Quorin::Testing::TempFolder oFolder;
};

// The tools write the newest form once, and the section saved from each loaded scene has to match
// it byte for byte. That also fixes the order of the entries, and that object 11 is saved as a
// reference and not as a second copy of the pixels.
TEST_F(SceneLightmapManagerFileTest, FilesOfEveryVersionLoadTheirLightmapsAndSaveThemBackInTheNewestForm)
{
    const std::pair<uint8, uint8> versions[] = {{SceneFile::kVersionLightmaps, 1}, {SceneFile::kVersionLightmaps, 2}, {30, 1}, {SceneFile::kVersion, 1},
                                                {SceneFile::kVersion, 2}};
    SceneDescription newestFile;
    Describe(newestFile, SceneFile::kVersion, SceneLightmapManager::kSectionVersion);
    const std::string newest = SectionBytes(newestFile.oLightmaps);
    for (const auto& [version, section] : versions)
    {
        SCOPED_TRACE(testing::Message() << "scene " << int(version) << " section " << int(section));
        const std::string name = "Lit" + std::to_string(version) + "_" + std::to_string(section);
        SceneDescription file;
        Describe(file, version, section);
        Scene* scene = LoadScene(name, SceneFileBytes(file));
        const SceneLightmapManager& lightmaps = scene->GetLightmapManager();
        // Three blocks for four objects, since 10 and 11 share one.
        EXPECT_EQ(lightmaps.GetLightmapCount(), 3u);
        EXPECT_EQ(lightmaps.GetObjectLightmapCount(), 4u);
        EXPECT_EQ(lightmaps.GetObjectLightmap(kBare), nullptr);
        const GFXTexture* shared = Instance(scene->FindObject(kFirst))->GetLightmapTexture();
        ASSERT_NE(shared, nullptr);
        EXPECT_EQ(Instance(scene->FindObject(kTwin))->GetLightmapTexture(), shared);
        EXPECT_EQ(shared->GetWidth(), 4);
        EXPECT_EQ(shared->GetHeight(), 2);
        const GFXTexture* grey = Instance(scene->FindObject(kGrey))->GetLightmapTexture();
        ASSERT_NE(grey, nullptr);
        EXPECT_EQ(grey->GetPixelFormat(), ImageUtils::kFormatLuminance);
        ASSERT_NE(Instance(scene->FindObject(kPacked))->GetLightmapTexture(), nullptr);
        EXPECT_EQ(Instance(scene->FindObject(kPacked))->GetLightmapTexture()->GetPixelFormat(), ImageUtils::kFormatRGB565);

        EXPECT_EQ(SectionBytes(scene), newest);
        const std::string saved = SavedBytes(scene);
        // A scene loaded from a save has to save to the same bytes again, so repeated saves do not
        // change the file.
        Scene* again = LoadScene(name + "Again", saved);
        EXPECT_EQ(again->GetLightmapManager().GetObjectLightmapCount(), 4u);
        EXPECT_EQ(SavedBytes(again), saved);
    }
}

// Older files had no lightmaps section; an empty one reads as no lightmaps.
TEST_F(SceneLightmapManagerFileTest, FilesWithoutLightmapsHaveNone)
{
    // The cast is needed because subtracting 1 gives an int, and the elements of a braced list in
    // a range-for must have one type.
    for (const uint8 version : {uint8(SceneFile::kVersionLightmaps - 1), SceneFile::kVersion})
    {
        SceneDescription description;
        Describe(description, version, 2);
        description.oLightmaps.aEntries.RemoveAll();
        Scene* scene = LoadScene("Unlit" + std::to_string(version), SceneFileBytes(description));
        EXPECT_EQ(scene->GetLightmapManager().GetObjectLightmapCount(), 0u);
        EXPECT_EQ(Instance(scene->FindObject(kFirst))->GetLightmapTexture(), nullptr);
    }
}

// The mend of a save that would write every lightmap without its pixels: what a scene made at run time
// is there again after a reload.
TEST_F(SceneLightmapManagerFileTest, LightmapsSetAtRunTimeSurviveASaveAndAReload)
{
    Object* slab = NewSlab();
    const std::vector<uint8> pixels = Pixels(2 * 2 * 3, 9);
    ASSERT_TRUE(Lightmaps().SetObjectLightmap(slab->GetID(), SceneLightmapManager::kTypeRGB, 2, 2, pixels.data()));
    Scene* copy = LoadScene("Copy", SavedBytes(pScene));
    const SceneLightmapManager::Lightmap* lightmap = copy->GetLightmapManager().GetObjectLightmap(slab->GetID());
    ASSERT_NE(lightmap, nullptr);
    EXPECT_EQ(lightmap->iWidth, 2);
    uint32 key = 0;
    // The key is the CRC-32 of the raw pixels, so an equal key shows that the 12 pixel bytes came
    // back and not only the sides.
    ASSERT_TRUE(copy->GetLightmapManager().GetObjectLightmapKey(slab->GetID(), key));
    EXPECT_EQ(key, Crc32::Compute(12, pixels.data(), 0));
    EXPECT_NE(Instance(copy->FindObject(slab->GetID()))->GetLightmapTexture(), nullptr);
}

TEST_F(SceneLightmapManagerFileTest, DamagedSectionsAreRefusedWithALineAndTheSceneStillLoads)
{
    const std::string prefix = "Lightmaps section of scene '";
    struct Case
    {
        const char* pName;
        // The lambdas capture nothing, so they convert to a plain function pointer.
        void (*pfnDamage)(SceneLightmapsDescription& lightmaps);
        const char* pWarning;
        // Mappings left: damage to the section's layout leaves none, a bad block only its own entry.
        uint32 iMappings;
    };
    // Each case breaks one rule and keeps the others, so that the expected check is the one that
    // answers. "huge" states 16385 * 16384 = 268451840 pixel bytes, which agrees with its sides
    // and is refused for size alone. "small block" also agrees with its sides, 4096 * 4096, but
    // its block still holds only nine compressed bytes' worth of pixels. "one too many" counts 5
    // entries where 4 are written. "no such key" flips one bit of object 11's key, so the other
    // three objects keep their lightmaps.
    const Case cases[] = {
        {"count", [](SceneLightmapsDescription& l) { l.iEntryCount = 0x10000000; }, "is damaged (entry count beyond its bytes: 268435456)", 0},
        {"one too many", [](SceneLightmapsDescription& l) { l.iEntryCount = 5; }, "is damaged (entry cut short at byte", 0},
        {"pixel size", [](SceneLightmapsDescription& l) { l.aEntries[2].iPixelSize = 10; }, "is damaged (pixel size disagrees with the lightmap's sides 10)", 0},
        {"unknown type", [](SceneLightmapsDescription& l) { l.aEntries[2].iType = 7; }, "is damaged (unknown pixel type 7)", 0},
        {"huge", [](SceneLightmapsDescription& l) { l.aEntries[2].iWidth = 16385, l.aEntries[2].iHeight = 16384, l.aEntries[2].iPixelSize = 16385 * 16384; },
         "is damaged (pixel size too large 268451840)", 0},
        {"small block", [](SceneLightmapsDescription& l) { l.aEntries[2].iWidth = 4096, l.aEntries[2].iHeight = 4096, l.aEntries[2].iPixelSize = 4096 * 4096; },
         "is damaged (compressed length too short for its pixels", 0},
        {"no such key", [](SceneLightmapsDescription& l) { l.aEntries[1].iKey ^= 1; }, "names no lightmap of the section (key", 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        SceneDescription description;
        Describe(description, SceneFile::kVersion, 2);
        c.pfnDamage(description.oLightmaps);
        // In place before the load, so that it sees the lines the load writes.
        LogRecorder log;
        const std::string name = std::string("Damaged ") + c.pName;
        Scene* scene = LoadScene(name, SceneFileBytes(description));
        EXPECT_TRUE(scene->IsLoaded());
        EXPECT_EQ(scene->GetObjectCount(), 5u);
        EXPECT_EQ(scene->GetLightmapManager().GetObjectLightmapCount(), c.iMappings);
        const std::string section = prefix + name + "' " + c.pWarning;
        const std::string entry = "Lightmap of object 0x0000000b in scene '" + name + "' " + c.pWarning;
        // A case logs under one of the two beginnings, the section's or the object's, so the sum
        // has to be exactly one. Only the beginning is compared, which leaves out details such as
        // the byte position.
        EXPECT_EQ(LogRecorder::CountBeginningWith(section.c_str()) + LogRecorder::CountBeginningWith(entry.c_str()), 1u);
    }
}

// Bytes of the file itself: a block that does not inflate to its pixel size, and a section cut short.
TEST_F(SceneLightmapManagerFileTest, BlocksThatDoNotInflateToTheirPixelsAreLeftOutAlone)
{
    SceneDescription description;
    Describe(description, SceneFile::kVersion, 2);
    // The luminance block claims one pixel byte fewer than it inflates to.
    description.oLightmaps.aEntries[2].iHeight = 1;
    // 8x1 agrees with a pixel size of 8, so the entry passes the comparison with its sides and
    // fails only when its block inflates to the 9 bytes of the 3x3 pixels.
    description.oLightmaps.aEntries[2].iWidth = 8;
    description.oLightmaps.aEntries[2].iPixelSize = 8;
    LogRecorder log;
    Scene* scene = LoadScene("Short", SceneFileBytes(description));
    EXPECT_EQ(scene->GetLightmapManager().GetObjectLightmapCount(), 3u);
    EXPECT_EQ(scene->GetLightmapManager().GetObjectLightmap(kGrey), nullptr);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Lightmap of object 0x0000000c in scene 'Short' is left out: its "), 1u);

    // Cut inside the section: the scene file itself is damaged there.
    SceneDescription withoutLightmaps;
    Describe(withoutLightmaps, SceneFile::kVersion, 2);
    const std::string whole = SceneFileBytes(withoutLightmaps);
    withoutLightmaps.oLightmaps.aEntries.RemoveAll();
    // The empty lightmaps section (its size and 5 bytes), then the empty terrain section, the sectors
    // section (one sector over the limits box: its size and 121 bytes) and the end section.
    const size_t start = SceneFileBytes(withoutLightmaps).size() - (4 + (4 + 121) + 4) - (4 + 5);
    // Keeps the section's 4-byte size and 16 bytes of its content, fewer than that size promises.
    Testing::GameFiles::Files()["Scenes/Cut.scn"] = whole.substr(0, start + 20);
    // Not through LoadScene, which expects the load to succeed.
    Scene* cut = pKernel->GetSceneFactory()->GetScene("Cut", "");
    aScenes.push_back(cut);
    EXPECT_FALSE(cut->Load());
    EXPECT_EQ(LogRecorder::CountBeginningWith("Scene file damaged : lightmaps section runs past the data"), 1u);
}
}
}
