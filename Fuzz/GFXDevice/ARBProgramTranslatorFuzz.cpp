// Program text is content (a pack may carry it): the translator on arbitrary text with an arbitrary key
// word, and the generators on arbitrary keys, each text translated at once. Every translation must
// hold a main function inside its fixed buffer.
#include "EngineCore/LowLevel/Graphics/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXARBProgramTexts.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXARBProgramTranslator.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace Quorin::EngineCore;

namespace
{
void Check(const char* glsl)
{
    const size_t length = std::strlen(glsl);
    if (length >= 65536 || (length < 65000 && !std::strstr(glsl, "void main()\n{\n")))
        std::abort();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 9)
        return 0;
    // Byte 0 picks what runs; then the low and high key words; then the text (cut at its first zero).
    const uint8_t what = data[0];
    uint32_t low, high;
    std::memcpy(&low, data + 1, 4);
    std::memcpy(&high, data + 5, 4);
    if (what & 1)
    {
        GFXDeviceCaps caps;
        caps.iMaxTextureUnits = data[0] >> 4;
        caps.iMaxVertexUniforms = 128u + high % 512u;
        uint16_t bones = 0;
        // Bit 3: the shadow casters' programs of the same key.
        const bool caster = (what & 8) != 0;
        const char* text = (what & 2) ? GFXARBProgramTexts::BuildGenericFragmentProgramText(low, high, caster)
                                      : GFXARBProgramTexts::BuildGenericVertexProgramText(low, high, caps, bones, caster);
        Check(GFXARBProgramTranslator::TranslateARBProgramToGLSL(low, high, text));
        const char* special = GFXARBProgramTexts::Build(1, (what >> 2) & 1, low, high, caps);
        if (special)
            Check(GFXARBProgramTranslator::TranslateARBProgramToGLSL(low, high, special));
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data + 9), size - 9);
    Check(GFXARBProgramTranslator::TranslateARBProgramToGLSL(low, high, text.c_str()));
    return 0;
}
