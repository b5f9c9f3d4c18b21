/*
 * Writes a user's variables as XML that MessageParser can read back. The two public environment
 * methods differ in the filter they pass to WriteEnvironment, which opens the VE element, walks
 * the variables, writes the selected ones and closes the element. WriteVariable handles a single
 * value and calls itself with a greater depth for the values of a table. Names and string values
 * go through AppendEscaped. Output is appended to the caller's buffer, which is not emptied first.
 */
#include "ClientCore/Messaging/MessageBuilder.h"

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/XML/XMLEntitySet.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"

#include <cstdio>
#include <cstring>

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
void Append(Buffer& out, const char* text) { out.AddData(uint32(std::strlen(text)), text); }

bool Selected(const String& variableName, const String* filter)
{
    if (!filter)
        return true;
    if (filter->FindFirst("*") != kNotFound)
        return variableName.WildcardMatch(filter->GetBuffer());
    return variableName == *filter;
}
}

void MessageBuilder::AppendEscaped(Buffer& out, const String& text, bool attribute)
{
    const XMLEntitySet* entities = XMLEntitySet::GetDefault();
    const char* mark = text.GetBuffer();
    const char* end = mark + text.GetCharCount();
    // Plain text is copied in runs, with mark at the first byte not yet written. For a<b the run a
    // goes out at the <, then the entity, and mark moves on to b, which the last AddData writes.
    for (const char* c = mark; c < end; ++c)
    {
        // A name's tab or line break as it is would be trimmed or made a blank by the reader.
        const char* reference = attribute ? XMLEntitySet::GetBlankReference(*c) : nullptr;
        if (!reference && *c != '&' && *c != '<' && *c != '>' && !(attribute && *c == '"'))
            continue;
        out.AddData(uint32(c - mark), mark);
        if (reference)
            out.AddData(uint32(std::strlen(reference)), reference);
        else
        {
            // The characters that reach this line (&, <, > and the quote) must be in the default
            // set, since the index goes straight into GetAt.
            const XMLEntity& entity = entities->GetAt(entities->GetIndexOf(*c));
            out.AddData(entity.iLength, entity.pText);
        }
        mark = c + 1;
    }
    out.AddData(uint32(end - mark), mark);
}

void MessageBuilder::WriteVariableXML(const AIVariable& value, const String& name, Buffer& out) { WriteVariable(value, name, out, 0); }

void MessageBuilder::WriteVariable(const AIVariable& value, const String& name, Buffer& out, uint32 depth)
{
    char number[64];
    // The type goes out as its number; the reader knows 1 to 4 and takes any other as nil.
    std::snprintf(number, sizeof number, "<V t=\"%i\" ", int(value.GetType()));
    Append(out, number);
    if (!name.IsEmpty())
    {
        Append(out, "n=\"");
        AppendEscaped(out, name, true);
        Append(out, "\" ");
    }
    Append(out, ">");
    switch (value.GetType())
    {
    case AIVariable::kTypeNumber:
        // The largest float has 39 digits before the point and six after it, so the 64 bytes are
        // enough.
        std::snprintf(number, sizeof number, "%f", double(value.GetNumberValue()));
        Append(out, number);
        break;
    case AIVariable::kTypeString: AppendEscaped(out, value.GetStringValue(), false); break;
    case AIVariable::kTypeBoolean: Append(out, value.GetBooleanValue() ? "true" : "false"); break;
    case AIVariable::kTypeTable:
        // The reader cuts deeper tables: writing them would promise what cannot come back.
        if (depth < AIVariable::kMaxStoredDepth)
            for (uint32 i = 0; i < value.GetTableValue()->GetCount(); ++i)
                WriteVariable((*value.GetTableValue())[i], String(), out, depth + 1);
        break;
    // Nil gives an element without text, which keeps the later values of a table at their index.
    default: break;
    }
    Append(out, "</V>");
}

bool MessageBuilder::WriteEnvironment(const GamePlayer* user, const String& name, const String* filter, Buffer* out)
{
    if (!user || !out)
        return false;
    char id[32];
    std::snprintf(id, sizeof id, "<VE i=\"%u\" n=\"", unsigned(user->GetID()));
    Append(*out, id);
    AppendEscaped(*out, name, true);
    Append(*out, "\">");
    const auto& variables = user->GetEnvironment().oVariables;
    for (uint32 i = 0; i < variables.GetCount(); ++i)
        if (Selected(variables.GetKeyAt(i), filter))
            WriteVariableXML(variables.GetAt(i), variables.GetKeyAt(i), *out);
    Append(*out, "</VE>");
    return true;
}

bool MessageBuilder::WriteEnvironmentXML(const GamePlayer* user, const String& name, Buffer* out)
{
    return WriteEnvironment(user, name, nullptr, out);
}

bool MessageBuilder::WriteEnvironmentVariablesXML(const GamePlayer* user, const String& name, const String& filter, Buffer* out)
{
    return WriteEnvironment(user, name, &filter, out);
}
}
