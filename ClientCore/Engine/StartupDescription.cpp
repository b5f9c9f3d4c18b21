/*
 * Builds a small XML text in a Buffer, one escaped variable for each of the two URIs, and then
 * copies it into the caller's string.
 */
#include "ClientCore/Engine/StartupDescription.h"

#include "ClientCore/Messaging/MessageBuilder.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <cstring>

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
void Append(Buffer& out, const char* text) { out.AddData(uint32(std::strlen(text)), text); }

void AppendVariable(Buffer& out, const char* name, const String& uri, const char* whenEmpty)
{
    Append(out, "<V t=\"2\" n=\"");
    Append(out, name);
    Append(out, "\">");
    if (uri.IsEmpty() && whenEmpty)
        Append(out, whenEmpty);
    else
    {
        if (uri.FindFirst("://") == kNotFound)
            Append(out, "file://");
        MessageBuilder::AppendEscaped(out, uri, false);
    }
    Append(out, "</V>");
}
}

void StartupDescription::Build(const String& mainPackURI, const String& configURI, String& out)
{
    Buffer text;
    Append(text, "<QelStartUp><VE i=\"0\" n=\"Startup\">");
    AppendVariable(text, "QelStartUpOptions.PackURI", mainPackURI, nullptr);
    AppendVariable(text, "QelStartUpOptions.ConfigURI", configURI, "none");
    Append(text, "</VE></QelStartUp>");
    // AddData appends, so whatever the caller's string held must be removed first.
    out.Empty();
    out.AddData(text.GetDataSize(), reinterpret_cast<const char*>(text.GetData()));
}
}
