#pragma once

#include "EngineCore/LowLevel/Core/String.h"

namespace Quorin::EngineCore
{
class AIVariable;
class Game;
class XMLNode;
class XMLObject;
}

namespace Quorin::ClientCore
{
// Reads the texts the client receives or loads: the environment documents of users.
class MessageParser
{
public:
    // Parses a document that `MessageBuilder` wrote: entities decoded, the backslash an ordinary
    // character (a value ending in one must not swallow its closing tag). False, with a log line and
    // the document left empty, when the text does not parse; false for an absent or empty text.
    static bool ParseXML(EngineCore::XMLObject& document, const char* text);

    // Applies one "VE" element to the game's user that its ID names: the environment name, then every
    // variable that is not nil. False, changing nothing, without element or game, without an ID or when
    // the game has no such user.
    static bool ReadEnvironmentXML(const EngineCore::XMLNode* element, EngineCore::Game* game);
    // Reads one "V" (or "Var") element into `value` and returns its name; the empty text, with the
    // value left as it was, for anything that is not a variable element.
    static EngineCore::String ReadVariableXML(EngineCore::AIVariable& value, const EngineCore::XMLNode* element);
};
}
