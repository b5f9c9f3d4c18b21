// QelPlayer: runs the game of a pack headless for a number of frames and reports how long they took.
// It draws through a real OpenGL ES device on EGL's surfaceless platform.

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/HighLevelServices.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Core/Timer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "Platform/Headless/HeadlessGLHost.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr uint32 kDefaultFrames = 300;
// The view the headless device covers unless --size says otherwise.
constexpr uint16 kViewWidth = 320;
constexpr uint16 kViewHeight = 480;
constexpr unsigned long kMaxViewSide = 4096;

void PrintMessage(uint32, const char* text) { std::printf("%s\n", text); }
void PrintWarning(uint32, const char* text) { std::printf("Warning: %s\n", text); }
void PrintError(uint32, const char* text) { std::printf("Error: %s\n", text); }

int Usage()
{
    std::fprintf(stderr, "usage: QelPlayer [--frames N] [--size WxH] [--gles1] <pack.kpk>\n"
                         "Runs the pack's game headless for N frames (default %u) in a view of W by H pixels\n"
                         "(default %ux%u), on OpenGL ES 2.0 (1.1 with --gles1 or when 2.0 is missing).\n",
                 kDefaultFrames, unsigned(kViewWidth), unsigned(kViewHeight));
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

// Mounts the pack in the kernel's file manager; `name` becomes the name of the pack's game.
bool OpenPack(const std::string& path, String& name)
{
    Kernel* kernel = Kernel::GetInstance();
    FileManager* files = kernel->GetFileManager();
    PakFile* pack = files ? new (QUORIN_HERE) PakFile() : nullptr;
    if (!pack)
        return false;
    name = kernel->GetGameFactory()->GetFolder();
    const String folder(name);
    if (!pack->Open(String(path.c_str()), false, &name, String("gam"), 0, nullptr, false) || !files->AddPakFile(pack))
    {
        delete pack;
        return false;
    }
    pack->SetReadable(true);
    Log::MessageF(0, "QelPlayer: mounted pack '%s'", path.c_str());
    // Without a game entry the name is still the folder.
    return !(name == folder);
}

// "WxH" with both sides from 1 to 4096.
bool ParseSize(const char* text, uint16& width, uint16& height)
{
    char* end = nullptr;
    const unsigned long w = std::strtoul(text, &end, 10);
    if (end == text || *end != 'x')
        return false;
    const char* second = end + 1;
    const unsigned long h = std::strtoul(second, &end, 10);
    if (end == second || *end || !w || !h || w > kMaxViewSide || h > kMaxViewSide)
        return false;
    width = uint16(w);
    height = uint16(h);
    return true;
}

int Run(const std::string& pack, uint32 frames, Platform::HeadlessGLHost& host, uint16 width, uint16 height)
{
    Kernel* kernel = Kernel::GetInstance();
    String name;
    if (!OpenPack(pack, name))
        return Fail("cannot open a game in the pack '%s'", pack.c_str());

    GFXDevice* device = kernel->GetGFXDevice();
    if (device)
        device->SetHost(&host);
    if (!device || !device->Init(0, 0, width, height))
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
    bool forceGLES1 = false;
    uint16 width = kViewWidth, height = kViewHeight;
    std::string pack;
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
        else if (argument == "--size" && i + 1 < argc)
        {
            if (!ParseSize(argv[++i], width, height))
                return Usage();
        }
        else if (argument == "--gles1")
            forceGLES1 = true;
        else if (pack.empty() && argument[0] != '-')
            pack = argument;
        else
            return Usage();
    }
    if (pack.empty())
        return Usage();

    Log::SetMessageCallback(PrintMessage);
    Log::SetWarningCallback(PrintWarning);
    Log::SetErrorCallback(PrintError);
    // The context comes first: the device finds it current when it starts, and it outlives the kernel.
    Platform::HeadlessGLHost host;
    if (!host.Create(width, height, forceGLES1))
        return Fail("%s", "cannot make an OpenGL ES context");
    if (!HighLevelServices::Install() || !Kernel::GetInstance()->Init(1))
        return Fail("%s", "cannot start the engine");
    const int status = Run(pack, frames, host, width, height);
    Kernel::GetInstance()->Shutdown();
    return status;
}
