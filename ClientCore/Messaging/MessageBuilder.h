#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Quorin::EngineCore
{
class AIVariable;
class Buffer;
class GamePlayer;
class String;
}

namespace Quorin::ClientCore
{
// Builds the texts the client sends or stores: the environment documents of users ("VE" elements
// holding one "V" element per variable).
class MessageBuilder
{
public:
    // Appends the user's whole environment under the environment name; false without user or buffer.
    static bool WriteEnvironmentXML(const EngineCore::GamePlayer* user, const EngineCore::String& name, EngineCore::Buffer* out);
    // The same element holding only the variables that the filter selects: a wildcard pattern when it
    // holds "*", else one exact name.
    static bool WriteEnvironmentVariablesXML(const EngineCore::GamePlayer* user, const EngineCore::String& name,
                                             const EngineCore::String& filter, EngineCore::Buffer* out);
    // One "V" element; the name attribute is left out when the name is empty.
    static void WriteVariableXML(const EngineCore::AIVariable& value, const EngineCore::String& name, EngineCore::Buffer& out);

    // Appends text from players, scripts or hosts with "&", "<" and ">" (and in attribute values '"')
    // spelled as entities, so that no text can add or close an element; ordinary text is unchanged.
    static void AppendEscaped(EngineCore::Buffer& out, const EngineCore::String& text, bool attribute);

private:
    static bool WriteEnvironment(const EngineCore::GamePlayer* user, const EngineCore::String& name, const EngineCore::String* filter,
                                 EngineCore::Buffer* out);
};
}
