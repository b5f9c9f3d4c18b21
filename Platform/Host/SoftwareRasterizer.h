#pragma once

#include <cstdlib>

namespace Quorin::Platform
{
// Mesa's llvmpipe (22.3) lets the drawing thread free a finished fence while the last of its rasterizer
// threads still holds the fence's lock: that thread's unlock then writes into freed memory and, once in
// many thousand frames, into the heap's own bookkeeping, which crashes the player minutes later. Drawn on
// the calling thread, every fence is signalled before the call that queued it returns. A count the user
// set in LP_NUM_THREADS is kept; other drivers ignore the variable.
class SoftwareRasterizer
{
public:
    // Before the GL driver is loaded, while the player has no other thread that reads the environment.
    static void DrawOnCallingThread() { setenv("LP_NUM_THREADS", "0", 0); }
};
}
