// qelgame: writes a game file (".gam") from command-line options or a file of them.

#include "EngineCore/HighLevel/Game/GameFileReader.h"
#include "EngineCore/HighLevel/Game/GameOption.h"
#include "EngineCore/HighLevel/Game/GameOptions.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "Tools/Common/GivenOnce.h"
#include "Tools/Common/NeededVersion.h"
#include "Tools/Common/ToolArguments.h"
#include "Tools/Game/GameFileWriter.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;
using Quorin::Tools::GameDescription;
using Quorin::Tools::GameFileWriter;
using Quorin::Tools::NeededVersion;
using Quorin::Tools::ToolArguments;

// Fills a game description from option and value pairs and writes it as a game file if the chosen
// format version can hold it. Each pair passes the check for repeated options and then Apply,
// which stores the value and notes in NeededVersion the version that the part asks for. The
// comparison with the chosen version waits until the file is about to be written, since --version
// may come after the options that need it.
constexpr int kExitUsage = 2;
// The lists of the game file; it holds one of everything else.
constexpr const char* kRepeating[] = {"--ai-model", "--scene", "--resource", "--model", "--env", "--option", "--plugin", "--shader"};

int Usage()
{
    std::fprintf(stderr, "usage: qelgame <game.gam> [option]... [@file]...\n"
                         "  A game's file is Games/NAME.gam in the game's files (the folder qelpack packs).\n"
                         "  --version N            format version, 1 to 18 (default 18)\n"
                         "  --tag TAG              RwX (default), RwI or RwP\n"
                         "  --identifier N         game identifier (version 11 on)\n"
                         "  --ai-model NAME        a user AI model (repeatable)\n"
                         "  --user-object NAME     the user main object model\n"
                         "  --user-camera NAME     the user main camera model\n"
                         "  --scene NAME[:WORD]    a scene reference (repeatable)\n"
                         "  --resource KIND:NAME   a resource reference (repeatable)\n"
                         "  --model NAME           a model reference (repeatable)\n"
                         "  --env NAME=VALUE       an environment variable: a number, true, false or text (repeatable)\n"
                         "  --option INDEX=VALUE   a stored engine option (repeatable; version 12 on): 1 (0 to 4), 4 (0 to 4),\n"
                         "                         9, 10 (signed), 11 (0 to 2), 12 (0 to 3), 13, 16 (0 to 4), 17 (128, 256, 512,\n"
                         "                         1024, 2048 or 4096), 18, 19 (0, 4 or 8), 20, 21; version 14 on: 23 (1, 2, 4, 8\n"
                         "                         or 16), 24 (a real number, the mipmap bias)\n"
                         "  --plugin NAME          a native plug-in reference (repeatable)\n"
                         "  --shader K:W1:W2:W3:W4 a shader program record, kind 0 (the only kind the game prepares)\n"
                         "                         (repeatable)\n"
                         "An argument @file reads further options from the file, an option and its value a line; '#' starts a comment.\n");
    // Built from the same table that the check in main uses, so the help names the options that
    // may repeat.
    std::fputs(Quorin::Tools::GivenOnce::DescribeRepeating(kRepeating).c_str(), stderr);
    return kExitUsage;
}


// The form of the text decides the variable's type: "1.5" becomes a number, "true" a boolean and
// "door" a string. The words are matched exactly, so "True" is stored as a string. A string that
// reads as a number, or that is true or false, cannot be given.
void SetValue(AIVariable& variable, const std::string& text)
{
    float number = 0.0f;
    if (ToolArguments::ParseNumber(text, number))
        variable.SetNumberValue(number);
    else if (text == "true" || text == "false")
        variable.SetBooleanValue(text == "true");
    else
        variable.SetStringValue(text.c_str());
}

// A name added to `names` once: an empty one, one that leaves its folder or a second one is refused.
bool AddName(const std::string& value, Array<String>& names)
{
    String name;
    if (!ToolArguments::ParseName(value, name))
        return false;
    // The parsed name is compared with the whole list, so names stay unique in the lists filled
    // through here.
    if (names.Find(name) != kNotFound)
        return ToolArguments::Refuse("'%s' is given twice", value.c_str());
    return names.Add(name) != kNotFound;
}

// The game file version that stores an option, 0 for one it does not store.
uint8 GetOptionVersion(uint32 index)
{
    // The place in kStoredOptions decides the version, not the option's own number: the first
    // kStoredOptionCountBefore14 entries belong to kVersionOptions and the rest to
    // kVersionMoreOptions. Entries added or moved in that table must keep the two groups apart.
    // Option 23, for example, is one that needs version 14.
    for (uint32 i = 0; i < GameFileReader::kStoredOptionCount; ++i)
        if (GameFileReader::kStoredOptions[i] == index)
            return i < GameFileReader::kStoredOptionCountBefore14 ? GameFileReader::kVersionOptions : GameFileReader::kVersionMoreOptions;
    return 0;
}

// "INDEX=VALUE" of an option the file stores, in the word's form: the mipmap bias a real number (its
// bits stored), the network streams a signed number, the others unsigned; a value the engine would keep
// without its effect is refused.
bool ApplyOption(GameDescription& game, NeededVersion& needed, const std::string& value)
{
    // The left side stays text for the message that names the option, and its number picks the
    // version and the form of the value.
    std::string left, right;
    uint32 index = 0, word = 0;
    if (!ToolArguments::Split(value, '=', left, right) || !ToolArguments::ParseNumber(left, index))
        return false;
    const uint8 version = GetOptionVersion(index);
    // Checked before the value is read, so an option that the file cannot hold is reported as
    // such, whatever its value looks like.
    if (!version)
        return ToolArguments::Refuse("the game file stores no option %u", index);
    float bias = 0.0f;
    int32 streams = 0;
    // Each branch leaves a 32-bit pattern in word. A mipmap bias of 1.0 is stored as its bits,
    // 0x3F800000, and a streams value of -1 becomes 0xFFFFFFFF. The comma expressions set word
    // only after the number has been read.
    const bool read = index == kOptionTexturesMipmapBias ? ToolArguments::ParseNumber(right, bias) && (word = std::bit_cast<uint32>(bias), true)
                      : index == kOptionNetworkStreams   ? ToolArguments::ParseNumber(right, streams) && (word = uint32(streams), true)
                                                         : ToolArguments::ParseNumber(right, word);
    if (!read)
        return false;
    // The value is judged in its stored form, after the conversion above, so a real or signed
    // number is passed as its bits.
    if (!GameOptions::Accepts(index, word))
        return ToolArguments::Refuse("option %u does not take %s: the engine keeps it without its effect", index, right.c_str());
    // The needed version is noted only once the option has been stored, under a name such as
    // "--option 23" for the message.
    return game.SetOption(index, word) && needed.Need(version, "--option " + left);
}

// Stores one option in the game and returns false when the option is unknown or its value is
// refused. Versions are noted here and not compared.
bool Apply(GameDescription& game, NeededVersion& needed, const std::string& option, const std::string& value)
{
    // The version that first holds the part each option gives.
    static constexpr struct
    {
        const char* pOption;
        uint8 iVersion;
    } kFirstVersions[] = {{"--user-object", GameFileReader::kVersionUserModels}, {"--user-camera", GameFileReader::kVersionUserModels},
                          {"--resource", GameFileReader::kVersionResources},     {"--model", GameFileReader::kVersionModels},
                          {"--env", GameFileReader::kVersionEnvironment},         {"--identifier", GameFileReader::kVersionLateIdentity},
                          {"--plugin", GameFileReader::kVersionNativePlugins},   {"--shader", GameFileReader::kVersionShaderLinks}};
    // The table covers options that need a version whatever their value. Where the need depends on
    // the value, as with a scene's word, a second AI model or a stored option's index, the branch
    // below notes it.
    for (const auto& first : kFirstVersions)
        if (option == first.pOption)
            needed.Need(first.iVersion, option);
    std::string left, right;
    // The number is only stored here; main compares it with the noted needs before writing.
    if (option == "--version")
        return ToolArguments::ParseNumber(value, game.iVersion, uint8(1), GameFileReader::kNewestVersion);
    if (option == "--tag")
        return ToolArguments::ParseFileTag(value, game.sTag);
    if (option == "--identifier")
        return ToolArguments::ParseNumber(value, game.iGameIdentifier);
    // The name is added first, so the count includes it: one model asks for no version, and the
    // second asks for kVersionUserAIModelCount.
    if (option == "--ai-model")
        return AddName(value, game.aUserAIModels) && (game.aUserAIModels.GetCount() < 2 || needed.Need(GameFileReader::kVersionUserAIModelCount, "--ai-model (a second)"));
    if (option == "--user-object")
        return ToolArguments::ParseName(value, game.sUserMainObjectModel, true);
    if (option == "--user-camera")
        return ToolArguments::ParseName(value, game.sUserMainCameraModel, true);
    if (option == "--scene")
    {
        // "Cave:3" gives the name "Cave" and the word 3. Without a colon the whole value is the
        // name, the word keeps its default and no version is asked for.
        GameDescription::SceneReference scene;
        if (!ToolArguments::Split(value, ':', left, right))
            left = value;
        else if (!ToolArguments::ParseNumber(right, scene.iWord) || !needed.Need(GameFileReader::kVersionSceneWord, option + " NAME:WORD"))
            return false;
        if (!ToolArguments::ParseName(left, scene.sName))
            return false;
        // Only names are compared, so "Cave:1" and "Cave:2" count as the same scene given twice.
        for (const GameDescription::SceneReference& other : game.aScenes)
            if (other.sName == scene.sName)
                return ToolArguments::Refuse("the scene '%s' is given twice", left.c_str());
        return game.aScenes.Add(scene) != kNotFound;
    }
    if (option == "--resource")
    {
        GameDescription::ResourceReference resource;
        if (!ToolArguments::Split(value, ':', left, right) || !ToolArguments::ParseResourceKind(left, resource.iKind) ||
            !ToolArguments::ParseName(right, resource.sName))
            return false;
        // A resource is the same only if both kind and name match, so one name may appear under
        // two kinds.
        for (const GameDescription::ResourceReference& other : game.aResources)
            if (other.iKind == resource.iKind && other.sName == resource.sName)
                return ToolArguments::Refuse("'%s' is given twice", value.c_str());
        return game.aResources.Add(resource) != kNotFound;
    }
    if (option == "--model")
        return AddName(value, game.aModels);
    if (option == "--env")
    {
        GameDescription::EnvironmentVariable variable;
        if (!ToolArguments::Split(value, '=', left, right))
            return false;
        if (left.empty())
            return ToolArguments::Refuse("no variable name before '='");
        variable.sName = left.c_str();
        // The variable is refused if its name is taken, even with another value, since a name
        // stands for one value.
        for (const GameDescription::EnvironmentVariable& other : game.aEnvironment)
            if (other.sName == variable.sName)
                return ToolArguments::Refuse("the variable '%s' is given twice", left.c_str());
        SetValue(variable.oValue, right);
        return game.aEnvironment.Add(variable) != kNotFound;
    }
    if (option == "--option")
        return ApplyOption(game, needed, value);
    if (option == "--plugin")
        return AddName(value, game.aNativePlugins);
    if (option == "--shader")
    {
        Game::ShaderLink link;
        std::string rest = value;
        // Field 0 is the kind and fields 1 to 4 fill aDescriptor[0] to aDescriptor[3]. The first
        // four are each split off at a colon, so a record with too few parts is refused; the last
        // takes all that remains.
        for (uint32 field = 0; field < 5; ++field)
        {
            std::string part = rest;
            if (field < 4 && !ToolArguments::Split(rest, ':', part, rest))
                return false;
            if (!(field == 0 ? ToolArguments::ParseNumber(part, link.iKind) : ToolArguments::ParseNumber(part, link.aDescriptor[field - 1])))
                return false;
        }
        // The game skips program records of any other kind.
        if (link.iKind != 0)
            return ToolArguments::Refuse("kind %u is not 0, the only kind the game prepares", link.iKind);
        return game.aShaderLinks.Add(link) != kNotFound;
    }
    // No branch above matched, so the option is unknown.
    return false;
}

}

int main(int argc, char** argv)
{
    GameDescription game;
    NeededVersion needed;
    // Kept for the whole run, as it has to remember the options of earlier pairs.
    Quorin::Tools::GivenOnce once(kRepeating);
    // --option may repeat, so a second check takes it together with its index: "4=1" is remembered
    // as "--option 4", and a later "4=2" is refused while "9=1" passes. When the file is written,
    // the version check comes first, so a game that its version cannot hold does not reach the
    // writer.
    return ToolArguments::WriteOneFile(
        argc, argv, "qelgame", Usage,
        [&](const std::string& option, const std::string& value) {
            // A stored option by its index.
            return once.TakeOption(option, value) && (option != "--option" || once.Take(option + " " + value.substr(0, value.find('=')), value)) &&
                   Apply(game, needed, option, value);
        },
        [&](const char* path) { return needed.Check(game.iVersion, "game") && GameFileWriter::WriteToFile(game, path); });
}
