#include "EngineCore/LowLevel/Foundation/ForeignCall.h"

namespace Quorin::EngineCore
{
// The one function of the engine built with exceptions (see the build files).
bool ForeignCall::Run(void (*call)(void*), void* context) noexcept
{
    try
    {
        call(context);
        return true;
    }
    catch (...)
    {
        return false;
    }
}
}
