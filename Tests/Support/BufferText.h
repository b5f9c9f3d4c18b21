#pragma once

#include "EngineCore/LowLevel/Foundation/Buffer.h"

#include <string>

namespace Quorin::ClientCore::Testing
{
inline std::string BufferText(const EngineCore::Buffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetDataSize());
}

// A buffer holding the bytes of a text, for passing literals where a `Buffer` is asked for.
struct BytesOf : EngineCore::Buffer
{
    explicit BytesOf(const std::string& text) { AddData(uint32(text.size()), text.data()); }
};
}
