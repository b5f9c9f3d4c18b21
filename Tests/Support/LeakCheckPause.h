#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace Quorin::EngineCore::Testing
{
// Allocations made while it lives are not reported as leaks. llvmpipe keeps a few blocks referenced
// only from the code it generates for partial clears and draws.
struct LeakCheckPause
{
#if defined(__SANITIZE_ADDRESS__)
    LeakCheckPause() { __lsan_disable(); }
    ~LeakCheckPause() { __lsan_enable(); }
#endif
};
}
