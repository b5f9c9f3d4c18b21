#pragma once

namespace Quorin::EngineCore
{
// A host callback: the function and the opaque value handed back as its last argument.
template <typename F>
struct HostCallback
{
    F pfnFunction = nullptr;
    void* pUserData = nullptr;
};
}
