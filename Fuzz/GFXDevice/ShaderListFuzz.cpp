// Widens arbitrary text as a shader list from a game: the result must be program tokens separated by
// single spaces, each generic one at most once, within the bound, and compiling the text through the
// token reader must never read past it.

#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXShaderList.h"

#include <cstdlib>
#include <set>
#include <string>
#include <utility>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8* data, size_t size)
{
    if (size > 4096)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const String list(text.c_str());
    String widened;
    GFXShaderList::EstimateVariations(list, widened);

    const std::string result = widened.GetBuffer();
    std::set<std::pair<uint64, bool>> generic;
    size_t tokens = 0;
    for (size_t start = 0; start < result.size(); start += GFXShaderList::kProgramTokenLength + 1)
    {
        const GFXShaderList::Token token = GFXShaderList::ReadToken(result.c_str() + start, GFXShaderList::kProgramTokenLength);
        const size_t end = start + GFXShaderList::kProgramTokenLength;
        if (end > result.size() || (end < result.size() && result[end] != ' ') || token.eKind > GFXShaderList::kFragment)
            std::abort();
        if (!token.bSpecial && !generic.insert({token.iKey, token.eKind == GFXShaderList::kFragment}).second)
            std::abort();
        ++tokens;
    }
    if (tokens > GFXShaderList::kMaxEstimatedTokens)
        std::abort();

    uint32 end = 0;
    for (uint32 start = GFXShaderList::FindToken(list, 0, end); start != kNotFound; start = GFXShaderList::FindToken(list, end, end))
        if (start >= end || end > list.GetCharCount() || GFXShaderList::ReadToken(list.GetBuffer() + start, end - start).eKind > GFXShaderList::kOther)
            std::abort();
    return 0;
}
