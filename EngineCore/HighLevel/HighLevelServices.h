#pragma once

namespace Quorin::EngineCore
{
// Gives the kernel the high-level services it owns but cannot include: their creation, destruction
// and the calls it makes on them each frame and at shutdown. The host calls it before `Kernel::Init`.
class HighLevelServices
{
public:
    // False while the kernel is initialised (nothing changes then).
    static bool Install();
};
}
