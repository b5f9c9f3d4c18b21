/*
 * Writes the cached shader programs out as text lists and builds programs from such lists. Both
 * list getters walk the caches through ListPrograms and differ only in whether they ask for failed
 * or working entries. CompileShaderList goes the other way: it cuts a list into tokens and creates
 * the single programs whose keys the caches do not hold, or sets up a whole pair.
 */
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramCaches.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXShaderList.h"

namespace Quorin::EngineCore
{
namespace
{
using Caches = GFXProgramCaches;

// Generic vertex, special vertex, generic fragment, special fragment; each in ascending key order.
// The casters' programs are the engine's own: their keys, generic ones, would name other programs.
String ListPrograms(const Caches& caches, bool failed)
{
    GFXShaderList::Writer writer;
    const auto add = [&](const auto& table, bool special, bool fragment)
    {
        // An entry is listed when its failed state equals the flag asked for, so the same loop
        // serves both lists.
        for (uint32 i = 0; i < table.GetCount(); ++i)
            if ((table.GetAt(i).iName == Caches::kFailedName) == failed)
                writer.AddProgram(special, table.GetKeyAt(i), fragment);
    };
    for (const uint32 family : {GFXProgramKeys::kKindGeneric, GFXProgramKeys::kKindSpecial})
        add(caches.aVertexPrograms[family], family == GFXProgramKeys::kKindSpecial, false);
    for (const uint32 family : {GFXProgramKeys::kKindGeneric, GFXProgramKeys::kKindSpecial})
        add(caches.aFragmentPrograms[family], family == GFXProgramKeys::kKindSpecial, true);
    String list;
    writer.TakeText(list);
    return list;
}
}

String GFXDevice::GetFailedToCompileShaderList() const { return ListPrograms(*pProgramCaches, true); }
String GFXDevice::GetCompiledShaderList() const { return ListPrograms(*pProgramCaches, false); }

String GFXDevice::GetEstimatedShaderVariations(const String& list) const
{
    String result;
    GFXShaderList::EstimateVariations(list, result);
    return result;
}

void GFXDevice::CompileShaderList(const String& list)
{
    using List = GFXShaderList;
    // A list that does not pass the check is dropped whole, before its first token is read.
    if (!List::CheckCompiledList(list))
        return;
    uint32 end = 0;
    // Each search resumes where the last token ended, and kNotFound ends the loop.
    for (uint32 start = List::FindToken(list, 0, end); start != kNotFound; start = List::FindToken(list, end, end))
    {
        const List::Token token = List::ReadToken(list.GetBuffer() + start, end - start);
        const uint32 family = token.bSpecial ? GFXProgramKeys::kKindSpecial : GFXProgramKeys::kKindGeneric;
        const Caches& caches = *pProgramCaches;
        // Pairs go straight to the setup functions, without the cache test that single programs
        // get below.
        if (token.eKind == List::kPair)
            token.bSpecial ? SetupSpecialProgram(token.iKey, token.iFragmentKey) : SetupGenericProgramPair(token.iKey, token.iFragmentKey);
        // A key already cached, failed ones included, is not tried again.
        else if (token.eKind == List::kVertex && !caches.aVertexPrograms[family].Contains(token.iKey))
            token.bSpecial ? CheckCreateSpecialVertexProgram(token.iKey) : CheckCreateGenericVertexProgram(token.iKey);
        else if (token.eKind == List::kFragment && !caches.aFragmentPrograms[family].Contains(token.iKey))
            token.bSpecial ? CheckCreateSpecialFragmentProgram(token.iKey) : CheckCreateGenericFragmentProgram(token.iKey);
    }
}
}
