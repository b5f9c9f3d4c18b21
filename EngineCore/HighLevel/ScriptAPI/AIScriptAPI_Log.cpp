/*
 * Turns script log calls into engine log lines on the scripting category. Message, Warning and
 * Error differ only in the Log function they hand to Write, which passes a lone string straight
 * through and otherwise joins the arguments in the shared oLogText. That buffer is cleared at the
 * start of each build, filled by Append and read once by the writer, so a build must end before
 * another starts.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Log.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scripting/ScriptFunction.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cstdio>
#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
namespace LogPackage
{
// The text of one call, bounded: what does not fit is dropped and the call says so once.
class LogText
{
public:
    void Append(const char* text, uint32 length)
    {
        // One byte is kept for the terminator, and iLength never exceeds the buffer size less one,
        // so the subtraction cannot wrap. With 4000 characters stored, room is 95: a text of 200
        // adds 95 and sets bCut.
        const uint32 room = AIScriptAPI_Log::kMessageBufferSize - 1 - iLength;
        if (length > room)
        {
            length = room;
            bCut = true;
        }
        std::memcpy(aText + iLength, text, length);
        iLength += length;
        aText[iLength] = 0;
    }
    void Append(const char* text) { Append(text, uint32(std::strlen(text))); }
    void Clear()
    {
        aText[0] = 0;
        iLength = 0;
        bCut = false;
    }

    const char* Get() const { return aText; }
    bool IsCut() const { return bCut; }

private:
    char aText[AIScriptAPI_Log::kMessageBufferSize] = {};
    uint32 iLength = 0;
    bool bCut = false;
};

// Shared by every call: the main thread alone writes script log lines.
LogText oLogText;

void AppendHandle(LogText& text, uint64 handle)
{
    // Without a current table the target stays null and kind stays 0.
    const ScriptHandleTable* table = ScriptHandleTable::GetCurrent();
    uint8 kind = 0;
    void* target = table ? table->GetEntry(handle, kind) : nullptr;
    char number[32];
    if (kind == ScriptHandleTable::kKindScene)
    {
        // The scene name is appended by its own count, not through number, so its length is not
        // bound by the 32 bytes there.
        const String& name = static_cast<const Scene*>(target)->GetName();
        text.Append(name.GetBuffer(), name.GetCharCount());
        return;
    }
    // An object prints its ID as at least eight hex digits, 42 giving 0x0000002a; other kinds
    // print the pointer.
    if (kind == ScriptHandleTable::kKindObject)
        std::snprintf(number, sizeof(number), "%#.8x", static_cast<const Object*>(target)->GetID());
    else
        std::snprintf(number, sizeof(number), "%p", target);
    text.Append(number);
}

// message, warning and error: a lone string as it is, anything else built argument by argument.
void Write(void (*writer)(uint32, const char*), const ScriptArguments& arguments)
{
    // Tested first, so a disabled log costs no formatting.
    if (!Log::IsEnabled())
        return;
    // This path skips oLogText, so neither the 512 nor the 4096 limit applies to a lone string.
    if (arguments.GetCount() == 1 && arguments.GetType(0) == ScriptArguments::kTypeString)
    {
        writer(LogCategory::kScripting, arguments.GetText(0).pText);
        return;
    }
    oLogText.Clear();
    char number[32];
    // No separator goes between arguments: "a", 1 and true give a1true. With no arguments the loop
    // does nothing and an empty line is written.
    for (uint32 i = 0; i < arguments.GetCount(); ++i)
        switch (arguments.GetType(i))
        {
        case ScriptArguments::kTypeNil: oLogText.Append("nil"); break;
        case ScriptArguments::kTypeBoolean: oLogText.Append(arguments.GetBoolean(i) ? "true" : "false"); break;
        case ScriptArguments::kTypeNumber:
            // %g keeps six significant digits, so 1234567 appears as 1.23457e+06.
            std::snprintf(number, sizeof(number), "%g", double(arguments.GetNumber(i)));
            oLogText.Append(number);
            break;
        case ScriptArguments::kTypeString:
        {
            const ScriptText text = arguments.GetText(i);
            // Shortening here happens before Append and so does not set bCut: an argument of 600
            // characters gives its first 512 and no warning.
            oLogText.Append(text.pText, text.iLength < AIScriptAPI_Log::kStringArgumentLimit ? text.iLength : AIScriptAPI_Log::kStringArgumentLimit);
            break;
        }
        case ScriptArguments::kTypeHandle: AppendHandle(oLogText, arguments.GetHandle(i)); break;
        default: break;
        }
    writer(LogCategory::kScripting, oLogText.Get());
    // Comes after the line itself, as a separate warning, whichever writer was used.
    if (oLogText.IsCut())
        Log::WarningF(LogCategory::kScripting, "Script log text cut to %u characters", AIScriptAPI_Log::kMessageBufferSize - 1);
}

void Message(ScriptArguments arguments) { Write(&Log::Message, arguments); }
void Warning(ScriptArguments arguments) { Write(&Log::Warning, arguments); }
void Error(ScriptArguments arguments) { Write(&Log::Error, arguments); }
void Enable(bool enable) { Log::SetEnabled(enable); }
bool IsEnabled() { return Log::IsEnabled(); }

constexpr ScriptAPIFunction kFunctions[] = {ScriptAPIRow<&Message>("log", "message", "", "..."),
                                            ScriptAPIRow<&Warning>("log", "warning", "", "..."),
                                            ScriptAPIRow<&Error>("log", "error", "", "..."),
                                            ScriptAPIRow<&Enable>("log", "enable", "", "bEnable"),
                                            ScriptAPIRow<&IsEnabled>("log", "isEnabled", "bEnabled", "")};

constinit const AIScriptAPI_Log oPackage(ScriptAPITablePackage::MakeList(kFunctions));
}
}

const AIScriptAPI_Log& AIScriptAPI_Log::GetInstance() { return LogPackage::oPackage; }
}
