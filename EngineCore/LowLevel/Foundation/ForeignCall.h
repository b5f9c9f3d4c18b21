#pragma once

#include <type_traits>

namespace Quorin::EngineCore
{
// The boundary of calls into native plug-ins, which may be built with exceptions while the engine is
// not: an exception that leaves the plug-in ends here and the call answers false. The frames between
// the boundary and the plug-in are left without running their destructors, so the code given must
// own nothing: it only asks the plug-in and stores the answers where the caller keeps them.
class ForeignCall
{
public:
    // False when `call(context)` threw.
    static bool Run(void (*call)(void*), void* context) noexcept;

    template <typename Call>
    static bool Run(Call&& call)
    {
        using Type = std::remove_reference_t<Call>;
        return Run([](void* context) { (*static_cast<Type*>(context))(); }, const_cast<std::remove_const_t<Type>*>(&call));
    }
};
}
