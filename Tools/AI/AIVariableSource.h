#pragma once

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <string>

namespace Quorin::Tools
{
// A variable declaration of an AI model's model.txt, "NAME TYPE [VALUE]", read into what the model
// file stores, refusing what the engine would read otherwise than written. Texts may be quoted
// ("on #1 duty", with \" and \\ inside); table elements are numbers, true, false, nil, object,
// hashtable, texts (bare words or quoted), nested tables in braces and xml:TEXT or xml:NAME.
class AIVariableSource
{
public:
    // False, with the reason (ToolArguments::GetRefusal), for a declaration the engine would misread.
    static bool Parse(const std::string& declaration, EngineCore::String& name, EngineCore::AIVariableTemplate& variable);
    // A value of the type named `type` ("number", "table"...) from its text, as a declaration gives it.
    static bool ParseValue(const std::string& type, const std::string& text, EngineCore::AIVariable& value);
    // A name Lua reads as one: letters, digits and '_', not first a digit, no reserved word.
    static bool IsLuaName(const char* name);
    // Where a line's comment starts: its first '#' outside double quotes (std::string::npos for none).
    static size_t FindComment(const std::string& line);
};
}
