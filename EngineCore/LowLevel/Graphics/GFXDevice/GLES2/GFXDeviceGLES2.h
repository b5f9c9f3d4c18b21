#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class GFXDevice;
struct GFXDeviceBackend;
struct uint128;

// The OpenGL ES 2.0 back end: programs instead of the fixed-function pipeline.
class GFXDeviceGLES2
{
public:
    static const GFXDeviceBackend kBackend;

    // Fills the device's capability block from the driver and marks the device initialised.
    static void QueryCapabilities(GFXDevice& device);
    // As the 1.x shutdown, with its lines in no category.
    static void Shutdown(GFXDevice& device);

    // Compiles the shader of `key` (family 0 generic, 1 special, 2 caster; type 0 vertex, 1 fragment) from its
    // source and records the outcome in its cache; true when the cache holds a compiled shader for it.
    static bool CreateProgram(GFXDevice& device, uint32 family, uint8 programType, uint64 key);
    // One GLSL ES text; the name of the compiled shader, or false with the driver's log as a warning.
    static bool CompileShader(GFXDevice& device, uint32 shaderType, const char* source, uint32& name);
    // With dumping on, saves the source as "Shaders/<S|G|C><key>.<vps|fps>" under the root folder.
    static void DumpProgramSource(const GFXDevice& device, uint64 key, const char* source, uint32 family, bool fragment);
    // Links the two cached shaders of the pair, binds the fixed attribute locations and looks up every
    // uniform; the record is added to the family's linked cache. The pair's stored binary, when
    // `tryBinary` and there is one, takes the place of the shaders.
    static bool LinkProgramPair(GFXDevice& device, uint32 family, const uint128& linkedKey, bool tryBinary = true);

    // Program binaries: on when the driver names at least one binary format.
    static void QueryProgramBinaryFormats(GFXDevice& device);
    // Writes the binary of a freshly linked program to its file in the cache folder's "Shaders".
    static bool SaveLinkedProgramBinary(GFXDevice& device, const uint128& linkedKey, uint32 program, uint32 family);
    // The program made from the pair's file; 0 when there is none, it fails its checks or the driver
    // refuses it.
    static uint32 LoadLinkedProgramBinary(GFXDevice& device, const uint128& linkedKey, uint32 family);
};
}
