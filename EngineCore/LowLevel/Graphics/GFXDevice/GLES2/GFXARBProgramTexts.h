#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXProgramSourceWriter.h"

#include <cstddef>

namespace Quorin::EngineCore
{
struct GFXDeviceCaps;

// The program texts the engine generates, in its ARB program dialect, for the keys that have no
// hand-written GLSL ES source; `GFXARBProgramTranslator` turns them into GLSL ES. Every text is written
// into one buffer shared by all builders and stays valid until the next one is built.
class GFXARBProgramTexts
{
public:
    using Writer = GFXProgramSourceWriter<65536>;

    // The vertex program of a generic vertex key; `boneCount` receives the bones of the skinning
    // palette when the key skins, else the vertex uniform vectors left over. Never empty. A shadow
    // caster's places the vertex and passes map 0's coordinates, nothing else.
    static const char* BuildGenericVertexProgramText(uint32 keyLow, uint32 keyHigh, const GFXDeviceCaps& caps, uint16& boneCount, bool caster = false);
    // The fragment program of a generic fragment key; a shadow caster's tests map 0's alpha when the
    // key asks for the test, and writes nothing else. Never empty.
    static const char* BuildGenericFragmentProgramText(uint32 keyLow, uint32 keyHigh, bool caster = false);
    // The special programs that exist only as program text: the empty text for other keys, and null
    // where the program needs what the device lacks (3D textures).
    static const char* BuildSpecialVertexProgramText(uint32 keyLow, uint32 keyHigh);
    static const char* BuildSpecialFragmentProgramText(uint32 keyLow, uint32 keyHigh, const GFXDeviceCaps& caps);

    // The text of any key that has no hand-written source (family 0 generic, 1 special, 2 caster; type
    // 0 vertex, 1 fragment), as the builders above give it.
    static const char* Build(uint32 family, uint8 programType, uint32 keyLow, uint32 keyHigh, const GFXDeviceCaps& caps);
    // The shared buffer, emptied for a new text.
    static Writer& BeginText();

    // A special program's text by its id: its header line(s), its body, "END".
    struct SpecialText
    {
        uint32 iId;
        void (*pWriteBody)(Writer&);
    };
    template <size_t Count>
    static const char* BuildSpecialText(const SpecialText (&texts)[Count], uint32 id, const char* header)
    {
        for (const SpecialText& text : texts)
            if (text.iId == id)
                return WriteSpecialText(text, header);
        return "";
    }

private:
    static const char* WriteSpecialText(const SpecialText& text, const char* header);
};
}
