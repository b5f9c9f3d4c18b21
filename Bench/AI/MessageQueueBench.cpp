// One frame's flush of 10,000 queued events to a Lua handler of a user's AI model, against the same
// 10,000 handler calls made with bare `lua_pcall` in the same state and run: the difference is the
// queue's and the engine's cost of delivering them (decoding, target and instance lookup, the call
// bracket, arguments as engine values). Filling the queue is left out of the timing.
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "AIBenchRuntime.h"

#include <benchmark/benchmark.h>

namespace Quorin::EngineCore
{
class GamePlayer;
}

namespace MessageQueueBench
{
using namespace Quorin;
using namespace Quorin::EngineCore;

constexpr int kMessages = 10000;

struct QueueFixture : Bench::AIBenchRuntime
{
    QueueFixture() : AIBenchRuntime("Queue", "function Queue.onHit ( a, b )\n  return a\nend\n")
    {
        oController.AddAIModel(pModel);
        oMessages.SetTargetResolver([](uint8, uint32, uint32, void* controller) { return static_cast<AIController*>(controller); },
                                    &oController);
        oMessages.SetMaxEventBouncesPerFrame(kMessages);
    }
    ~QueueFixture() { oMessages.Reset(); }

    void Fill()
    {
        for (int i = 0; i < kMessages; ++i)
        {
            oMessages.PushMessageArgumentString("onHit");
            oMessages.PushMessageArgumentNumber(3.0f);
            oMessages.PushMessageArgumentString("hit");
            oMessages.SendAIMessage(1, "Queue", MessageManager::kKindUserEvent);
        }
    }

    AIController oController{static_cast<GamePlayer*>(nullptr)};
    MessageManager oMessages;
};

QueueFixture& GetQueueFixture()
{
    static QueueFixture fixture;
    return fixture;
}

void BM_BareHandlerCalls(benchmark::State& state)
{
    QueueFixture& fixture = GetQueueFixture();
    const int function = fixture.ReferenceHandler();
    for (auto _ : state)
        for (int i = 0; i < kMessages; ++i)
            benchmark::DoNotOptimize(fixture.CallBare(function));
    fixture.Unreference(function);
}
BENCHMARK(BM_BareHandlerCalls)->Unit(benchmark::kMicrosecond);

void BM_FlushToLuaHandlers(benchmark::State& state)
{
    QueueFixture& fixture = GetQueueFixture();
    for (auto _ : state)
    {
        state.PauseTiming();
        fixture.Fill();
        state.ResumeTiming();
        fixture.oMessages.FlushAIMessages();
    }
    if (fixture.oMessages.GetQueue().GetDataSize())
        state.SkipWithError("messages were left in the queue");
}
BENCHMARK(BM_FlushToLuaHandlers)->Unit(benchmark::kMicrosecond);
}
