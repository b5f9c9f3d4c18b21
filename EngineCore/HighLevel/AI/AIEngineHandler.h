#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// The handlers the engine calls on its own every frame or on (de)activation, named by
// `kEngineHandlerNames` in this order.
enum class EngineHandler : uint8
{
    kInit,
    kActivate,
    kDeactivate,
    kEnterFrame,
    kCount
};
struct EngineHandlerName
{
    const char* pText;
    uint32 iLength;
};
inline constexpr EngineHandlerName kEngineHandlerNames[uint32(EngineHandler::kCount)] = {
    {"onInit", 6}, {"onActivate", 10}, {"onDeactivate", 12}, {"onEnterFrame", 12}};
}
