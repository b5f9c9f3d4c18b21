/*
 * Writes a scene description as the binary scene file of the version it asks for. Write sends the
 * fields to the file in their fixed order, testing the version before each part that not every
 * version has, and the helpers each write one part. Several sections take ready-made bytes when
 * the description has them, and otherwise get their content from an engine manager built for the
 * purpose. Output to a buffer and output to a path both go through Write, so a change to the
 * format is made in one place.
 */
#include "Tools/Scene/SceneFileWriter.h"

#include "EngineCore/HighLevel/Object/ObjectRecord.h"
#include "EngineCore/HighLevel/Navigation/SceneNavigationManager.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Scene/SceneSoundManager.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"
#include "Tools/Object/ObjectRecordWriter.h"
#include "Tools/Common/WriterOutput.h"

namespace Quorin::Tools
{
namespace
{
using EngineCore::SceneFile;

void WriteObjects(const SceneDescription& scene, EngineCore::File& file)
{
    // The count can be forced apart from the records. With three objects, -1 writes 3, while 0
    // writes 0 and the three records still follow.
    file << (scene.iObjectCount >= 0 ? uint32(scene.iObjectCount) : scene.aObjects.GetCount());
    for (const ObjectRecordDescription& object : scene.aObjects)
        ObjectRecordWriter::WriteSection(object, file);
}

// Empty content still makes a section, one with nothing in it.
void WriteRaw(const EngineCore::Array<uint8>& content, EngineCore::File& file)
{
    file.BeginWriteSection();
    file.WriteBuffer(content.begin(), 1, content.GetCount());
    file.EndWriteSection();
}

void WriteNavigation(const SceneDescription& scene, EngineCore::File& file)
{
    if (scene.aNavigationContent.GetCount())
        return WriteRaw(scene.aNavigationContent, file);
    // Without raw content, a manager that was given nothing saves its own empty state, so the
    // layout stays the engine's.
    file.BeginWriteSection();
    EngineCore::SceneNavigationManager().Save(file);
    file.EndWriteSection();
}

void WriteSound(const SceneDescription& scene, EngineCore::File& file)
{
    if (scene.aRawContent[SceneDescription::kRawSound].GetCount())
        return WriteRaw(scene.aRawContent[SceneDescription::kRawSound], file);
    EngineCore::SceneSoundManager sound(nullptr);
    // The index is the music's position in the list. When a music object cannot be made, its slot
    // is left unset and the later ones keep their places instead of moving up.
    for (uint32 i = 0; i < scene.aMusics.GetCount(); ++i)
    {
        EngineCore::Resource* music = nullptr;
        if (!EngineCore::SNDMusic::Create(music))
            continue;
        music->SetName(scene.aMusics[i]);
        sound.SetMusic(i, static_cast<EngineCore::SNDMusic*>(music));
        music->Release();
    }
    file.BeginWriteSection();
    sound.Save(file);
    file.EndWriteSection();
}

void WriteSectors(const SceneDescription& scene, EngineCore::File& file)
{
    if (scene.aSectorsContent.GetCount())
        return WriteRaw(scene.aSectorsContent, file);
    // Made even when the description brings its own tree, as the choice between the two comes only
    // at the save below. The root box spans the manager's limits.
    EngineCore::SceneSectorManager whole;
    whole.CreateRoot(whole.GetLimitsBox());
    file.BeginWriteSection();
    (scene.pSectors ? *scene.pSectors : whole).Save(file, scene.iVersion);
    file.EndWriteSection();
}
}

void SceneFileWriter::Write(const SceneDescription& scene, EngineCore::File& file)
{
    const uint8 version = scene.iVersion;
    file << scene.sTag << version;
    if (version >= SceneFile::kVersionResourceList)
        EngineCore::ObjectRecord::WriteReferencedResources(file, scene.aResources);
    SceneFile::WriteEnvironment(scene.oEnvironment, file, version, scene.oOcean, scene.bOcean, scene.sOceanFoamMap);
    WriteObjects(scene, file);
    // Older files hold a count for each of seven object groups. WriteObjects has written the first
    // with its records, so the loop starts at 1 and adds six counts of zero.
    if (version < SceneFile::kVersionObjectList)
        for (uint32 i = 1; i < SceneFile::kOldObjectGroupCount; ++i)
            file << uint32(0);
    // A file older than the camera field ends with the object groups: it gets no sections, not
    // even the empty one at the end.
    if (version < SceneFile::kVersionCamera)
        return;
    file << scene.iActiveCameraID;
    if (version >= SceneFile::kVersionTags)
    {
        file.BeginWriteSection();
        file << scene.aTags.GetCount();
        for (const SceneDescription::Tag& tag : scene.aTags)
            file << tag.sTag << tag.iObjectID;
        file.EndWriteSection();
    }
    // The sections stand in file order, not in the order the versions brought them. Tags came with
    // version 12 and navigation with version 8, so a version 10 file has navigation right after
    // the camera.
    if (version >= SceneFile::kVersionNavigation)
        WriteNavigation(scene, file);
    if (version >= SceneFile::kVersionSound)
        WriteSound(scene, file);
    if (version >= SceneFile::kVersionLightmaps)
    {
        file.BeginWriteSection();
        scene.oLightmaps.Write(file);
        file.EndWriteSection();
    }
    // Terrain has no manager to fall back on here; without content the section is empty but still
    // present, so the sections after it keep their place.
    if (version >= SceneFile::kVersionTerrain)
        WriteRaw(scene.aRawContent[SceneDescription::kRawTerrain], file);
    if (version >= SceneFile::kVersionSectors)
        WriteSectors(scene, file);
    // The end section.
    WriteRaw(EngineCore::Array<uint8>(), file);
}

bool SceneFileWriter::WriteToBuffer(const SceneDescription& scene, EngineCore::Buffer& bytes) { return WriterOutput::ToBuffer(&Write, scene, bytes); }

bool SceneFileWriter::WriteToFile(const SceneDescription& scene, const char* path)
{
    return WriterOutput::ToFile(&Write, scene, path, "scene");
}
}
