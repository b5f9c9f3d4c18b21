#pragma once

#include "EngineCore/QelX/AIEngineAPI.h"

namespace QelX
{
// The entry point through which a plug-in hands out `Callback`: an exception thrown inside it stops
// here, as no result, instead of unwinding into the engine, which is built without exceptions.
template <AICallback Callback>
int AIGuardedCallback(int argumentCount, const AIVariable* arguments, AIVariable* results) noexcept
{
#if defined(__cpp_exceptions)
    try
    {
        return Callback(argumentCount, arguments, results);
    }
    catch (...)
    {
        return 0;
    }
#else
    return Callback(argumentCount, arguments, results);
#endif
}
}
