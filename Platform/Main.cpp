// QelPlayer: runs a game headless for a number of frames and reports how long they took.

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/HighLevelServices.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Timer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr uint32 kDefaultFrames = 300;
// The view the headless device covers.
constexpr uint16 kViewWidth = 320;
constexpr uint16 kViewHeight = 480;

void PrintMessage(uint32, const char* text) { std::printf("%s\n", text); }
void PrintWarning(uint32, const char* text) { std::printf("Warning: %s\n", text); }
void PrintError(uint32, const char* text) { std::printf("Error: %s\n", text); }

int Usage()
{
    std::fprintf(stderr, "usage: QelPlayer [--frames N] <game folder>\n"
                         "Runs the game found in the folder's \"Games/\" headless for N frames (default %u).\n",
                 kDefaultFrames);
    return kExitUsage;
}

int Fail(const char* format, const char* detail)
{
    // After the engine's own lines.
    std::fflush(stdout);
    std::fprintf(stderr, "QelPlayer: ");
    std::fprintf(stderr, format, detail);
    std::fprintf(stderr, "\n");
    return kExitFailure;
}

// The name of the folder's game: its first "Games/*.gam" file without the extension.
bool FindGame(const std::string& folder, String& name)
{
    Array<String> names;
    if (!FileUtils::ListFiles(String((folder + "/Games/*.gam").c_str()), names))
        return false;
    // Listed in descending order: the first by name comes last.
    const String& file = names.GetLast();
    name.Empty();
    name.AddData(file.GetCharCount() - 4, file.GetBuffer());
    return true;
}

int Run(const std::string& folder, uint32 frames)
{
    Kernel* kernel = Kernel::GetInstance();
    // Game files are found under the folder.
    if (chdir(folder.c_str()) != 0)
        return Fail("cannot open the game folder '%s'", folder.c_str());
    String name;
    if (!FindGame(".", name))
        return Fail("no game (\"Games/*.gam\") in '%s'", folder.c_str());

    GFXDevice* device = kernel->GetGFXDevice();
    if (!device || !device->Init(0, 0, kViewWidth, kViewHeight))
        return Fail("%s", "cannot initialise the graphics device");
    kernel->SetMainRenderTarget(device->GetMainRenderTarget());

    Game* game = kernel->GetGameFactory()->GetGame(name);
    if (!game)
        return Fail("cannot load the game '%s'", name.GetBuffer());
    if (!game->Start())
    {
        game->Release();
        return Fail("cannot start the game '%s'", name.GetBuffer());
    }
    Log::MessageF(0, "QelPlayer: game '%s' started", name.GetBuffer());

    Timer stopwatch;
    for (uint32 frame = 0; frame < frames; ++frame)
        kernel->Update();
    stopwatch.Update();
    const double seconds = stopwatch.GetElapsed();
    std::printf("QelPlayer: %u frames of '%s' in %.6f s (%.4f ms per frame, game frame counter %u)\n", frames, name.GetBuffer(), seconds,
                frames ? seconds * 1000.0 / frames : 0.0, game->GetFrameCounter());

    // The games hear that the application ends, as when the host quits.
    game->Release();
    kernel->RequestShutdown();
    kernel->Update();
    return 0;
}
}

int main(int argc, char** argv)
{
    uint32 frames = kDefaultFrames;
    std::string folder;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--frames" && i + 1 < argc)
        {
            char* end = nullptr;
            const unsigned long value = std::strtoul(argv[++i], &end, 10);
            if (*end || value > 0xFFFFFFFFul)
                return Usage();
            frames = uint32(value);
        }
        else if (folder.empty() && argument[0] != '-')
            folder = argument;
        else
            return Usage();
    }
    if (folder.empty())
        return Usage();

    Log::SetMessageCallback(PrintMessage);
    Log::SetWarningCallback(PrintWarning);
    Log::SetErrorCallback(PrintError);
    if (!HighLevelServices::Install() || !Kernel::GetInstance()->Init(1))
        return Fail("%s", "cannot start the engine");
    const int status = Run(folder, frames);
    Kernel::GetInstance()->Shutdown();
    return status;
}
