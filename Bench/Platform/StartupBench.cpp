// From process start to the first frame of an empty game: the player spawned on the startup sample's
// pack (a game with no scene and no script) for one frame, against this program spawned to do only what
// any first frame needs (a surfaceless EGL display, a pbuffer, an OpenGL ES 2.0 context on the software
// renderer, one clear read back), in the same run. Both children run to their exit; the difference is
// the engine's own start-up. The driver's shader cache stays as the environment sets it: the engine's
// stored program binaries come through it, as on a player's machine.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace
{
constexpr const char* kBareFrameArgument = "--bare-egl-frame";
constexpr EGLint kWidth = 320, kHeight = 480;
std::string gSelf;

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
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    eglDestroySurface(display, surface);
    eglTerminate(display);
    return pixel[2] == 255 ? 0 : 1;
}

// Runs `arguments` with its output dropped, adding the processor time it used to `cpuSeconds`; false
// unless it exits with 0.
bool Spawn(const std::vector<std::string>& arguments, double& cpuSeconds)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int error = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (error != 0 || wait4(child, &status, 0, &usage) != child)
        return false;
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) * 1e-6; };
    cpuSeconds += seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The children's own processor time is counted too: on a busy machine it moves far less than the
// time to their exit.
void RunSpawns(benchmark::State& state, const std::vector<std::string>& arguments)
{
    double cpuSeconds = 0.0;
    for (auto _ : state)
        if (!Spawn(arguments, cpuSeconds))
        {
            state.SkipWithError("the child failed");
            break;
        }
    state.counters["child_cpu_ms"] = benchmark::Counter(cpuSeconds * 1000.0, benchmark::Counter::kAvgIterations);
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
