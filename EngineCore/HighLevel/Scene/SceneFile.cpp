/*
 * Reads and writes the binary scene format: a tag and a version, then a fixed sequence of sections
 * told apart by position alone. ReadHeader yields the version that ReadContent needs to decide
 * which sections and fields the file holds. The environment part is driven by one table, shared by
 * reading, writing and the GetFirstVersion queries, so a change to a row changes all three.
 * Objects come next, and the camera and tags after them because they refer to objects by ID. A
 * failed read returns false and leaves in the scene what was already read.
 */
#include "EngineCore/HighLevel/Scene/SceneFile.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Object/ObjectRecord.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"

#include <algorithm>
#include <iterator>

namespace Quorin::EngineCore
{
namespace
{
namespace SceneFileFormat
{
constexpr uint32 kTagLength = 3;
// A tag's length and one byte, and an object ID.
constexpr uint32 kSmallestTagEntry = 8;
// Top bit of an object ID. AddWaiting tests it to choose how an object is added again.
constexpr uint32 kRuntimeIDBit = 0x80000000;

using Env = SceneEnvironment;

// The kind fixes both how many bytes a field takes and which accessor of the scene it goes
// through. ReadField and WriteField must treat each kind alike, or the fields after it are
// misread.
enum FieldKind : uint8
{
    kFieldFloat,
    kFieldColor,
    kFieldByte,
    // Written 1.0, read and ignored.
    kFieldOne,
    kFieldTexture,
    kFieldUVOffset,
    kFieldUVScale
};

struct Field
{
    FieldKind iKind;
    // A value of the SceneEnvironment enum that the kind selects. The kinds for the constant 1.0
    // and for the two UV vectors do not use it, and the table gives them 0.
    uint8 iValue;
    // Present in files of later versions only.
    uint8 iAfterVersion = 0;
};

// The length of the longest row, the first one; a longer row does not compile until this is
// raised.
constexpr uint32 kMaxFields = 11;

// One environment section: the first version that holds it and its fields in file order. Older
// layouts are this order with the later sections left out.
struct EnvironmentSection
{
    // The section is present from this version on, inclusive, whereas a field's iAfterVersion is
    // exclusive.
    uint8 iFirstVersion;
    // Has to match the number of fields listed. Too small a count drops the last fields, and too
    // large a count adds zeroed entries, which read and write as the float with value 0.
    uint8 iFieldCount;
    Field aFields[kMaxFields];
};

// These four helpers tie each kind to its own enum, so a color cannot be entered as a float by
// mistake. The second argument is the last version without the field: 13 means present from 14.
constexpr Field F(Env::FloatValue value, uint8 after = 0) { return {kFieldFloat, value, after}; }
constexpr Field C(Env::ColorValue value, uint8 after = 0) { return {kFieldColor, value, after}; }
constexpr Field B(Env::ByteValue value, uint8 after = 0) { return {kFieldByte, value, after}; }
constexpr Field T(Env::ResourceValue value, uint8 after = 0) { return {kFieldTexture, value, after}; }

// The sections between the resource list and the objects. The ocean's content is the ocean's.
constexpr EnvironmentSection kEnvironmentSections[] = {
    {10, 11, {F(Env::kReservedThreshold3), F(Env::kReservedThreshold2), F(Env::kShadowCasterMinScreenSize, 13), F(Env::kReservedThreshold1, 13),
              F(Env::kPerPixelLightingMinScreenSize, 25), F(Env::kSpecularLightingMinScreenSize, 25), F(Env::kSpecularLightingFadeScreenSize, 25),
              F(Env::kNormalMappingMinScreenSize, 25), F(Env::kNormalMappingFadeScreenSize, 26), F(Env::kDynamicShadowsFadeDistance, 27),
              F(Env::kDynamicShadowsMaxDistance, 27)}},
    {0, 6, {F(Env::kFogDensity), C(Env::kFogColor), B(Env::kFogFlags, 20), F(Env::kHeightFogLevel, 20), F(Env::kHeightFogDensityFactor, 37),
            F(Env::kDistanceFogStart, 37)}},
    {17, 4, {F(Env::kColorLevelsAlpha), F(Env::kColorLevelsRed), F(Env::kColorLevelsGreen), F(Env::kColorLevelsBlue)}},
    {17, 4, {F(Env::kColorSaturationAlpha), F(Env::kColorSaturationRed), F(Env::kColorSaturationGreen), F(Env::kColorSaturationBlue)}},
    {32, 3, {F(Env::kColorContrast), {kFieldOne, 0}, {kFieldOne, 0}}},
    {42, 1, {F(Env::kGammaCorrection)}},
    {13, 6, {F(Env::kBloomIntensity), F(Env::kBloomThreshold), F(Env::kBloomEffectParameter2), F(Env::kBloomColoring, 14),
             F(Env::kBloomMotionBlurFactor, 24), B(Env::kBloomEffectParameter3, 42)}},
    {20, 4, {F(Env::kMonochromeFilterAlpha), F(Env::kMonochromeFilterRed), F(Env::kMonochromeFilterGreen), F(Env::kMonochromeFilterBlue)}},
    {29, 9, {F(Env::kAmbientOcclusionIntensity, 40), F(Env::kAmbientOcclusionDistance, 40), F(Env::kAmbientOcclusionSampleCount, 40),
             F(Env::kAmbientOcclusionDepthBias, 40), F(Env::kAmbientOcclusionColorRed, 40), F(Env::kAmbientOcclusionColorGreen, 40),
             F(Env::kAmbientOcclusionColorBlue, 40), F(Env::kAmbientOcclusionNearRange, 40), F(Env::kAmbientOcclusionFarRange, 40)}},
    {29, 8, {F(Env::kOffsetBlurStrength), F(Env::kOffsetBlurColorRed), F(Env::kOffsetBlurColorGreen), F(Env::kOffsetBlurColorBlue),
             F(Env::kOffsetBlurValue1), F(Env::kOffsetBlurValue2, 36), F(Env::kOffsetBlurValue3, 36), F(Env::kOffsetBlurValue4, 36)}},
    {SceneFile::kVersionAmbient, 1, {C(Env::kAmbientColor)}},
    {3, 4, {C(Env::kBackgroundColor), T(Env::kBackgroundTexture, 10), {kFieldUVOffset, 0, 22}, {kFieldUVScale, 0, 22}}},
    {19, 7, {C(Env::kSkyBoxColor), T(Env::kSkyBoxLeftMap), T(Env::kSkyBoxBottomMap), T(Env::kSkyBoxFrontMap), T(Env::kSkyBoxRightMap),
             T(Env::kSkyBoxTopMap), T(Env::kSkyBoxBackMap)}},
    {SceneFile::kVersionOcean, 0, {}},
    {4, 2, {C(Env::kShadowAmbientColor), B(Env::kShadowSwitch, 33)}}};

// The ocean's place in the table: its content is read and written by the ocean.
constexpr uint32 kOceanSection = 13;
// Stops the build when a row is added or removed above the ocean and the row now at this index has
// another first version.
static_assert(kEnvironmentSections[kOceanSection].iFirstVersion == SceneFile::kVersionOcean);

// The fewest bytes a field can take, used to see whether a section still has room for it.
constexpr uint32 FieldSize(FieldKind kind)
{
    switch (kind)
    {
    case kFieldByte: return 1;
    case kFieldUVOffset:
    case kFieldUVScale: return 8;
    // A texture name's length at least.
    default: return 4;
    }
}

enum class Opened
{
    kAbsent,
    kOpen,
    kDamaged
};

// The data may end before a section (the file stops there); a section that starts but runs past the
// data is damage.
Opened OpenSection(File& file)
{
    if (file.GetCursor() >= file.GetDataSize())
        return Opened::kAbsent;
    // Checked before the section is opened, so that a bad size is never used to move through the
    // file.
    if (!ObjectRecord::IsSectionWithin(file, file.GetDataSize()))
        return Opened::kDamaged;
    file.BeginReadSection();
    return Opened::kOpen;
}

// Hands an opened section to `read`, then moves to its end. An absent section is no damage.
template <typename Read>
bool ReadWholeSection(File& file, Read&& read)
{
    const Opened opened = OpenSection(file);
    // An absent section counts as success and a damaged one as failure; the callback runs in
    // neither case. What the callback itself makes of the content is not reported, only whether
    // the section fits the data.
    if (opened != Opened::kOpen)
        return opened == Opened::kAbsent;
    read();
    file.EndReadSection();
    return true;
}

// The callback reads nothing, and ending the section moves the cursor past its content.
bool SkipSection(File& file)
{
    return ReadWholeSection(file, [] {});
}

// Where the table holds the field: the later of its section's first version and the one after its own
// gate; the fog section, first in every file, from version 1.
uint8 FieldFirstVersion(FieldKind kind, uint8 value)
{
    // The fog density has gate 0 in a section of version 0, which gives 1; the height fog density
    // factor has gate 37 in the same section, which gives 38; bloom coloring has gate 14 in a
    // section of version 13, which gives 15.
    for (const EnvironmentSection& section : kEnvironmentSections)
        for (uint32 i = 0; i < section.iFieldCount; ++i)
            if (section.aFields[i].iKind == kind && section.aFields[i].iValue == value)
                return std::max({section.iFirstVersion, uint8(section.aFields[i].iAfterVersion + 1), uint8(1)});
    // No row holds the field.
    return 0;
}

// Returns false in every case, so that callers can log and fail in one statement.
bool Damaged(const char* what)
{
    Log::WarningF(LogCategory::kLoadSave, "Scene file damaged : %s runs past the data", what);
    return false;
}

void LoadTexture(Scene& scene, Env::ResourceValue value, const String& name)
{
    // An empty name stands for no texture and leaves the scene's value as it was.
    if (name.IsEmpty())
        return;
    Kernel* kernel = Kernel::GetInstance();
    ResourceFactory* factory = kernel->GetResourceFactory();
    String path(kernel->GetResourcePathPrefix());
    path += name;
    // Without a resource factory the texture counts as one that could not be loaded: a warning is
    // logged and the scene keeps its value.
    Resource* texture = factory ? factory->GetResource(ResourceKind::kTexture, path, String(), false) : nullptr;
    if (!texture)
    {
        Log::Warning(LogCategory::kLoadSave, value == Env::kBackgroundTexture ? "Could not load texture" : "Could not load skybox texture");
        return;
    }
    scene.SetResource(value, texture);
    // Gives up the reference obtained from the factory, now that the scene has been handed the
    // texture.
    texture->Release();
}

void ReadField(Scene& scene, File& file, const Field& field)
{
    float number = 0.0f;
    uint32 color = 0;
    uint8 byte = 0;
    Vector2 vector;
    String name;
    switch (field.iKind)
    {
    case kFieldFloat:
        file >> number;
        scene.SetValue(Env::FloatValue(field.iValue), number);
        break;
    case kFieldColor:
        file >> color;
        scene.SetColor(Env::ColorValue(field.iValue), color);
        break;
    case kFieldByte:
        file >> byte;
        scene.SetByte(Env::ByteValue(field.iValue), byte);
        break;
    case kFieldOne: file >> number; break;
    case kFieldTexture:
        // The name is taken from the file before the texture is looked for, so a texture that
        // fails to load does not disturb the fields after it.
        file >> name;
        LoadTexture(scene, Env::ResourceValue(field.iValue), name);
        break;
    case kFieldUVOffset:
        file >> vector;
        scene.SetBackgroundTextureUVOffset(vector);
        break;
    case kFieldUVScale:
        file >> vector;
        scene.SetBackgroundTextureUVScale(vector);
        break;
    }
}

// The counterpart of ReadField, kind by kind. It needs only the environment values, not a whole
// scene.
void WriteField(const SceneEnvironment& scene, File& file, const Field& field)
{
    String name;
    switch (field.iKind)
    {
    case kFieldFloat: file << scene.GetValue(Env::FloatValue(field.iValue)); break;
    case kFieldColor: file << scene.GetColor(Env::ColorValue(field.iValue)); break;
    case kFieldByte: file << scene.GetByte(Env::ByteValue(field.iValue)); break;
    case kFieldOne: file << 1.0f; break;
    case kFieldTexture:
        // Works on a copy, since the prefix is stripped in place.
        name = scene.GetResourceName(Env::ResourceValue(field.iValue));
        ObjectRecord::StripImportPrefix(name);
        file << name;
        break;
    case kFieldUVOffset: file << scene.GetBackgroundTextureUVOffset(); break;
    case kFieldUVScale: file << scene.GetBackgroundTextureUVScale(); break;
    }
}

// A section shorter than its fields leaves the rest as they are.
bool ReadEnvironmentSection(Scene& scene, File& file, const EnvironmentSection& section, uint8 version)
{
    return ReadWholeSection(file, [&] {
        // The cursor stands at the first byte of the content here, so this is the offset just past
        // the section.
        const uint32 end = file.GetCursor() + file.GetCurrentSectionSize();
        for (uint32 i = 0; i < section.iFieldCount; ++i)
        {
            const Field& field = section.aFields[i];
            // A field gated at 20 is missing from a version 20 file and present in a version 21
            // file. A missing field takes no bytes, so the cursor stays where it is.
            if (version <= field.iAfterVersion)
                continue;
            // The first test comes before the subtraction because a texture name can carry the
            // cursor past the end, and the unsigned difference would then wrap to a huge number.
            // In a version 38 fog section cut to 9 bytes, density, color and flags use up all 9,
            // the height level finds 0 of the 4 it needs, and the loop stops.
            if (file.GetCursor() > end || end - file.GetCursor() < FieldSize(field.iKind))
                break;
            ReadField(scene, file, field);
        }
    });
}

// Objects keep the IDs they were saved with; those whose ID is 0 or taken wait until every saved ID
// is known.
class ObjectReader
{
public:
    ObjectReader(Scene& scene, uint8 version) : oScene(scene), iVersion(version) {}
    ~ObjectReader()
    {
        // Objects are still here only when reading failed before AddWaiting ran; each holds the
        // reader's own reference.
        for (Object* object : aWaiting)
            object->Release();
    }
    ObjectReader(const ObjectReader&) = delete;
    ObjectReader& operator=(const ObjectReader&) = delete;

    // A u32 count, then that many sectioned records.
    bool ReadList(File& file)
    {
        uint32 count = 0;
        file >> count;
        // Each record begins with a size of four bytes, so a count that needs more than the
        // remaining data is refused before the loop. The product is taken in 64 bits: a count of
        // 0x40000000 times 4 would wrap to 0 in 32 bits and pass. The test for a short read comes
        // first, so the count is known to be read in full.
        if (file.HasReadPastEnd() || uint64(count) * sizeof(uint32) > file.GetDataSize() - file.GetCursor())
            return Damaged("object count");
        // One damaged record ends the whole list, while the objects added before it stay in the
        // scene.
        for (uint32 i = 0; i < count; ++i)
            if (!ReadRecord(file))
                return false;
        return true;
    }

    void AddWaiting()
    {
        // Has to come before the first object is added again, so that new IDs are chosen with all
        // the saved ones known.
        oScene.RecomputeNextObjectID();
        for (Object* object : aWaiting)
        {
            // The flag is true when the top bit of the ID is clear: 0x00000012 passes true and
            // 0x80000005 passes false.
            if (oScene.AddObjectInternal(object, !(object->GetID() & kRuntimeIDBit)))
            {
                if (iVersion >= SceneFile::kVersionObjectList)
                    Log::WarningF(LogCategory::kLoadSave, "Changed ID of object '%s' to %#.8x", "", object->GetID());
                else
                    Log::WarningF(LogCategory::kLoadSave, "Changed ID of object '%s'", "");
            }
            // The reader's reference goes whether or not the scene took the object.
            object->Release();
        }
        // Keeps the destructor from releasing the same objects a second time.
        aWaiting.RemoveAll();
    }

private:
    bool ReadRecord(File& file)
    {
        if (!ObjectRecord::IsSectionWithin(file, file.GetDataSize()))
            return Damaged("object record");
        file.BeginReadSection();
        ObjectFactory* factory = Object::GetFactory();
        // An empty record, or a missing factory, leaves no object; the record is then passed over
        // without counting as damage.
        Object* object = file.GetCurrentSectionSize() && factory ? factory->CreateObject(0, 0) : nullptr;
        const bool loaded = !object || object->LoadSection(file);
        // Closed before the result is looked at, so the cursor is at the end of the record however
        // much the object read.
        file.EndReadSection();
        if (!loaded)
        {
            // There is an object whenever this is reached, because a null one counts as loaded
            // above.
            object->Release();
            return Damaged("object record");
        }
        if (!object)
            return true;
        // Tries the saved ID first. Once the scene has the object, the reader drops its own
        // reference.
        if (oScene.AddObjectInternal(object, false))
        {
            object->Release();
            return true;
        }
        // A group may be in with some of its children: it leaves whole and comes back renumbered.
        if (oScene.FindObject(object->GetID()) == object)
            oScene.RemoveObject(object, true);
        // The list takes over the reader's reference. If the list cannot grow, the object is
        // released and left out, and reading goes on.
        if (aWaiting.Add(object) == kNotFound)
            object->Release();
        return true;
    }

    Scene& oScene;
    uint8 iVersion;
    Array<Object*, kMemoryTagObjects> aWaiting;
};

// Tags refer to objects by ID, so the objects must be in the scene before this runs.
bool ReadTags(Scene& scene, File& file)
{
    if (file.GetCursor() >= file.GetDataSize())
        return true;
    uint32 count = 0, end = 0;
    if (!ObjectRecord::BeginCountedSection(file, kSmallestTagEntry, "Scene tags", count, end))
        return false;
    for (uint32 i = 0; i < count; ++i)
    {
        String tag;
        uint32 objectID = 0;
        file >> tag >> objectID;
        // Tested before the tag is set, so an entry that runs over the end is dropped while the
        // tags before it are kept. That alone does not fail the load.
        if (file.HasReadPastEnd() || file.GetCursor() > end)
            break;
        scene.SetObjectTag(tag, objectID);
    }
    file.EndReadSection();
    return true;
}

bool ReadNavigation(Scene& scene, File& file)
{
    return ReadWholeSection(file, [&] {
        // A mesh that cannot be read stays empty; the scene goes on.
        if (file.GetCurrentSectionSize())
            scene.GetNavigationManager().Load(file);
    });
}

// An empty section means no terrain.
bool ReadTerrain(Scene& scene, File& file)
{
    return ReadWholeSection(file, [&] {
        // Terrain is created only when there is content for it. Load gets the offset where the
        // section ends, not its length.
        if (file.GetCurrentSectionSize() && scene.CreateTerrain())
            scene.GetTerrain()->Load(file, file.GetCursor() + file.GetCurrentSectionSize());
    });
}
}
}

using namespace SceneFileFormat;

const char* SceneFile::GetTag(uint8 formatKind)
{
    switch (formatKind)
    {
    case 1: return "RwP";
    case 2: return "RwI";
    default: return "RwX";
    }
}

uint8 SceneFile::GetFormatKind(const String& tag)
{
    // Kind 3 is matched through the default tag of GetTag. The loop ends when the unsigned counter
    // reaches 0, before it could wrap.
    for (uint8 kind = 3; kind >= 1; --kind)
        if (tag == GetTag(kind))
            return kind;
    return 0;
}

// The tag comes first and the version byte right after it. With an unknown tag the kind is set to
// 0 and the version is left untouched.
bool SceneFile::ReadHeader(File& file, const char* path, uint8& formatKind, uint8& version)
{
    String tag;
    file.ReadString(tag, kTagLength);
    formatKind = GetFormatKind(tag);
    if (!formatKind)
    {
        Log::WarningF(LogCategory::kLoadSave, "Trying to load scene file '%s' with a bad magic number", path);
        return false;
    }
    file >> version;
    if (file.HasReadPastEnd())
        return Damaged("header");
    // A newer version only brings a warning. The content is then read as far as this code knows
    // its layout.
    if (version > kVersion)
        Log::WarningF(LogCategory::kLoadSave, "Trying to load file '%s' which has been saved in a more recent format...", path);
    return true;
}

bool SceneFile::ReadContent(Scene& scene, File& file, uint8 version)
{
    // The list serves preloading, which reads it on its own.
    if (version >= kVersionResourceList && !SkipSection(file))
        return Damaged("resource list");
    for (uint32 i = 0; i < std::size(kEnvironmentSections); ++i)
    {
        // A section newer than the file takes no bytes in it, so it is passed over without moving
        // the cursor. A version 9 file lacks the first row, which starts at 10, and begins with
        // the fog.
        if (version < kEnvironmentSections[i].iFirstVersion)
            continue;
        // The ocean's row lists no fields, so the general reader would pass over its content.
        const bool read = i == kOceanSection ? ReadWholeSection(file, [&] { scene.GetOceanManager().Load(file, version); })
                                             : ReadEnvironmentSection(scene, file, kEnvironmentSections[i], version);
        if (!read)
            return Damaged("environment section");
    }

    // One reader serves all the lists, so an object waiting from the first list is renumbered only
    // after the last has been read.
    ObjectReader objects(scene, version);
    const uint32 listCount = version >= kVersionObjectList ? 1 : kOldObjectGroupCount;
    for (uint32 i = 0; i < listCount; ++i)
        if (!objects.ReadList(file))
            return false;
    // Must run before the camera and the tags, which look objects up by ID.
    objects.AddWaiting();
    if (version < kVersionCamera)
        return true;

    uint32 cameraID = kNoCamera;
    file >> cameraID;
    if (file.HasReadPastEnd())
        return Damaged("active camera");
    // Cleared first, so an ID that is not found or belongs to something other than a camera leaves
    // the scene without an active one.
    scene.SetActiveCamera(nullptr);
    Object* camera = cameraID != kNoCamera ? scene.FindObject(cameraID) : nullptr;
    if (camera && camera->HasType(Object::kTypeCamera))
        scene.SetActiveCamera(camera);

    if (version >= kVersionTags && !ReadTags(scene, file))
        return false;
    if (version >= kVersionNavigation && !ReadNavigation(scene, file))
        return Damaged("navigation section");
    if (version >= kVersionSound && !ReadWholeSection(file, [&] { scene.GetSoundManager().Load(file, file.GetCursor() + file.GetCurrentSectionSize()); }))
        return Damaged("sound section");
    if (version >= kVersionLightmaps &&
        !ReadWholeSection(file, [&] { scene.GetLightmapManager().Load(file, file.GetCursor() + file.GetCurrentSectionSize()); }))
        return Damaged("lightmaps section");
    if (version >= kVersionTerrain && !ReadTerrain(scene, file))
        return Damaged("terrain section");
    // A tree that cannot be read is refused on its own; the load builds one.
    const auto readSectors = [&]
    {
        if (file.GetCurrentSectionSize())
            scene.GetSectorManager().Load(file, version, file.GetCursor() + file.GetCurrentSectionSize());
    };
    if (version >= kVersionSectors && !ReadWholeSection(file, readSectors))
        return Damaged("sectors section");
    // The end section, when there is one.
    if (!SkipSection(file))
        return Damaged("end section");
    // Even when every section was framed correctly, a read past the data makes the load fail.
    return !file.HasReadPastEnd() || Damaged("scene content");
}

// Takes the version as an argument and so can write older layouts too. The ocean's settings come
// in separately because the environment values do not include them.
void SceneFile::WriteEnvironment(const SceneEnvironment& environment, File& file, uint8 version, const SceneOceanManager::Settings& ocean,
                                 bool oceanExists, const String& oceanFoamMap)
{
    for (const EnvironmentSection& section : kEnvironmentSections)
    {
        if (version < section.iFirstVersion)
            continue;
        file.BeginWriteSection();
        // The exact opposite of the test that skips a field in reading; the two have to stay in
        // step.
        for (uint32 i = 0; i < section.iFieldCount; ++i)
            if (version > section.aFields[i].iAfterVersion)
                WriteField(environment, file, section.aFields[i]);
        // The loop has no index, so the row is recognized by its address. Its field count is 0,
        // and the section holds just what the ocean writes.
        if (&section == &kEnvironmentSections[kOceanSection])
            SceneOceanManager::WriteSection(file, version, ocean, oceanExists, oceanFoamMap);
        file.EndWriteSection();
    }
}

// The enum type picks the overload and with it the field kind, which is needed because values of
// different enums can be the same number.
uint8 SceneFile::GetFirstVersion(SceneEnvironment::FloatValue value) { return FieldFirstVersion(kFieldFloat, value); }

uint8 SceneFile::GetFirstVersion(SceneEnvironment::ColorValue value) { return FieldFirstVersion(kFieldColor, value); }

uint8 SceneFile::GetFirstVersion(SceneEnvironment::ByteValue value) { return FieldFirstVersion(kFieldByte, value); }

uint8 SceneFile::GetFirstVersion(SceneEnvironment::ResourceValue value) { return FieldFirstVersion(kFieldTexture, value); }

// Writes the current version's layout in the order ReadContent expects, starting at the resource
// list; the tag and version are not written here.
void SceneFile::WriteContent(Scene& scene, File& file)
{
    Array<ResourceRef> refs;
    // The list is what is written; whether the search added to it does not matter.
    (void)scene.SearchReferencedResources(Scene::kAnyObjectType, ResourceKind::kAny, refs, false, true, true);
    ObjectRecord::WriteReferencedResources(file, refs);
    const SceneOceanManager& ocean = scene.GetOceanManager();
    WriteEnvironment(scene, file, kVersion, ocean.GetSettings(), ocean.Exists(), ocean.GetFoamMapName());

    // Has to equal the number of records the loop below writes, so the count and IsSavedObject
    // must agree on which objects are saved. One record too many would be read as the camera ID
    // and what follows it.
    file << scene.CountSavedObjects(Scene::kAnyObjectType);
    for (Object* object : scene.oObjects.GetValues())
        if (Scene::IsSavedObject(*object))
        {
            // The section around each object lets the reader find the next record whatever this
            // one holds.
            file.BeginWriteSection();
            object->Save(file);
            file.EndWriteSection();
        }
    const Object* camera = scene.GetActiveCamera();
    file << (camera ? camera->GetID() : kNoCamera);

    file.BeginWriteSection();
    // The count, then a tag and an object ID for each entry, as ReadTags takes them.
    file << scene.oTags.GetCount();
    for (uint32 i = 0; i < scene.oTags.GetCount(); ++i)
        file << scene.oTags.GetKeyAt(i) << scene.oTags.GetAt(i)->GetID();
    file.EndWriteSection();

    file.BeginWriteSection();
    scene.GetNavigationManager().Save(file);
    file.EndWriteSection();
    file.BeginWriteSection();
    scene.GetSoundManager().Save(file);
    file.EndWriteSection();
    file.BeginWriteSection();
    scene.GetLightmapManager().Save(file);
    file.EndWriteSection();
    // Opened even without terrain: the empty section keeps its place, so that the sectors after it
    // are not taken for terrain.
    file.BeginWriteSection();
    if (Terrain* terrain = scene.GetTerrain())
        terrain->Save(file);
    file.EndWriteSection();
    file.BeginWriteSection();
    scene.GetSectorManager().Save(file, kVersion);
    file.EndWriteSection();
    // The end section.
    file.BeginWriteSection();
    file.EndWriteSection();
}
}
