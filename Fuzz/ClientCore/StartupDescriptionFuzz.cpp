// Builds the startup description from two arbitrary URIs (the input split at its first zero byte) and
// reads it back as the client does: the text always parses into exactly the two string variables, so
// no URI can add, drop or rename a variable, and a URI without white space comes back exactly (a local
// path behind "file://", an empty configuration as "none"): white space in a value may not survive
// the reader.
#include "ClientCore/Engine/StartupDescription.h"
#include "ClientCore/Messaging/MessageParser.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;
using ClientCore::MessageParser;
using ClientCore::StartupDescription;

bool HasWhiteSpace(const std::string& text) { return text.find_first_of(" \t\r\n") != std::string::npos; }

std::string Expected(const std::string& uri, const char* whenEmpty)
{
    if (uri.empty() && whenEmpty)
        return whenEmpty;
    return uri.find("://") == std::string::npos ? "file://" + uri : uri;
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Log::MuteMessages();
    Log::MuteWarnings();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string pack = input.substr(0, split);
    std::string config = split == std::string::npos ? "" : input.substr(split + 1);
    config = config.substr(0, config.find('\0'));

    String text;
    StartupDescription::Build(String(pack.c_str()), String(config.c_str()), text);
    XMLObject document;
    if (!MessageParser::ParseXML(document, text.GetBuffer()))
        std::abort();
    const XMLNode* root = document.GetRootElement();
    const XMLNode* environment = root ? root->GetFirstChild("VE") : nullptr;
    if (!environment || environment->GetChildCount() != 2)
        std::abort();
    const std::pair<const char*, std::string> expected[] = {{"QelStartUpOptions.PackURI", Expected(pack, nullptr)},
                                                            {"QelStartUpOptions.ConfigURI", Expected(config, "none")}};
    for (uint32 i = 0; i < 2; ++i)
    {
        AIVariable value;
        const String name = MessageParser::ReadVariableXML(value, environment->GetChildAt(i));
        if (name != expected[i].first || value.GetType() != AIVariable::kTypeString)
            std::abort();
        if (!HasWhiteSpace(expected[i].second) && expected[i].second != value.GetStringValue().GetBuffer())
            std::abort();
    }
    return 0;
}
