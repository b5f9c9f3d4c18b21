#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Quorin::EngineCore
{
class ScriptArguments;
class String;

// The "string" package: the engine's text functions (tests, searches, cutting and splitting, case,
// numbers, digests, HTML, URL, Base64 and UTF-8 coding, a printf-like formatter), with nine functions
// of Lua's own string library in its second list, so that scripts find them in the same table.
class AIScriptAPI_String
{
public:
    // What one formatted item may hold, and the longest item text ("%", flags, width, precision
    // and letter) the formatter takes.
    static constexpr uint32 kFormatItemSize = 512;
    static constexpr uint32 kFormatItemTextLimit = 20;

    [[nodiscard]] static const ScriptAPIPackage& GetInstance();

    // "format": `format` with its items filled from `arguments` (item k takes argument k) into
    // `result`; faulty items are logged as warnings and add nothing. False, logged, once the result
    // would pass what the script's byte limit leaves (`ScriptByteBound`).
    [[nodiscard]] static bool Format(const char* format, const ScriptArguments& arguments, String& result);
};
}
