// From process start to the first frame of an empty game: the player spawned on the startup sample's
// pack (a game with no scene and no script) for one frame, against this program spawned to do only what
// any first frame needs (a surfaceless EGL display, a pbuffer, an OpenGL ES 2.0 context on the software
// renderer, one clear read back), in the same run. Both children print when their first frame is shown
// and how long after their context it came: the arrival of that line times the whole start
// (first_frame_ms), its figures the part after the context (engine_ms, and the processor time of all
// the child's threads, engine_cpu_ms, and of the one that shows the frame, engine_thread_cpu_ms, which
// a busy machine moves least: the player's own start-up, against a bare clear). The driver's shader
// cache stays as the environment sets it: the engine's stored program binaries come through it, as on
// a player's machine, where every start but the first finds those the first one stored.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace
{
constexpr const char* kBareFrameArgument = "--bare-egl-frame";
constexpr EGLint kWidth = 320, kHeight = 480;
// What both children print as their first frame is shown; the numbers follow it.
constexpr const char* kFirstFrameLine = "first frame ";
std::string gSelf;

double GetProcessorTime(clockid_t clock)
{
    timespec time{};
    clock_gettime(clock, &time);
    return double(time.tv_sec) + double(time.tv_nsec) * 1e-9;
}

// The bare child: a context as the player's headless host makes one, a frame cleared and read back.
int BareFrame()
{
    const auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr) : EGL_NO_DISPLAY;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_ES_API))
        return 1;
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
                                       EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count != 1)
        return 1;
    const EGLint surfaceAttributes[] = {EGL_WIDTH, kWidth, EGL_HEIGHT, kHeight, EGL_NONE};
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (surface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT || !eglMakeCurrent(display, surface, surface, context))
        return 1;
    const auto contextTime = std::chrono::steady_clock::now();
    const double contextProcessorTime = GetProcessorTime(CLOCK_PROCESS_CPUTIME_ID);
    const double contextThreadTime = GetProcessorTime(CLOCK_THREAD_CPUTIME_ID);
    using ClearColor = void (*)(float, float, float, float);
    using Clear = void (*)(unsigned);
    using ReadPixels = void (*)(int, int, int, int, unsigned, unsigned, void*);
    const auto clearColor = reinterpret_cast<ClearColor>(eglGetProcAddress("glClearColor"));
    const auto clear = reinterpret_cast<Clear>(eglGetProcAddress("glClear"));
    const auto readPixels = reinterpret_cast<ReadPixels>(eglGetProcAddress("glReadPixels"));
    if (!clearColor || !clear || !readPixels)
        return 1;
    clearColor(0.0f, 0.0f, 1.0f, 1.0f);
    clear(0x4000 | 0x100);
    unsigned char pixel[4] = {};
    readPixels(0, 0, 1, 1, 0x1908, 0x1401, pixel);
    eglSwapBuffers(display, surface);
    std::printf("bare EGL: %s%.3f ms after the context (%.3f ms of processor time, %.3f ms on its thread)\n", kFirstFrameLine,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - contextTime).count(),
                (GetProcessorTime(CLOCK_PROCESS_CPUTIME_ID) - contextProcessorTime) * 1000.0,
                (GetProcessorTime(CLOCK_THREAD_CPUTIME_ID) - contextThreadTime) * 1000.0);
    std::fflush(stdout);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    eglDestroySurface(display, surface);
    eglTerminate(display);
    return pixel[2] == 255 ? 0 : 1;
}

// What one child's start took, in milliseconds.
struct Start
{
    double fFirstFrame = 0.0;
    double fAfterContext = 0.0;
    double fAfterContextProcessor = 0.0;
    double fAfterContextThread = 0.0;
    double fProcessor = 0.0;
};

// Reads the child's output to its end, timing the arrival of its first-frame line; false when no such
// line came.
bool ReadFirstFrame(int output, std::chrono::steady_clock::time_point spawned, Start& start)
{
    std::string text;
    bool found = false;
    char chunk[4096];
    for (ssize_t got; (got = read(output, chunk, sizeof chunk)) != 0;)
    {
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        text.append(chunk, size_t(got));
        for (std::string::size_type end; !found && (end = text.find('\n')) != std::string::npos; text.erase(0, end + 1))
        {
            const std::string::size_type at = text.find(kFirstFrameLine);
            if (at > end)
                continue;
            start.fFirstFrame = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - spawned).count();
            found = std::sscanf(text.c_str() + at + std::strlen(kFirstFrameLine), "%lf ms after the context (%lf ms of processor time, %lf ms",
                                &start.fAfterContext, &start.fAfterContextProcessor, &start.fAfterContextThread) == 3;
        }
        if (found)
            text.clear();
    }
    return found;
}

// Runs `arguments` with its output read for the first-frame line and its errors dropped; false unless
// that line came and it exits with 0.
bool Spawn(const std::vector<std::string>& arguments, Start& start)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int output[2];
    if (pipe(output) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    posix_spawn_file_actions_addclose(&actions, output[1]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const auto spawned = std::chrono::steady_clock::now();
    const int error = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    const bool found = error == 0 && ReadFirstFrame(output[0], spawned, start);
    close(output[0]);
    int status = 0;
    rusage usage{};
    if (error != 0 || wait4(child, &status, 0, &usage) != child)
        return false;
    const auto milliseconds = [](const timeval& time) { return double(time.tv_sec) * 1e3 + double(time.tv_usec) * 1e-3; };
    start.fProcessor = milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
    return found && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The children's own processor time is counted too: on a busy machine it moves far less than the
// time to their exit. A first start, not counted, stores what later starts find.
void RunSpawns(benchmark::State& state, const std::vector<std::string>& arguments)
{
    Start sum;
    if (!Spawn(arguments, sum))
    {
        state.SkipWithError("the child failed");
        return;
    }
    sum = Start();
    for (auto _ : state)
    {
        Start start;
        if (!Spawn(arguments, start))
        {
            state.SkipWithError("the child failed");
            break;
        }
        sum.fFirstFrame += start.fFirstFrame;
        sum.fAfterContext += start.fAfterContext;
        sum.fAfterContextProcessor += start.fAfterContextProcessor;
        sum.fAfterContextThread += start.fAfterContextThread;
        sum.fProcessor += start.fProcessor;
    }
    const auto average = [](double value) { return benchmark::Counter(value, benchmark::Counter::kAvgIterations); };
    state.counters["first_frame_ms"] = average(sum.fFirstFrame);
    state.counters["engine_ms"] = average(sum.fAfterContext);
    state.counters["engine_cpu_ms"] = average(sum.fAfterContextProcessor);
    state.counters["engine_thread_cpu_ms"] = average(sum.fAfterContextThread);
    state.counters["child_cpu_ms"] = average(sum.fProcessor);
}

void BM_BareEGLFirstFrame(benchmark::State& state) { RunSpawns(state, {gSelf, kBareFrameArgument}); }
BENCHMARK(BM_BareEGLFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pack lies in a folder of its own, where the player keeps its log; the settings beside it.
void BM_PlayerFirstFrame(benchmark::State& state)
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("StartupBench." + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "packs", error);
    std::filesystem::copy_file(QUORIN_STARTUP_PACK, folder / "packs" / "QelMain.kpk", std::filesystem::copy_options::overwrite_existing, error);
    if (error)
        state.SkipWithError("the pack could not be copied");
    else
        RunSpawns(state, {QUORIN_PLAYER, "--frames", "1", "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight), "--settings",
                          (folder / "settings").string(), (folder / "packs" / "QelMain.kpk").string()});
    std::filesystem::remove_all(folder, error);
}
BENCHMARK(BM_PlayerFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
}

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], kBareFrameArgument) == 0)
        return BareFrame();
    gSelf = std::filesystem::canonical("/proc/self/exe").string();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
