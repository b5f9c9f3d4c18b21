/*
 * Turns a game file into the contents of a Game. Load builds the path, checks the three-character
 * tag and the version byte, then lets a reader walk the parts in file order. The parts carry no
 * names, so the version alone decides which are present, and each read must consume exactly what
 * was stored or the next part starts in the wrong place. The read functions share the file cursor,
 * the current limit and a damage flag; reading goes on after damage is found, and Load turns the
 * flag into a refusal at the end.
 */
#include "EngineCore/HighLevel/Game/GameFileReader.h"

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Timer.h"

#include <algorithm>

namespace Quorin::EngineCore
{
namespace
{
constexpr const char* kExtension = "gam";
// The smallest resource reference: its kind byte and an empty name's count.
constexpr uint32 kSmallestResourceReference = 5;
}

// The zero for an unknown tag is what makes Load refuse the file before reading its version.
uint8 GameFileReader::GetSaveFormat(const String& tag)
{
    if (tag == "RwX")
        return 3;
    if (tag == "RwI")
        return 2;
    if (tag == "RwP")
        return 1;
    return 0;
}

bool GameFileReader::Load(Game& game)
{
    Timer stopwatch;
    const String& name = game.GetName();
    Log::MessageF(LogCategory::kLoadSave, "Loading game '%s'", name.GetBuffer());
    if (name.IsEmpty())
    {
        Log::Warning(LogCategory::kLoadSave, "Trying to load a game file an empty file name");
        return false;
    }
    Kernel* kernel = Kernel::GetInstance();
    String path(kernel->GetRootPath());
    // A game named "Demo" gives the root path followed by "Games/Demo.gam"; without a factory the
    // folder is left out.
    if (const GameFactory* factory = kernel->GetGameFactory())
        path += factory->GetFolder();
    path += name;
    path += '.';
    path += kExtension;

    File file;
    if (!file.OpenForLoad(path.GetBuffer(), true))
    {
        Log::WarningF(LogCategory::kLoadSave, "Cannot open %s", path.GetBuffer());
        return false;
    }
    String tag;
    file.ReadString(tag, 3);
    const uint8 saveFormat = GetSaveFormat(tag);
    if (!saveFormat)
    {
        Log::WarningF(LogCategory::kLoadSave, "Trying to load game file '%s' with a bad magic number", path.GetBuffer());
        return false;
    }
    game.iSaveFormat = saveFormat;
    uint8 version = 0;
    file >> version;
    // A newer version gives a warning but not a refusal: version 19 passes the same tests as 18,
    // so the parts known here are read and whatever follows them is left unread.
    if (version > kNewestVersion)
        Log::WarningF(LogCategory::kLoadSave, "Trying to load file '%s' which has been saved in a more recent format...", path.GetBuffer());

    GameFileReader reader(game, file, version);
    reader.ReadSections();
    // The damage test below comes after the close, so it relies on the file still reporting a read
    // past its end once closed.
    file.Close();
    game.iShaderPreloadPosition = 0;
    // A cut or damaged file would leave the game half described: it is refused.
    if (reader.IsDamaged())
    {
        Log::WarningF(LogCategory::kLoadSave, "Game file '%s' is truncated or damaged", path.GetBuffer());
        return false;
    }
    stopwatch.Update();
    Log::MessageF(LogCategory::kLoadSave, "Loaded game '%s' in %.1fs (memory used: %d)", name.GetBuffer(), double(stopwatch.GetElapsed()),
                  int(Memory::GetTotalMemoryUsed()));
    return true;
}

// The limit starts as the size of the whole data; ReadSection narrows it while a section is open.
GameFileReader::GameFileReader(Game& game, File& file, uint8 version)
    : oGame(game), oFile(file), iVersion(version), iLimit(file.GetDataSize())
{
}

bool GameFileReader::IsDamaged() const { return bDamaged || oFile.HasReadPastEnd(); }

// Serves as the loop condition of the counted reads. If a count claims 1000 entries and the data
// ends after 3, the call for index 3 finds the cursor at the limit, sets the flag and ends the
// loop. It asks for just one remaining byte, so an entry cut in its middle is caught later, by
// ReadSection or by the file's own past-end state.
bool GameFileReader::More(uint32 index, uint32 count)
{
    if (index >= count)
        return false;
    if (!oFile.HasReadPastEnd() && oFile.GetCursor() < iLimit)
        return true;
    bDamaged = true;
    return false;
}

template <typename F>
void GameFileReader::ReadSection(F&& read)
{
    // The position is taken before the section opens, and the 4 added below covers the size word:
    // a section starting at 100 with a size of 20 ends at 124. The sum is made in 64 bits so that
    // a huge damaged size cannot wrap round to a small end.
    const uint64 start = oFile.GetCursor();
    oFile.BeginReadSection();
    const uint64 end = start + 4 + oFile.GetCurrentSectionSize();
    if (end > iLimit)
        bDamaged = true;
    const uint32 outerLimit = iLimit;
    // Taking the smaller value keeps an inner section from reaching beyond the one around it, and
    // makes the result fit 32 bits again.
    iLimit = uint32(std::min<uint64>(end, iLimit));
    read();
    // Content that stops short of the end is accepted, since closing the section skips the rest;
    // only an overrun counts as damage.
    if (oFile.GetCursor() > iLimit)
        bDamaged = true;
    iLimit = outerLimit;
    oFile.EndReadSection();
}

// The order of these calls is the order of the file, so moving one breaks the reading of those
// after it.
void GameFileReader::ReadSections()
{
    if (iVersion >= kVersionEarlyIdentity)
        ReadIdentity(true);
    ReadUserAIModels();
    if (iVersion >= kVersionUserModels)
        ReadUserModels();
    ReadSceneReferences();
    if (iVersion >= kVersionResources)
        ReadResourceReferences();
    if (iVersion >= kVersionModels)
        ReadModelReferences();
    if (iVersion >= kVersionEnvironment)
        ReadSection([this] { ReadEnvironmentTemplate(); });
    if (iVersion >= kVersionOptions)
        ReadSection([this] { ReadOptions(); });
    // The empty reader consumes nothing; opening and closing the section is enough to step over
    // its content.
    if (iVersion >= kVersionObsoleteSection)
        ReadSection([] {});
    // Versions 11 and 12 hold the identifier alone here, 13 to 15 add the text and byte, and from
    // 16 the identity has already been read at the top.
    if (iVersion >= kVersionLateIdentity && iVersion < kVersionEarlyIdentity)
        ReadIdentity(iVersion >= kVersionIdentityText);
    if (iVersion >= kVersionNativePlugins)
        ReadSection([this] { ReadNativePluginReferences(); });
    if (iVersion >= kVersionShaders)
        ReadSection([this] { ReadShaderRecords(); });
}

void GameFileReader::ReadIdentity(bool withText)
{
    oFile >> oGame.iGameIdentifier;
    if (!withText)
        return;
    oFile >> oGame.sIdentityText;
    oFile >> oGame.iIdentityByte;
}

void GameFileReader::ReadUserAIModels()
{
    // Older files store no count, so the preset 1 makes the loop read their single name.
    uint32 count = 1;
    if (iVersion >= kVersionUserAIModelCount)
        oFile >> count;
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    for (uint32 i = 0; More(i, count); ++i)
    {
        String name;
        oFile >> name;
        // The name has already been read at this point, so skipping the entry leaves the cursor on
        // the next one.
        if (name.IsEmpty() || !factory)
            continue;
        Resource* resource = factory->GetResource(AIModel::kResourceType, name, String(), false);
        if (!resource)
            continue;
        // The cast relies on the resource having been requested with the AI model type above.
        oGame.AddUserAIModel(static_cast<AIModel*>(resource));
        // Gives back the reference obtained from GetResource; the game keeps the model only
        // through what AddUserAIModel took.
        resource->Release();
    }
    if (iVersion < kVersionWithoutExtraName)
    {
        String ignored;
        oFile >> ignored;
    }
}

void GameFileReader::ReadUserModels()
{
    // Both names are read before any lookup, so the cursor passes this part even without a factory
    // or when a model is not found. The first names the main object model, the second the camera
    // model.
    String names[2];
    oFile >> names[0] >> names[1];
    Kernel* kernel = Kernel::GetInstance();
    ObjectModelFactory* factory = kernel->GetObjectModelFactory();
    for (uint32 i = 0; i < 2 && factory; ++i)
    {
        if (names[i].IsEmpty())
            continue;
        String path(kernel->GetResourcePathPrefix());
        path += names[i];
        ObjectModel* model = factory->GetObjectModel(path, String());
        if (!model)
            continue;
        if (i == 0)
        {
            oGame.SetUserMainObjectModel(model);
            Log::Warning(LogCategory::kLoadSave, "Detected use of a user main object model : this is a deprecated feature, please recreate your game");
        }
        else
            oGame.SetUserMainCameraModel(model);
        model->Release();
    }
}

void GameFileReader::ReadSceneReferences()
{
    // The scenes are released while the table still holds their pointers; entries without a loaded
    // scene are passed over.
    for (uint32 i = 0; i < oGame.oScenes.GetCount(); ++i)
        if (Scene* scene = oGame.oScenes.GetAt(i).pScene)
            scene->Release();
    oGame.oScenes.RemoveAll();
    Scene::ChangeObjectTables();
    uint32 count = 0;
    oFile >> count;
    for (uint32 i = 0; More(i, count); ++i)
    {
        String name;
        // Stays 0 for files older than version 10, which store no word with the name.
        uint32 word = 0;
        oFile >> name;
        if (iVersion >= kVersionSceneWord)
            oFile >> word;
        if (name.IsEmpty())
            Log::Warning(LogCategory::kLoadSave, "Invalid Scene reference, discarding it");
        else
            oGame.AddReferencedScene(name, word);
    }
}

void GameFileReader::ReadResourceReferences()
{
    oGame.aReferencedResources.RemoveAll();
    uint32 count = 0;
    oFile >> count;
    // A damaged count must not make a huge reservation.
    oGame.aReferencedResources.Reserve(std::min(count, (iLimit - std::min(iLimit, oFile.GetCursor())) / kSmallestResourceReference));
    for (uint32 i = 0; More(i, count); ++i)
    {
        uint8 kind = 0;
        String name;
        oFile >> kind >> name;
        if (name.IsEmpty())
            Log::Warning(LogCategory::kLoadSave, "Invalid file reference, discarding it");
        else
            oGame.AddReferencedResource(kind, name);
    }
}

void GameFileReader::ReadModelReferences()
{
    oGame.aReferencedModels.RemoveAll();
    ReadNames("Invalid file reference, discarding it", [this](const String& name) { oGame.AddReferencedModel(name); });
}

// Only appends through the callback, so the callers clear their own lists first.
template <typename F>
void GameFileReader::ReadNames(const char* discardWarning, F&& add)
{
    uint32 count = 0;
    oFile >> count;
    for (uint32 i = 0; More(i, count); ++i)
    {
        String name;
        oFile >> name;
        if (name.IsEmpty())
            Log::Warning(LogCategory::kLoadSave, discardWarning);
        else
            add(name);
    }
}

void GameFileReader::ReadEnvironmentTemplate()
{
    uint32 count = 0;
    oFile >> count;
    for (uint32 i = 0; More(i, count); ++i)
    {
        String name;
        oFile >> name;
        // Values go only into variables the game's template already has. For an unknown name the
        // value is still loaded, into a throwaway variable, because that is what moves the cursor
        // to the next name.
        if (AIVariable* variable = oGame.GetEnvironmentTemplateVariable(name))
            variable->Load(oFile);
        else
        {
            AIVariable ignored;
            ignored.Load(oFile);
        }
    }
}

void GameFileReader::ReadOptions()
{
    // The section stores bare words, so position decides the option: the third word goes to option
    // 9. Versions 12 and 13 stop after option 21 and leave 23 and 24 as they were.
    const uint32 count = GetStoredOptionCount(iVersion);
    for (uint32 i = 0; More(i, count); ++i)
    {
        uint32 word = 0;
        oFile >> word;
        oGame.SetOption(kStoredOptions[i], word, true);
    }
}

void GameFileReader::ReadNativePluginReferences()
{
    oGame.oNativePlugins.RemoveReferences();
    ReadNames("Invalid native plugin reference, discarding it", [this](const String& name) { oGame.AddReferencedNativePlugin(name); });
}

void GameFileReader::ReadShaderRecords()
{
    oGame.aShaderInfos.RemoveAll();
    uint32 count = 0;
    oFile >> count;
    for (uint32 i = 0; More(i, count); ++i)
    {
        Game::ShaderInfo info;
        oFile >> info.iFirstByte >> info.iSecondByte >> info.iFirstWord >> info.iSecondWord;
        oGame.aShaderInfos.Add(info);
    }
    // Version 17 ends with the records above, so the links are left untouched.
    if (iVersion < kVersionShaderLinks)
        return;
    oGame.aShaderLinks.RemoveAll();
    oFile >> count;
    for (uint32 i = 0; More(i, count); ++i)
    {
        Game::ShaderLink link;
        uint32 words[4] = {};
        // File words 1, 2, 3, 4 become the descriptor 2, 1, 4, 3, with the low word of each pair
        // first.
        oFile >> link.iKind >> words[0] >> words[1] >> words[2] >> words[3];
        // Each pair of words is stored high word first.
        link.aDescriptor[0] = words[1];
        link.aDescriptor[1] = words[0];
        link.aDescriptor[2] = words[3];
        link.aDescriptor[3] = words[2];
        oGame.aShaderLinks.Add(link);
    }
}
}
