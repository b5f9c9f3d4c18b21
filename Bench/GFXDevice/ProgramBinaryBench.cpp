// Start-up of a game's programs: 56 generic pairs set up from empty caches, with a warm binary cache
// (every pair loaded from its stored binary) against compiling and linking them from source, in the same
// run on llvmpipe. Argument 1 also draws once with each pair, so that the work the driver leaves to the
// first draw counts too. The figure that matters is the ratio of the two benchmarks of one argument.
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/System.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "Bench/GFXDevice/HeadlessDevice.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

// Hand-written generic vertex programs and fragment programs that read only what they all write.
constexpr uint32 kVertexKeys[] = {0, 1, 2, 3, 4, 0x8, 0x80, 0x1000000, 0x1000080, 0x1400000, 0x4000080, 0x5000000, 0x5000008, 0x5000080};
constexpr uint32 kFragmentKeys[] = {0x100, 0x101, 0x20100, 0x20101};
constexpr uint32 kPairs = 56;

// A device whose driver hands out program binaries (Mesa's shader cache on) or not, with its cache
// folders in a folder of its own.
class Device : public Bench::HeadlessDevice
{
public:
    explicit Device(bool binaries) : sFolder("/tmp/quorin-program-binary-bench-" + std::to_string(getpid()))
    {
        std::filesystem::remove_all(sFolder);
        std::filesystem::create_directories(sFolder);
        setenv("MESA_SHADER_CACHE_DISABLE", binaries ? "false" : "true", 1);
        setenv("MESA_SHADER_CACHE_DIR", (sFolder + "/mesa").c_str(), 1);
        System::SetCacheFolder(String((sFolder + "/cache").c_str()));
        bReady = Start(16, false, false) && oDevice.GetCaps().bProgramBinaries == binaries;
        // The first start-up writes the binaries the later ones load.
        bReady = bReady && StartUp(false);
    }
    ~Device()
    {
        System::SetCacheFolder(String());
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        std::filesystem::remove_all(sFolder);
    }

    bool StartUp(bool draw)
    {
        const GFXGLFunctions& gl = GL();
        bool made = true;
        for (uint32 pair = 0; pair < kPairs; ++pair)
        {
            made = oDevice.SetupGenericProgramPair(kVertexKeys[pair % 14], kFragmentKeys[pair / 14]) && made;
            if (draw)
            {
                gl.pfnUseProgram(GFXDeviceContext::GetCurrent()->GetProgram());
                gl.pfnDrawArrays(GL_TRIANGLES, 0, 3);
            }
        }
        if (draw)
            gl.pfnFinish();
        return made;
    }

    std::string sFolder;
    bool bReady = false;
};

void StartUp(benchmark::State& state, bool binaries)
{
    Device device(binaries);
    if (!device.bReady)
        return state.SkipWithError("no headless GL context, program binaries not as asked, or a pair did not link");
    // One triangle over the surface for the draws, with every attribute a constant.
    constexpr float kCover[6] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
    GL().pfnEnableVertexAttribArray(0);
    GL().pfnVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kCover);
    for (auto _ : state)
    {
        state.PauseTiming();
        device.oDevice.DestroyAllShaders(0.0f);
        state.ResumeTiming();
        if (!device.StartUp(state.range(0) != 0))
            return state.SkipWithError("a pair did not link");
    }
    GL().pfnDisableVertexAttribArray(0);
    state.SetItemsProcessed(int64_t(state.iterations()) * kPairs);
}

void CompiledFromSource(benchmark::State& state) { StartUp(state, false); }
void WarmBinaryCache(benchmark::State& state) { StartUp(state, true); }

BENCHMARK(CompiledFromSource)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(WarmBinaryCache)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
