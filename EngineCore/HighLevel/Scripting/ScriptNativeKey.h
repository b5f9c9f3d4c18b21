#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Quorin::EngineCore
{
// The key under which a native callback is registered for plug-ins: a 32-bit hash of
// "package.function" taken at compile time, except for the keys plug-ins already know, which are
// pinned here. Nothing hashes a name at run time.
class ScriptNativeKey
{
public:
    struct Pin
    {
        const char* pPackage;
        const char* pFunction;
        uint32 iKey;
    };

    // The keys that existing plug-ins were built against.
    static constexpr Pin kPins[] = {
        {"application", "getName", 0x31c05106u},         {"application", "getUniqueIdentifier", 0xafd80ae0u},
        {"application", "getUserCount", 0xd22cf14du},    {"application", "getDefaultUser", 0x93fd7202u},
        {"application", "flushAIEvents", 0xc23e914du},   {"application", "getRetainedBackingTextureHandle", 0xa919181du},
        {"log", "message", 0x7347f97eu},                 {"log", "warning", 0x85b455c7u},
        {"log", "error", 0x7069629bu},                   {"log", "enable", 0xb352778au},
        {"log", "isEnabled", 0xcd9d66ebu},
        {"object", "acquireObjectReference", 0x4fa495a4u}, {"object", "getObjectHandleFromReference", 0xfad55384u},
        {"object", "releaseObjectReference", 0x39914079u},
        {"projector", "setClipMaskBit", 0x3b4f53aau},     {"projector", "getClipMaskBit", 0x4451e0ddu}};

    static constexpr uint32 Of(const char* package, const char* function)
    {
        for (const Pin& pin : kPins)
            if (Equal(pin.pPackage, package) && Equal(pin.pFunction, function))
                return pin.iKey;
        return Hash(package, function);
    }

    // FNV-1a over package, ".", function.
    static constexpr uint32 Hash(const char* package, const char* function)
    {
        uint32 hash = 2166136261u;
        const auto mix = [&hash](const char* text) {
            for (; *text; ++text)
                hash = (hash ^ uint8(*text)) * 16777619u;
        };
        mix(package);
        mix(".");
        mix(function);
        return hash;
    }

private:
    static constexpr bool Equal(const char* a, const char* b)
    {
        while (*a && *a == *b)
            ++a, ++b;
        return *a == *b;
    }
};
}
