#pragma once

namespace Quorin::EngineCore
{
// One AI model running on an object or a user.
class AIInstance
{
public:
    // Empties the stack of instances whose code is running and frees its storage.
    static void ClearRunningStack();
};
}
