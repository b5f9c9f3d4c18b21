#pragma once

#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::EngineCore
{
class AIModel;
}

namespace Quorin::Tools
{
// Turns a folder of Lua sources into an AI model and its scripts, as the engine loads them:
//
//   model.txt             "variable NAME TYPE [VALUE]" and "initial STATE" lines ('#' starts a comment)
//   functions/NAME.lua    "function Model.NAME(...) ... end"
//   states/NAME/onEnter.lua, onLoop.lua, onLeave.lua   (a missing file is a handler without code)
//   handlers/NAME.lua     "function Model.NAME(...) ... end"
//
// Types are nil, number, string, boolean, table (comma-separated numbers, true, false or texts),
// object, hashtable and xml (XML text, or the name of an XML template). Every script is compiled;
// the first error stops the build with a log line naming the file.
class AIModelSource
{
public:
    // Reads `folder` into a new model named `modelName`, with its scripts compiled; null on error.
    static EngineCore::AIModel* Read(const EngineCore::String& folder, const EngineCore::String& modelName);
    // Writes the model file and its scripts (".lub" and ".lua") under `root`, where the engine loads
    // them from ("Resources/AIModels/Guard.aim", "Enemies/Resources/Scripts/Guard_Handler_onInit.lub"
    // for a model in the folder Enemies), creating the folders.
    static bool Write(EngineCore::AIModel& model, const EngineCore::String& root);
    static bool Build(const EngineCore::String& folder, const EngineCore::String& modelName, const EngineCore::String& root);
};
}
