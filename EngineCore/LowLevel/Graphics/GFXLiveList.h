#pragma once

namespace Quorin::EngineCore
{
// Where the objects of one device kind report their birth and end: the kernel keeps its lists of
// live objects through it, a layer this one cannot name.
template <typename T>
struct GFXLiveList
{
    using Callback = void (*)(T* object, bool alive);
    static inline Callback pfnCallback = nullptr;

    static void Notify(T* object, bool alive)
    {
        if (pfnCallback)
            pfnCallback(object, alive);
    }
};
}
