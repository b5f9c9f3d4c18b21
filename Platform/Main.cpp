#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <cstdio>

using namespace Quorin::EngineCore;

namespace
{
void PrintLine(Quorin::uint32, const char* text) { std::printf("%s\n", text); }
}

int main()
{
    Log::SetMessageCallback(PrintLine);
    Log::SetWarningCallback(PrintLine);
    Log::SetErrorCallback(PrintLine);
    Log::MessageF(0, "QelPlayer: engine core up (memory used: %u)", Memory::GetTotalMemoryUsed());
    return 0;
}
