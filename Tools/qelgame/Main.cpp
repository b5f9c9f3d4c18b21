// qelgame: writes a game file (".gam") from command-line options or a file of them.

#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "Tools/Common/ToolArguments.h"
#include "Tools/Game/GameFileWriter.h"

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
using Quorin::Tools::ToolArguments;

constexpr int kExitUsage = 2;

int Usage()
{
    std::fprintf(stderr, "usage: qelgame <game.gam> [option]... [@file]...\n"
                         "  --version N            format version, 1 to 18 (default 18)\n"
                         "  --tag TAG              RwX (default), RwI or RwP\n"
                         "  --identifier N         game identifier\n"
                         "  --ai-model NAME        a user AI model (repeatable)\n"
                         "  --user-object NAME     the user main object model\n"
                         "  --user-camera NAME     the user main camera model\n"
                         "  --scene NAME[:WORD]    a scene reference (repeatable)\n"
                         "  --resource KIND:NAME   a resource reference (repeatable)\n"
                         "  --model NAME           a model reference (repeatable)\n"
                         "  --env NAME=VALUE       an environment variable: a number, true, false or text (repeatable)\n"
                         "  --option INDEX=VALUE   a stored engine option (repeatable)\n"
                         "  --plugin NAME          a native plug-in reference (repeatable)\n"
                         "  --shader K:W1:W2:W3:W4 a shader program record (repeatable)\n"
                         "An argument @file reads further options from the file, one per line; '#' starts a comment.\n");
    return kExitUsage;
}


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

bool Apply(GameDescription& game, const std::string& option, const std::string& value)
{
    std::string left, right;
    uint32 number = 0;
    if (option == "--version")
        return ToolArguments::ParseNumber(value, number) && number <= 255 && (game.iVersion = uint8(number), true);
    if (option == "--tag")
        return game.sTag = value.c_str(), true;
    if (option == "--identifier")
        return ToolArguments::ParseNumber(value, game.iGameIdentifier);
    if (option == "--ai-model")
        return game.aUserAIModels.Add(value.c_str()) != kNotFound;
    if (option == "--user-object")
        return game.sUserMainObjectModel = value.c_str(), true;
    if (option == "--user-camera")
        return game.sUserMainCameraModel = value.c_str(), true;
    if (option == "--scene")
    {
        GameDescription::SceneReference scene;
        if (!ToolArguments::Split(value, ':', left, right))
            left = value;
        else if (!ToolArguments::ParseNumber(right, scene.iWord))
            return false;
        scene.sName = left.c_str();
        return game.aScenes.Add(scene) != kNotFound;
    }
    if (option == "--resource")
    {
        GameDescription::ResourceReference resource;
        if (!ToolArguments::Split(value, ':', left, right) || !ToolArguments::ParseNumber(left, resource.iKind))
            return false;
        resource.sName = right.c_str();
        return game.aResources.Add(resource) != kNotFound;
    }
    if (option == "--model")
        return game.aModels.Add(value.c_str()) != kNotFound;
    if (option == "--env")
    {
        GameDescription::EnvironmentVariable variable;
        if (!ToolArguments::Split(value, '=', left, right))
            return false;
        variable.sName = left.c_str();
        SetValue(variable.oValue, right);
        return game.aEnvironment.Add(variable) != kNotFound;
    }
    if (option == "--option")
    {
        uint32 index = 0;
        return ToolArguments::Split(value, '=', left, right) && ToolArguments::ParseNumber(left, index) && ToolArguments::ParseNumber(right, number) && game.SetOption(index, number);
    }
    if (option == "--plugin")
        return game.aNativePlugins.Add(value.c_str()) != kNotFound;
    if (option == "--shader")
    {
        Game::ShaderLink link;
        std::string rest = value;
        for (uint32 field = 0; field < 5; ++field)
        {
            std::string part = rest;
            if (field < 4 && !ToolArguments::Split(rest, ':', part, rest))
                return false;
            if (!ToolArguments::ParseNumber(part, number))
                return false;
            if (field == 0)
                link.iKind = uint8(number);
            else
                link.aDescriptor[field - 1] = number;
        }
        return game.aShaderLinks.Add(link) != kNotFound;
    }
    return false;
}
}

int main(int argc, char** argv)
{
    GameDescription game;
    return ToolArguments::WriteOneFile(
        argc, argv, "qelgame", Usage, [&game](const std::string& option, const std::string& value) { return Apply(game, option, value); },
        [&game](const char* path) { return GameFileWriter::WriteToFile(game, path); });
}
