/*
 * Starts, finishes and dispatches the generated program texts. Build chooses by family first and
 * by program type second, and a special text is put together from header, body and END in the one
 * static writer that BeginText clears.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXARBProgramTexts.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramDescriptors.h"

namespace Quorin::EngineCore
{
GFXARBProgramTexts::Writer& GFXARBProgramTexts::BeginText()
{
    static Writer writer;
    writer.Clear();
    return writer;
}

const char* GFXARBProgramTexts::WriteSpecialText(const SpecialText& text, const char* header)
{
    Writer& out = BeginText();
    out.Add("%s", header);
    text.pWriteBody(out);
    out.Add("END\n");
    return out.End();
}

const char* GFXARBProgramTexts::Build(uint32 family, uint8 programType, uint32 keyLow, uint32 keyHigh, const GFXDeviceCaps& caps)
{
    const bool fragment = programType != 0;
    if (family != GFXProgramKeys::kKindSpecial)
    {
        // Takes the bone count that the vertex builder hands back; it is dropped on this path.
        uint16 bones = 0;
        const bool caster = family == GFXProgramKeys::kKindCaster;
        return fragment ? BuildGenericFragmentProgramText(keyLow, keyHigh, caster) : BuildGenericVertexProgramText(keyLow, keyHigh, caps, bones, caster);
    }
    return fragment ? BuildSpecialFragmentProgramText(keyLow, keyHigh, caps) : BuildSpecialVertexProgramText(keyLow, keyHigh);
}
}
