// QelPlayer: runs a game through the platform shell, from an optional startup pack to the main pack,
// for a number of frames, and reports how long they took. It draws headless through a real OpenGL ES
// device on EGL's surfaceless platform, or in an SDL2 window with --window.

#include "ClientCore/Engine/QelClient.h"
#include "EngineCore/LowLevel/Foundation/LogLimits.h"
#include "EngineCore/LowLevel/Foundation/LogOutputBound.h"
#include "EngineCore/LowLevel/Foundation/LogRepeats.h"
#include "Platform/Headless/HeadlessGLHost.h"
#include "Platform/SDL/SDLHost.h"
#include "Platform/Shell/QelEngine_AppDelegate.h"
#include "Platform/Shell/QelEngine_Bridge.h"
#include "Platform/Shell/QuitSignals.h"
#include "Platform/Shell/ScreenshotFile.h"

#include "Platform/Headless/HeadlessLeakCheckOptions.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

namespace
{
using Quorin::uint16;
using Quorin::uint32;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr unsigned long kDefaultFrames = 300;
// The view the headless device covers unless --size says otherwise.
constexpr uint16 kViewWidth = 320;
constexpr uint16 kViewHeight = 480;
constexpr unsigned long kMaxViewSide = 4096;
// The startup game has shown itself once its game has counted this many frames.
constexpr unsigned kStartupFrames = 2;
// How long the player waits for its packs (a download) before it gives up.
constexpr int kLoadingSeconds = 60;

// A burst of one line is printed once, then its count, and the output takes at most the log file's
// bound in an hour, with a line that says so: a script that logs in a loop does not fill whatever the
// output goes to, and a player that runs for days still prints its latest lines. (The output cannot be
// turned over as the log file is.)
Quorin::EngineCore::LogRepeats gPrinted;
constexpr Quorin::uint32 kPrintPeriodSeconds = 3600;
Quorin::EngineCore::LogOutputBound gPrintBound(Quorin::EngineCore::LogLimits::kMaxFileBytes, kPrintPeriodSeconds);
constexpr const char* kPrintPrefixes[] = {"", "Warning: ", "Error: "};

// A text too long for one line is cut as the log file cuts it, so that one line never takes the whole
// bound; the bound counts what is printed.
void PrintLine(unsigned level, const char* text)
{
    using Quorin::EngineCore::LogLimits;
    const char* prefix = kPrintPrefixes[level];
    const size_t prefixLength = std::strlen(prefix);
    const size_t room = LogLimits::kMaxLineBytes - prefixLength;
    size_t length = strnlen(text, room);
    const bool cut = length == room;
    if (cut)
        length = LogLimits::CutLength(text, room - sizeof LogLimits::kCutMark);
    const char* end = cut ? LogLimits::kCutMark : "\n";
    switch (gPrintBound.Take(prefixLength + length + std::strlen(end)))
    {
    case Quorin::EngineCore::LogOutputBound::kWriteAfterDrops:
        std::printf("Warning: %llu lines were not printed (output size limit)\n", static_cast<unsigned long long>(gPrintBound.GetDropped()));
        [[fallthrough]];
    case Quorin::EngineCore::LogOutputBound::kWrite:
        std::printf("%s%.*s%s", prefix, int(length), text, end);
        break;
    case Quorin::EngineCore::LogOutputBound::kWriteFullNote:
        std::printf("Warning: Output size limit reached (%llu bytes in %u s), lines are not printed until that time is out\n",
                    static_cast<unsigned long long>(gPrintBound.GetMaxBytes()), unsigned(gPrintBound.GetPeriodSeconds()));
        break;
    case Quorin::EngineCore::LogOutputBound::kDrop:
        break;
    }
}

void PrintCount(Quorin::EngineCore::LogRepeats::Burst burst)
{
    if (!burst.iRepeats)
        return;
    char text[Quorin::EngineCore::LogRepeats::kCountTextSize];
    Quorin::EngineCore::LogRepeats::FormatCount(burst, text);
    PrintLine(burst.iLevel, text);
}

template <unsigned kLevel>
void Print(unsigned category, const char* text)
{
    Quorin::EngineCore::LogRepeats::Burst ended;
    if (gPrinted.Count(kLevel, category, text, ended))
        return;
    PrintCount(ended);
    PrintLine(kLevel, text);
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: QelPlayer [--window] [--frames N] [--size WxH] [--gles1] [--startup <QelStartup.kpk>] [--data <folder>]\n"
                 "                 [--settings <folder>] [--screenshot <file.bmp|tga|jpg>] [--acceleration X,Y,Z]\n"
                 "                 [--heading DEGREES]\n"
                 "                 <QelMain.kpk | http(s)://.../QelMain.kpk>\n"
                 "Runs the game headless for N frames (default %lu; 0 plays until the game quits or the player is asked\n"
                 "to stop) in a view of W by H pixels (default %ux%u), on\n"
                 "OpenGL ES 2.0 (1.1 with --gles1 or when 2.0 is missing): the startup pack's game first when one\n"
                 "is given, then the main pack's. --window plays it in a window of that size instead, at 120 frames a\n"
                 "second at most (a driver that waits for the display's refresh holds it to that rate), until the window\n"
                 "closes (or for N frames when --frames is given, the frames of a window out of focus passing paused).\n"
                 "A closed window, SIGTERM, SIGINT or SIGHUP stops the game as it quits, with status 0. The log lives in\n"
                 "the data folder\n"
                 "(default: the main pack's folder) and the packs lie inside it (a pack given by URL is downloaded\n"
                 "into its cache); the configuration and the plug-in trust store live in the settings folder\n"
                 "(default: $XDG_CONFIG_HOME/quorin, else ~/.config/quorin), outside the data folder.\n"
                 "--screenshot writes the last frame drawn to the file however the run ends (the last of N frames,\n"
                 "the game's quit, a closed window, a signal), its format by the extension; a relative name\n"
                 "lies in the main pack's folder (the data folder for a pack given by URL) and stays inside it.\n"
                 "The view's options (QelOptionMSAASamples, QelOptionContentScaleFactor, ...) are key=value lines of\n"
                 "QelInfo.cfg beside the main pack.\n"
                 "--acceleration gives the headless run an accelerometer that reads X,Y,Z (in g; lying flat, screen\n"
                 "up, is 0,0,-1); the game sees it as joypad 0's motion.\n"
                 "--heading gives the headless run a compass that reads DEGREES (0 up to 360, clockwise from magnetic\n"
                 "north); the game sees it as its heading, the true heading equal to the magnetic one.\n"
                 "A movie \"Default.ogg\" (Ogg Theora) in the main pack's folder plays full screen before the game's\n"
                 "second frame; a key, click or touch skips it.\n",
                 kDefaultFrames, unsigned(kViewWidth), unsigned(kViewHeight));
    return kExitUsage;
}

int Fail(const char* text)
{
    // After the engine's own lines.
    std::fflush(stdout);
    std::fprintf(stderr, "QelPlayer: %s\n", text);
    return kExitFailure;
}

struct Arguments
{
    unsigned long iFrames = kDefaultFrames;
    bool bFramesGiven = false;
    bool bWindow = false;
    std::string sStartup;
    std::string sMain;
    std::string sData;
    std::string sSettings;
    std::string sScreenshot;
    // The main pack's folder (the data folder for a pack given by URL): its splash pictures and startup movie.
    std::string sBundle;
    Quorin::Platform::ScreenshotFile oScreenshot;
    uint16 iWidth = kViewWidth;
    uint16 iHeight = kViewHeight;
    bool bForceGLES1 = false;
    // The headless host's accelerometer, when a run scripts it.
    bool bAcceleration = false;
    float aAcceleration[3] = {};
    // The headless host's compass, when a run scripts it.
    bool bHeading = false;
    float fHeading = 0.0f;
};

// "X,Y,Z": three finite numbers in g.
bool ParseAcceleration(const char* text, float values[3])
{
    const char* at = text;
    for (int i = 0; i < 3; ++i)
    {
        char* end = nullptr;
        values[i] = std::strtof(at, &end);
        if (end == at || !std::isfinite(values[i]) || *end != (i < 2 ? ',' : '\0'))
            return false;
        at = end + 1;
    }
    return true;
}

// A finite number of degrees from 0 up to (not including) 360.
bool ParseHeading(const char* text, float& degrees)
{
    char* end = nullptr;
    degrees = std::strtof(text, &end);
    return end != text && !*end && std::isfinite(degrees) && degrees >= 0.0f && degrees < 360.0f;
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

// A plain path from the current folder, made absolute; empty texts and URIs stay as they are.
bool IsURL(const std::string& text) { return text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0; }

std::string Absolute(const std::string& path)
{
    if (path.empty() || path.find("://") != std::string::npos)
        return path;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

bool Parse(int argc, char** argv, Arguments& arguments)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--frames" && hasValue)
        {
            char* end = nullptr;
            arguments.iFrames = std::strtoul(argv[++i], &end, 10);
            if (*end || arguments.iFrames > 0xFFFFFFFFul)
                return false;
            arguments.bFramesGiven = true;
        }
        else if (argument == "--window")
            arguments.bWindow = true;
        else if (argument == "--startup" && hasValue)
            arguments.sStartup = argv[++i];
        else if (argument == "--data" && hasValue)
            arguments.sData = argv[++i];
        else if (argument == "--settings" && hasValue)
            arguments.sSettings = argv[++i];
        else if (argument == "--screenshot" && hasValue)
            arguments.sScreenshot = argv[++i];
        else if (argument == "--size" && hasValue)
        {
            if (!ParseSize(argv[++i], arguments.iWidth, arguments.iHeight))
                return false;
        }
        else if (argument == "--gles1")
            arguments.bForceGLES1 = true;
        else if (argument == "--acceleration" && hasValue)
        {
            if (!ParseAcceleration(argv[++i], arguments.aAcceleration))
                return false;
            arguments.bAcceleration = true;
        }
        else if (argument == "--heading" && hasValue)
        {
            if (!ParseHeading(argv[++i], arguments.fHeading))
                return false;
            arguments.bHeading = true;
        }
        else if (arguments.sMain.empty() && !argument.empty() && argument[0] != '-')
            arguments.sMain = argument;
        else
            return false;
    }
    // A pack served over HTTP is downloaded into the data folder's cache.
    if (arguments.sData.empty())
    {
        const std::string::size_type slash = arguments.sMain.find_last_of('/');
        arguments.sData = slash == std::string::npos || IsURL(arguments.sMain) ? "." : arguments.sMain.substr(0, slash + 1);
    }
    // The engine takes relative pack paths as inside its data folder: the paths the user typed are
    // meant from the current folder.
    for (std::string* path : {&arguments.sData, &arguments.sStartup, &arguments.sMain})
        if (!IsURL(*path))
            *path = Absolute(*path);
    if (arguments.sMain.empty())
        return false;
    // The picture goes beside the packs, not into whatever folder the player was started from.
    arguments.sBundle = IsURL(arguments.sMain) ? arguments.sData : arguments.sMain.substr(0, std::max<size_t>(arguments.sMain.find_last_of('/'), 1));
    if (!arguments.sScreenshot.empty() && !arguments.oScreenshot.Place(arguments.sScreenshot.c_str(), arguments.sBundle.c_str()))
    {
        std::fprintf(stderr, "QelPlayer: the screenshot '%s' must be a file name inside the packs' folder, or an absolute path\n",
                     arguments.sScreenshot.c_str());
        return false;
    }
    return true;
}

// Runs the player's hook as a frame is about to be shown: the screenshot is taken there, from the
// frame the screen gets (after the swap a window's back buffer holds nothing defined).
struct ShotHooks
{
    std::function<void()> fnBeforePresent;
    std::function<void()> fnBeforeStop;
};

template <class Host>
class ShotTakingHost : public Host
{
public:
    void Present() override
    {
        if (oHooks.fnBeforePresent)
            oHooks.fnBeforePresent();
        Host::Present();
    }

    // However the run ends, its last frame drawn is still there as the engine stops.
    void WillStopEngine() override
    {
        if (oHooks.fnBeforeStop)
            oHooks.fnBeforeStop();
    }

    ShotHooks oHooks;
};

// The start-up's own share, for the start-up benchmark: from the context made to the first frame
// shown, in time, in the processor time of all the process's threads and in that of the thread that
// shows it (which a busy machine moves least). Printed (and flushed) as the frame is shown, so that a
// reader of the output can time the whole start from the line's arrival.
template <class Host>
class StartupTimedHost final : public Host
{
public:
    bool Create(uint16 width, uint16 height, bool forceGLES1) override
    {
        const bool made = Host::Create(width, height, forceGLES1);
        if (made && !bContextMade)
        {
            bContextMade = true;
            oContextTime = std::chrono::steady_clock::now();
            fContextProcessorTime = GetProcessorTime(CLOCK_PROCESS_CPUTIME_ID);
            fContextThreadTime = GetProcessorTime(CLOCK_THREAD_CPUTIME_ID);
        }
        return made;
    }

    void Present() override
    {
        Host::Present();
        if (!bContextMade || bFramePresented)
            return;
        bFramePresented = true;
        const double milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - oContextTime).count();
        std::printf("QelPlayer: first frame %.3f ms after the context (%.3f ms of processor time, %.3f ms on its thread)\n", milliseconds,
                    (GetProcessorTime(CLOCK_PROCESS_CPUTIME_ID) - fContextProcessorTime) * 1000.0,
                    (GetProcessorTime(CLOCK_THREAD_CPUTIME_ID) - fContextThreadTime) * 1000.0);
        std::fflush(stdout);
    }

private:
    static double GetProcessorTime(clockid_t clock)
    {
        timespec time{};
        clock_gettime(clock, &time);
        return double(time.tv_sec) + double(time.tv_nsec) * 1e-9;
    }

    bool bContextMade = false;
    bool bFramePresented = false;
    std::chrono::steady_clock::time_point oContextTime;
    double fContextProcessorTime = 0.0;
    double fContextThreadTime = 0.0;
};

struct HandOver
{
    const Arguments& rArguments;
    bool bDone;
    // What the running game counted by its last frame: a game that quits is gone by the time the
    // player reports.
    unsigned iGameFrames;
    // Until the main game runs: the packs arrive and open. As last seen while the engine ran (a stopped
    // client no longer says).
    bool bLoading;
};

void KeepGameFrames(HandOver& handOver)
{
    if (const unsigned frames = QelClient_GetGameFrameCount())
        handOver.iGameFrames = frames;
}

// The startup game shows itself, then the host launches the main pack the way a start without a
// startup pack does, unless the game's script launched a pack itself.
void HandOverToMain(Quorin::Platform::QelEngine_AppDelegate& application, void* userData)
{
    HandOver& handOver = *static_cast<HandOver*>(userData);
    KeepGameFrames(handOver);
    if (!handOver.bDone && !QelClient_IsWaitingForPack())
    {
        if (!QelClient_IsStartupGameRunning())
            handOver.bDone = true;
        else if (QelClient_GetGameFrameCount() >= kStartupFrames)
        {
            QelClient_Start(nullptr, handOver.rArguments.sMain.c_str(), nullptr);
            handOver.bDone = true;
        }
    }
    if (!application.IsTerminated() && !application.GetView().IsStopped())
        handOver.bLoading = !handOver.bDone || QelClient_IsWaitingForPack();
}

int Run(const Arguments& arguments, Quorin::Platform::PlatformHost& host, ShotHooks& hooks)
{
    using namespace Quorin::Platform;
    QelEngine_ViewLaunch launch;
    launch.sLibraryFolder = arguments.sData.c_str();
    launch.sDocumentsFolder = arguments.sData.c_str();
    launch.sCacheFolder = (arguments.sData + "/Cache").c_str();
    launch.sStartupPackURI = arguments.sStartup.c_str();
    launch.sMainPackURI = arguments.sMain.c_str();
    launch.sBundleFolder = arguments.sBundle.c_str();
    QelEngine_ViewOptions options;
    options.Read(launch.sBundleFolder);
    if (arguments.bForceGLES1)
        options.bAllowGLES2 = false;

    QelEngine_AppDelegate application(host);
    const auto begin = std::chrono::steady_clock::now();
    if (!application.DidFinishLaunching(arguments.iWidth, arguments.iHeight, options, launch, nullptr))
        return Fail("cannot make an OpenGL ES context");
    // The launch's own frames may have opened the pack already.
    HandOver handOver{arguments, arguments.sStartup.empty(), 0, !arguments.sStartup.empty() || QelClient_IsWaitingForPack()};
    application.SetLoopCallback(&HandOverToMain, &handOver);
    const QelEngine_GLView& view = application.GetView();
    // The main game's frames are the ones that count: until it runs, the packs arrive and open (a
    // download, the startup game playing meanwhile). A window that plays until it closes needs no count.
    const unsigned long frames = arguments.bWindow && !arguments.bFramesGiven ? 0 : arguments.iFrames;
    const auto loadingLimit = begin + std::chrono::seconds(kLoadingSeconds);
    const auto isLoading = [&handOver] { return handOver.bLoading; };
    // Headless, the packs are waited for with a bound; a window waits as long as it stays open.
    while ((frames || !arguments.bWindow) && isLoading() && !view.IsStopped() && !application.IsTerminated() && std::chrono::steady_clock::now() < loadingLimit)
    {
        application.Run(uint32(view.GetFramesPassed() + 1), arguments.bWindow);
        if (!arguments.bWindow)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if ((frames || !arguments.bWindow) && isLoading() && !view.IsStopped() && !application.IsTerminated())
    {
        application.WillTerminate();
        return Fail("the main pack did not arrive in time");
    }
    // Frames pass in a window that lost the focus too, without running: the game pauses there, and the
    // run still ends in its time.
    const unsigned long loading = view.GetFramesPassed();
    const unsigned long loadingRun = view.GetEngineFramesRun();
    const unsigned long loadingPaused = view.GetFramesPaused();
    // The last of the N frames is written as it goes to the screen, and so is the frame in which the
    // game asks to quit; a run that ends otherwise (the window closes, the system asks the player to
    // stop) is written as the engine stops, from the last frame drawn.
    Quorin::Platform::ScreenshotFile screenshot = arguments.oScreenshot;
    int shotTaken = -1;
    const auto takeShot = [&screenshot, &shotTaken] {
        if (shotTaken < 0)
            shotTaken = QelClient_SaveScreen(screenshot.GetName().GetBuffer(), &Quorin::Platform::ScreenshotFile::Save, &screenshot);
    };
    if (!arguments.sScreenshot.empty())
    {
        hooks.fnBeforePresent = [&] {
            if ((frames && view.GetFramesPassed() == loading + frames) || QelClient_IsGameQuitting())
                takeShot();
        };
        hooks.fnBeforeStop = takeShot;
    }
    // Without a count the game plays until it quits (or the player is asked to stop).
    application.Run(uint32(frames ? frames + loading : 0), arguments.bWindow);
    hooks = ShotHooks();
    // What the run ended with is written, or said to be missing, whatever the ending.
    const auto reportShot = [&]() {
        if (arguments.sScreenshot.empty())
            return true;
        takeShot();
        if (shotTaken == 1)
            std::printf("Screenshot written to %s\n", screenshot.GetPath().GetBuffer());
        return shotTaken == 1;
    };
    const unsigned long run = view.GetEngineFramesRun() - loadingRun;
    const unsigned long frame = frames ? std::min<unsigned long>(run, frames) : run;
    const unsigned long paused = std::min<unsigned long>(view.GetFramesPaused() - loadingPaused, frames ? frames - frame : ~0ul);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    KeepGameFrames(handOver);
    const unsigned gameFrames = handOver.iGameFrames;
    std::printf("QelPlayer: %lu frames in %.6f s (%.4f ms per frame, game frame counter %u)\n", frame, seconds,
                frame ? seconds * 1000.0 / double(frame) : 0.0, gameFrames);
    if (paused)
        std::printf("QelPlayer: the window was out of focus, the game paused, for %lu frames' time\n", paused);
    // A game that quits ends the run as it asked, after the frames it ran.
    if (view.HasGameQuit())
    {
        std::printf("QelPlayer: the game quit\n");
        application.WillTerminate();
        return reportShot() ? 0 : Fail("cannot write the screenshot");
    }
    // The window closed or the system asked the player to quit (the log says which) before the frames
    // asked for, or, without a count, before the game ran: the game has run its quit path (if it ran at
    // all), and the run ends as its user wanted.
    if (application.IsTerminated() && !view.IsStopped() && (frames ? frame + paused < frames : isLoading()))
    {
        std::printf(frames ? "QelPlayer: asked to quit before the last frame\n" : "QelPlayer: asked to quit before the game ran\n");
        return isLoading() || reportShot() ? 0 : Fail("cannot write the screenshot");
    }
    // A missing, corrupt or game-less pack stops the engine: the frames asked for never come. A window
    // closed before the main game ran has not played it either.
    const bool stopped = view.IsStopped() || frame + paused < frames || isLoading();
    const bool shot = stopped || reportShot();
    application.WillTerminate();
    if (stopped)
        return Fail("the engine stopped before the last frame");
    return shot ? 0 : Fail("cannot write the screenshot");
}
}

int main(int argc, char** argv)
{
    Arguments arguments;
    if (!Parse(argc, argv, arguments))
        return Usage();
    if (!Quorin::Platform::QuitSignals::Install())
        std::fprintf(stderr, "QelPlayer: cannot watch for the system's requests to quit; they end the player at once\n");
    QelClient_SetLogCallbacks(Print<0>, Print<1>, Print<2>);
    QelEngine_SetLogCallbacks(Print<0>, Print<1>, Print<2>);
    // Before the engine starts: it reads its configuration and trust store from there.
    if (!arguments.sSettings.empty())
        QelClient_SetSettingsFolder(arguments.sSettings.c_str());
    // The context comes first and outlives the engine: the device finds it current when a pack opens.
    StartupTimedHost<ShotTakingHost<Quorin::Platform::HeadlessGLHost>> headless;
    StartupTimedHost<ShotTakingHost<Quorin::Platform::SDLHost>> window;
    if (arguments.bAcceleration)
        headless.SetAcceleration(arguments.aAcceleration[0], arguments.aAcceleration[1], arguments.aAcceleration[2]);
    if (arguments.bHeading)
        headless.SetHeading(arguments.fHeading);
    const int status = arguments.bWindow ? Run(arguments, window, window.oHooks) : Run(arguments, headless, headless.oHooks);
    QelClient_Shutdown();
    Quorin::Platform::QuitSignals::Disarm();
    PrintCount(gPrinted.End());
#if defined(__SANITIZE_ADDRESS__)
    // Leaks are the engine's only while the GL host still stands: Mesa's teardown of the context
    // leaves blocks of its own at exit, in libraries already unloaded when the exit check would run.
    __lsan_do_leak_check();
#endif
    return status;
}
