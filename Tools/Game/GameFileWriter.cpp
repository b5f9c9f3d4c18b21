/*
 * Turns a GameDescription into the byte stream of a game file of the version the description asks
 * for. Write fixes the order of the parts and compares the version with GameFileReader's constants
 * to decide which exist; the helpers make the finer version choices inside their own part. Data
 * the chosen version has no place for is dropped without an error. The buffer and file entry
 * points pass Write to WriterOutput, which runs it on an in-memory file.
 */
#include "Tools/Game/GameFileWriter.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "Tools/Common/WriterOutput.h"

namespace Quorin::Tools
{
using EngineCore::File;
using EngineCore::GameFileReader;
using EngineCore::String;

void GameFileWriter::Write(const GameDescription& game, File& file)
{
    const uint8 version = game.iVersion;
    file << game.sTag << version;
    // The identity has two possible places, here or after the options. The two version tests
    // exclude each other, so it is never written twice.
    if (version >= GameFileReader::kVersionEarlyIdentity)
        WriteIdentity(game, file, true);
    WriteUserAIModels(game, file);
    WriteReferences(game, file);
    if (version >= GameFileReader::kVersionEnvironment)
        WriteEnvironment(game, file);
    if (version >= GameFileReader::kVersionOptions)
    {
        file.BeginWriteSection();
        // A version stores a leading run of aOptions, so the order of the words matters and the
        // count must not exceed the array.
        for (uint32 i = 0; i < GameFileReader::GetStoredOptionCount(version); ++i)
            file << game.aOptions[i];
        file.EndWriteSection();
    }
    if (version >= GameFileReader::kVersionObsoleteSection)
    {
        // The section is written even though it holds nothing, as it keeps its place in the order
        // of sections for these versions.
        file.BeginWriteSection();
        file.EndWriteSection();
    }
    // In this later place the text and its byte depend on the version; in the early place they are
    // always present.
    if (version >= GameFileReader::kVersionLateIdentity && version < GameFileReader::kVersionEarlyIdentity)
        WriteIdentity(game, file, version >= GameFileReader::kVersionIdentityText);
    if (version >= GameFileReader::kVersionNativePlugins)
    {
        file.BeginWriteSection();
        WriteStrings(game.aNativePlugins, file);
        file.EndWriteSection();
    }
    if (version >= GameFileReader::kVersionShaders)
        WriteShaders(game, file);
}

bool GameFileWriter::WriteToBuffer(const GameDescription& game, EngineCore::Buffer& bytes) { return WriterOutput::ToBuffer(&Write, game, bytes); }

bool GameFileWriter::WriteToFile(const GameDescription& game, const char* path) { return WriterOutput::ToFile(&Write, game, path, "game"); }

void GameFileWriter::WriteIdentity(const GameDescription& game, File& file, bool withText)
{
    file << game.iGameIdentifier;
    if (withText)
        file << game.sIdentityText << game.iIdentityByte;
}

void GameFileWriter::WriteUserAIModels(const GameDescription& game, File& file)
{
    // The list form starts with a count, the older form is one bare name. With three models the
    // older form keeps only the first.
    if (game.iVersion >= GameFileReader::kVersionUserAIModelCount)
        WriteStrings(game.aUserAIModels, file);
    else
        file << (game.aUserAIModels.GetCount() ? game.aUserAIModels[0] : String());
    // An empty string fills the extra name's slot, so that the scene data after it does not shift.
    if (game.iVersion < GameFileReader::kVersionWithoutExtraName)
        file << String();
}

void GameFileWriter::WriteReferences(const GameDescription& game, File& file)
{
    const uint8 version = game.iVersion;
    if (version >= GameFileReader::kVersionUserModels)
        file << game.sUserMainObjectModel << game.sUserMainCameraModel;
    // The scene count is written in every version, zero included; only the word after each name
    // depends on the version.
    file << game.aScenes.GetCount();
    for (const GameDescription::SceneReference& scene : game.aScenes)
    {
        file << scene.sName;
        if (version >= GameFileReader::kVersionSceneWord)
            file << scene.iWord;
    }
    if (version >= GameFileReader::kVersionResources)
    {
        file << game.aResources.GetCount();
        for (const GameDescription::ResourceReference& resource : game.aResources)
            file << resource.iKind << resource.sName;
    }
    if (version >= GameFileReader::kVersionModels)
        WriteStrings(game.aModels, file);
}

void GameFileWriter::WriteEnvironment(const GameDescription& game, File& file)
{
    file.BeginWriteSection();
    file << game.aEnvironment.GetCount();
    for (const GameDescription::EnvironmentVariable& variable : game.aEnvironment)
    {
        file << variable.sName;
        // The value writes itself, right after its name and inside the section opened above.
        variable.oValue.Save(file);
    }
    file.EndWriteSection();
}

void GameFileWriter::WriteShaders(const GameDescription& game, File& file)
{
    file.BeginWriteSection();
    file << game.aShaderInfos.GetCount();
    for (const EngineCore::Game::ShaderInfo& info : game.aShaderInfos)
        file << info.iFirstByte << info.iSecondByte << info.iFirstWord << info.iSecondWord;
    // The links share the section of the shader infos, so they must be written before it is ended.
    if (game.iVersion >= GameFileReader::kVersionShaderLinks)
    {
        // Descriptor words 1, 2, 3, 4 go out as 2, 1, 4, 3 after the link's kind.
        file << game.aShaderLinks.GetCount();
        // Each pair of descriptor words is stored high word first.
        for (const EngineCore::Game::ShaderLink& link : game.aShaderLinks)
            file << link.iKind << link.aDescriptor[1] << link.aDescriptor[0] << link.aDescriptor[3] << link.aDescriptor[2];
    }
    file.EndWriteSection();
}

void GameFileWriter::WriteStrings(const EngineCore::Array<String>& strings, File& file)
{
    // The count comes first, so an empty array still writes a zero.
    file << strings.GetCount();
    for (const String& text : strings)
        file << text;
}
}
