/*
 * Reads environment documents back into a game's users. ParseXML sets up the parser and builds the
 * node tree; ReadEnvironmentXML takes one element, finds the user by its ID, and hands each child
 * to ReadVariableXML, storing the values that are not nil. ReadVariable does the work for a single
 * value and calls itself for table elements, counting the depth. Attributes are accepted under a
 * short or a long name. Nothing here removes variables that the document does not name.
 */
#include "ClientCore/Messaging/MessageParser.h"

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
// The first attribute present of a pair of names.
const char* Attribute(const XMLNode* element, const char* name, const char* otherName)
{
    const char* value = element->GetAttributeValue(name);
    return value ? value : element->GetAttributeValue(otherName);
}

struct TypeWord
{
    const char* pWord;
    uint8 iType;
};

// Number, string and boolean are known by digit or by upper-case word, table by its digit alone.
// The match is exact, so a lower-case word reads as nil.
constexpr TypeWord kTypeWords[] = {
    {"1", AIVariable::kTypeNumber},  {"NUMBER", AIVariable::kTypeNumber},   {"2", AIVariable::kTypeString},
    {"STRING", AIVariable::kTypeString}, {"3", AIVariable::kTypeBoolean}, {"BOOLEAN", AIVariable::kTypeBoolean},
    {"4", AIVariable::kTypeTable},
};

uint8 TypeOf(const char* word)
{
    if (word)
        for (const TypeWord& type : kTypeWords)
            if (std::strcmp(word, type.pWord) == 0)
                return type.iType;
    return AIVariable::kTypeNil;
}

// The standard decimal reading, narrowed to a float without leaving its range undefined.
float ToFloat(const char* text)
{
    const double value = std::strtod(text, nullptr);
    // NaN fails every comparison, so it needs its own test. 1e39 is past the float maximum of
    // about 3.4e38 and becomes infinity; text without a number reads as 0.
    if (std::isnan(value) || std::fabs(value) <= double(FLT_MAX))
        return float(value);
    return value > 0 ? HUGE_VALF : -HUGE_VALF;
}

// An unsigned decimal number of at most 32 bits; false for anything else.
bool ToUserID(const char* text, uint32& id)
{
    uint64 value = 0;
    const char* c = text;
    // Stops at the first value past 32 bits, so the 64-bit sum cannot wrap however long the text
    // is: 4294967295 passes, 4294967296 is refused below.
    for (; *c >= '0' && *c <= '9' && value <= 0xFFFFFFFFull; ++c)
        value = value * 10 + uint64(*c - '0');
    // Refuses a text that does not start with a digit, and anything left after the digits, such as
    // a blank.
    if (c == text || *c || value > 0xFFFFFFFFull)
        return false;
    id = uint32(value);
    return true;
}
}

bool MessageParser::ParseXML(XMLObject& document, const char* text)
{
    XMLParseInfo& info = document.GetParseInfo();
    // Both settings have to be in place before CreateFromString parses the text.
    info.cEscapeCharacter = 0;
    info.bDecodeEntities = true;
    if (!text || !*text)
        return false;
    if (document.CreateFromString(text))
        return true;
    // The parser names no reason for a text without a whole element.
    if (info.HasError())
        Log::WarningF(LogCategory::kEnvironment, "Malformed XML document refused at offset %u: %s", info.GetErrorOffset(),
                      info.GetErrorMessage().GetBuffer());
    else
        Log::Warning(LogCategory::kEnvironment, "Malformed XML document refused: no complete element");
    return false;
}

String MessageParser::ReadVariableXML(AIVariable& value, const XMLNode* element) { return ReadVariable(value, element, 0); }

String MessageParser::ReadVariable(AIVariable& value, const XMLNode* element, uint32 depth)
{
    if (!element || element->GetKind() != XMLNode::kKindElement || (element->GetName() != "V" && element->GetName() != "Var"))
        return String();
    const char* text = element->GetText().GetBuffer();
    // An unknown or absent type leaves the value as it came in, though the name is still returned.
    switch (TypeOf(Attribute(element, "t", "type")))
    {
    case AIVariable::kTypeNumber: value.SetNumberValue(ToFloat(text)); break;
    case AIVariable::kTypeString: value.SetStringValue(element->GetText()); break;
    // Matched exactly: the writer's true, or 1. Any other text, TRUE included, is false.
    case AIVariable::kTypeBoolean: value.SetBooleanValue(std::strcmp(text, "1") == 0 || std::strcmp(text, "true") == 0); break;
    case AIVariable::kTypeTable:
    {
        value.SetType(AIVariable::kTypeNil);
        value.SetType(AIVariable::kTypeTable);
        AIVariable::Table* elements = value.GetTableValue();
        if (!elements)
            break;
        if (depth >= AIVariable::kMaxStoredDepth)
        {
            if (element->GetChildCount())
                Log::WarningF(LogCategory::kEnvironment, "Environment table nested deeper than %u levels cut there", AIVariable::kMaxStoredDepth);
            break;
        }
        // Read in place: each element is built once, whatever the nesting. The children are nodes
        // already parsed, so their count is bounded by the text.
        if (!elements->Reserve(element->GetChildCount()))
            break;
        // The slot is added before its child is read, so child i lands at index i, and a child
        // that is no variable keeps its empty slot.
        for (uint32 i = 0; i < element->GetChildCount() && elements->AddEmpty() != kNotFound; ++i)
            ReadVariable(elements->GetLast(), element->GetChildAt(i), depth + 1);
        break;
    }
    default: break;
    }
    return String(Attribute(element, "n", "name"));
}

bool MessageParser::ReadEnvironmentXML(const XMLNode* element, Game* game)
{
    if (!element || !game)
        return false;
    const char* idText = Attribute(element, "i", "userId");
    uint32 userID = 0;
    if (!idText || !ToUserID(idText, userID))
    {
        Log::Warning(LogCategory::kEnvironment, "Environment document without a valid user ID ignored");
        return false;
    }
    GamePlayer* user = game->GetPlayer(userID);
    if (!user)
    {
        Log::WarningF(LogCategory::kEnvironment, "Environment document for unknown user %u ignored", userID);
        return false;
    }
    const char* name = Attribute(element, "n", "name");
    user->GetEnvironment().sName = name ? name : "";
    // An element without children still counts as applied: besides the environment name, it sets
    // one nil variable.
    if (element->GetChildCount() == 0)
    {
        user->SetEnvironmentVariable("__Dummy__", AIVariable());
        return true;
    }
    for (uint32 i = 0; i < element->GetChildCount(); ++i)
    {
        // Made anew for each child, so a child of unknown type stays nil and is skipped below
        // instead of repeating the value before it.
        AIVariable value;
        const String variableName = ReadVariableXML(value, element->GetChildAt(i));
        if (value.GetType() == AIVariable::kTypeNil)
            continue;
        if (AIVariable* stored = user->SetEnvironmentVariable(variableName, value))
            stored->SetStatus(0);
    }
    return true;
}
}
