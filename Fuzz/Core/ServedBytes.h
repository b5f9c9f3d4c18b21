#pragma once

#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::Fuzzing
{
// The fuzzer's input, handed to `File::OpenForLoad` through the open-file callback: no disk between.
struct ServedBytes
{
    const uint8* pBytes;
    uint32 iSize;

    static bool Serve(EngineCore::String&, EngineCore::Buffer& file, float&, uint32&, uint32&, void* userData)
    {
        const ServedBytes& source = *static_cast<const ServedBytes*>(userData);
        return file.AddData(source.iSize, source.pBytes);
    }
};
}
