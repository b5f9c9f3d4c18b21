// Loads arbitrary bytes as a game file through the game factory, with the high-level services of a
// running kernel, starts and runs the game for a frame when it loads, and lets it go.

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/HighLevelServices.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cstdlib>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

struct Source
{
    const uint8* pBytes = nullptr;
    uint32 iSize = 0;
};
Source gSource;

bool Serve(String&, Buffer& file, float&, uint32&, uint32&, void*)
{
    return gSource.iSize == 0 || file.AddData(gSource.iSize, gSource.pBytes);
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Log::MuteMessages();
    Log::MuteWarnings();
    if (!HighLevelServices::Install() || !Kernel::GetInstance()->Init(1))
        std::abort();
    File::SetOpenFileCallback(&Serve, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    gSource = {data, uint32(size)};
    GameFactory* factory = Kernel::GetInstance()->GetGameFactory();
    Game* game = factory->GetGame("Fuzz");
    if (!game)
    {
        if (factory->GetGameCount() != 0)
            std::abort();
        return 0;
    }
    game->Start();
    game->Update();
    game->Release();
    if (factory->GetGameCount() != 0)
        std::abort();
    return 0;
}
