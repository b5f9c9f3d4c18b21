/*
 * Answers both special vertex and special fragment keys with empty text, reading no argument.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXARBProgramTexts.h"

namespace Quorin::EngineCore
{
const char* GFXARBProgramTexts::BuildSpecialVertexProgramText(uint32, uint32) { return ""; }
const char* GFXARBProgramTexts::BuildSpecialFragmentProgramText(uint32, uint32, const GFXDeviceCaps&) { return ""; }
}
