// One frame's flush of 10,000 queued events to a Lua handler of a user's AI model, against the same
// 10,000 handler calls made with bare `lua_pcall` in the same state and run: the difference is the
// queue's and the engine's cost of delivering them (decoding, target and instance lookup, the call
// bracket, arguments as engine values). Filling the queue is left out of the timing.
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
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
        // One flush a frame, as the game's: the queue counts its deliveries per frame.
        CoreServices::SetFrameNumber(CoreServices::GetFrameNumber() + 1);
        state.ResumeTiming();
        fixture.oMessages.FlushAIMessages();
    }
    if (fixture.oMessages.GetQueue().GetDataSize())
        state.SkipWithError("messages were left in the queue");
}
BENCHMARK(BM_FlushToLuaHandlers)->Unit(benchmark::kMicrosecond);

// 1,000 events posted with no delay and moved to the queue at the next frame, into a delayed queue
// that is empty or that holds one timer far in the future: the timer must not make each post look
// through the ones posted before it. Both in the same run; delivery finds no target and costs alike.
constexpr int kPosts = 1000;

template <bool Timer>
void BM_PostZeroDelays(benchmark::State& state)
{
    MessageManager messages;
    if (Timer)
    {
        messages.PushMessageArgumentString("onTimer");
        messages.PostAIMessage(1, "Queue", 1.0e9f);
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kPosts; ++i)
        {
            messages.PushMessageArgumentString("onHit");
            messages.PushMessageArgumentNumber(3.0f);
            messages.PostAIMessage(1, "Queue", 0.0f);
        }
        CoreServices::SetFrameNumber(CoreServices::GetFrameNumber() + 1);
        messages.MoveDueMessages(1.0f / 60.0f);
        messages.FlushAIMessages();
    }
    if (messages.GetQueue().GetDataSize() || messages.GetDelayedQueue().GetDataSize() > (Timer ? 64u : 0u))
        state.SkipWithError("the posts were not all moved and delivered");
    state.SetItemsProcessed(int64_t(state.iterations()) * kPosts);
}
BENCHMARK(BM_PostZeroDelays<false>)->Name("BM_PostZeroDelays")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PostZeroDelays<true>)->Name("BM_PostZeroDelaysBehindATimer")->Unit(benchmark::kMicrosecond);
}
