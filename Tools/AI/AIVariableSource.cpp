#include "Tools/AI/AIVariableSource.h"

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/HighLevel/XML/XMLTemplate.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "Tools/Common/ToolArguments.h"

#include <charconv>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

namespace Quorin::Tools
{
namespace
{
using EngineCore::AIVariable;

constexpr const char* kTypeNames[] = {"nil", "number", "string", "boolean", "table", "object", "hashtable", "xml"};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

void SkipBlanks(const char*& at)
{
    while (IsBlank(*at))
        ++at;
}

// A quoted text from its opening '"' to its closing one, with \" and \\ inside; `at` moves past it.
bool ReadQuoted(const char*& at, std::string& text)
{
    text.clear();
    for (++at; *at != '"'; ++at)
    {
        if (!*at)
            return ToolArguments::Refuse("a text's '\"' is not closed");
        if (*at == '\\' && (at[1] == '"' || at[1] == '\\'))
            ++at;
        text += *at;
    }
    ++at;
    return true;
}

// A template's file, where the engine's loader would open it, through the tools' regular-file check first:
// a pipe there would hold the tool, and a folder or a device is no template.
bool CheckTemplateFile(const std::string& name)
{
    using EngineCore::ResourceFactory;
    using EngineCore::XMLTemplate;
    const EngineCore::String resource(name.c_str());
    if (name.empty() || name.find('<') != std::string::npos || !EngineCore::FileUtils::IsConfinedPath(resource))
        return true;
    EngineCore::String path;
    ResourceFactory::BuildNamedFilePath(path, EngineCore::CoreServices::GetRootPath(), resource, XMLTemplate::kResourceType,
                                        ResourceFactory::GetTypeExtension(XMLTemplate::kResourceType));
    std::error_code error;
    std::string bytes;
    return !std::filesystem::exists(path.GetBuffer(), error) || ToolArguments::ReadFileText(path.GetBuffer(), bytes);
}

// XML text (it holds a '<') or the name of an XML template of the output folder, as the engine reads it.
bool SetXML(const std::string& text, AIVariable& value)
{
    if (!CheckTemplateFile(text))
        return false;
    value.LoadXMLText(EngineCore::String(text.c_str()), true);
    const EngineCore::XMLObject* xml = value.GetXMLValue();
    if (text.empty() || (xml && (xml->GetTemplate() || !xml->IsEmpty())))
        return true;
    if (text.find('<') != std::string::npos)
        return ToolArguments::Refuse("the XML text does not parse");
    return ToolArguments::Refuse("no XML template '%s' in the output folder", text.c_str());
}

// A bare table element: a word of the types that have one, a number, else a text.
bool SetWord(const std::string& word, AIVariable& element)
{
    constexpr uint8 kWordTypes[] = {AIVariable::kTypeNil, AIVariable::kTypeObject, AIVariable::kTypeHashTable};
    for (const uint8 type : kWordTypes)
        if (word == kTypeNames[type])
            return element.SetType(type), true;
    if (word == "true" || word == "false")
        return element.SetBooleanValue(word == "true"), true;
    float number = 0.0f;
    if (ToolArguments::ParseNumber(word, number))
        return element.SetNumberValue(number), true;
    // What reads as a number, or starts as one, is never taken for a text by mistake.
    float ignored = 0.0f;
    const bool numeric = std::from_chars(word.data(), word.data() + word.size(), ignored).ptr == word.data() + word.size() ||
                         std::strchr("0123456789+-.", word[0]);
    if (numeric)
        return ToolArguments::Refuse("'%s' is not a finite number: quote it for a text", word.c_str());
    element.SetStringValue(word.c_str());
    return true;
}

bool ParseElements(const char*& at, bool nested, uint32 depth, AIVariable& table);

// One element at `at`, which moves past it.
bool ParseElement(const char*& at, uint32 depth, AIVariable& element)
{
    std::string text;
    if (*at == '"')
        return ReadQuoted(at, text) && (element.SetStringValue(text.c_str()), true);
    if (*at == '{')
        return ParseElements(++at, true, depth + 1, element);
    const bool xml = std::strncmp(at, "xml:", 4) == 0;
    if (xml && at[4] == '"')
        return ReadQuoted(at += 4, text) && SetXML(text, element);
    const char* end = at + std::strcspn(at, ",{}\"");
    const char* last = end;
    while (last > at && IsBlank(last[-1]))
        --last;
    text.assign(at, last);
    at = end;
    if (text.empty())
        return ToolArguments::Refuse("an element is empty: write \"\" for an empty text");
    return xml ? SetXML(text.substr(4), element) : SetWord(text, element);
}

// The elements of a table (between braces when `nested`, `at` then past the closing one), separated
// by ','.
bool ParseElements(const char*& at, bool nested, uint32 depth, AIVariable& table)
{
    AIVariable::Table elements;
    SkipBlanks(at);
    bool more = nested ? *at != '}' : *at != 0;
    at += !more && nested;
    while (more)
    {
        // The engine leaves out what lies deeper.
        if (depth >= AIVariable::kMaxStoredDepth)
            return ToolArguments::Refuse("tables nest %u deep at most: the engine drops the elements below", AIVariable::kMaxStoredDepth);
        AIVariable element;
        if (!ParseElement(at, depth, element) || elements.Add(element) == kNotFound)
            return false;
        SkipBlanks(at);
        if (*at == '}' && !nested)
            return ToolArguments::Refuse("a '}' closes no '{'");
        if (!*at && nested)
            return ToolArguments::Refuse("a '{' is not closed");
        if (*at && *at != ',' && *at != '}')
        {
            const size_t length = std::strcspn(at, ",}");
            return ToolArguments::Refuse("'%.*s' follows an element: elements are separated by ','", int(length), at);
        }
        more = *at == ',';
        at += *at != 0;
        SkipBlanks(at);
    }
    table.SetTableValue(elements);
    return true;
}
}

bool AIVariableSource::IsLuaName(const char* name)
{
    static constexpr const char* kReserved[] = {"and",   "break", "do",  "else", "elseif", "end",    "false", "for",  "function", "if",   "in",
                                                "local", "nil",   "not", "or",   "repeat", "return", "then",  "true", "until",    "while"};
    if (!*name || (*name >= '0' && *name <= '9'))
        return false;
    for (const char* at = name; *at; ++at)
        if (!((*at >= 'A' && *at <= 'Z') || (*at >= 'a' && *at <= 'z') || (*at >= '0' && *at <= '9') || *at == '_'))
            return false;
    for (const char* word : kReserved)
        if (std::strcmp(name, word) == 0)
            return false;
    return true;
}

bool AIVariableSource::Parse(const std::string& declaration, EngineCore::String& name, EngineCore::AIVariableTemplate& variable)
{
    const char* at = declaration.c_str();
    std::string words[2];
    for (std::string& word : words)
    {
        SkipBlanks(at);
        const char* end = at;
        while (*end && !IsBlank(*end))
            ++end;
        word.assign(at, end);
        at = end;
    }
    SkipBlanks(at);
    if (words[1].empty())
        return ToolArguments::Refuse("a declaration is 'variable NAME TYPE [VALUE]'");
    // Scripts reach a variable as this.NAME(): a reserved word there does not compile.
    if (!IsLuaName(words[0].c_str()))
        return ToolArguments::Refuse("'%s' is not a name scripts reach (letters, digits and '_', not first a digit, no Lua reserved word)",
                                     words[0].c_str());
    name = words[0].c_str();
    return ParseValue(words[1], at, variable.oValue);
}

bool AIVariableSource::ParseValue(const std::string& typeName, const std::string& valueText, AIVariable& value)
{
    uint32 type = 0;
    while (type < std::size(kTypeNames) && typeName != kTypeNames[type])
        ++type;
    if (type == std::size(kTypeNames))
        return ToolArguments::Refuse("'%s' is none of: nil, number, string, boolean, table, object, hashtable, xml", typeName.c_str());
    value.SetType(uint8(type));
    std::string text = valueText;
    const char* at = valueText.c_str();
    // A quoted text is the text inside its quotes, and nothing may follow it.
    if (text[0] == '"' && (type == AIVariable::kTypeString || type == AIVariable::kTypeXML))
    {
        if (!ReadQuoted(at, text))
            return false;
        SkipBlanks(at);
        if (*at)
            return ToolArguments::Refuse("'%s' follows the quoted text", at);
    }
    float number = 0.0f;
    switch (type)
    {
    case AIVariable::kTypeNumber: return ToolArguments::ParseNumber(text, number) && (value.SetNumberValue(number), true);
    case AIVariable::kTypeString: return value.SetStringValue(text.c_str()), true;
    case AIVariable::kTypeBoolean:
        return (text == "true" || text == "false" || ToolArguments::Refuse("'%s' is neither true nor false", text.c_str())) &&
               (value.SetBooleanValue(text == "true"), true);
    case AIVariable::kTypeTable: return ParseElements(at, false, 0, value);
    case AIVariable::kTypeXML: return SetXML(text, value);
    default:
        // Nil, object and hash table values start empty whatever the text says.
        return text.empty() || ToolArguments::Refuse("%s values hold no initial value", kTypeNames[type]);
    }
}

size_t AIVariableSource::FindComment(const std::string& line)
{
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i)
    {
        if (quoted && line[i] == '\\' && i + 1 < line.size())
            ++i;
        else if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == '#' && !quoted)
            return i;
    }
    return std::string::npos;
}
}
