// A frame of a HUD running 1,000 actions, each sliding its own component to and fro (an interpolation
// of its position, then back, then a restart), through `HUDTree::Update`; against the same 1,000
// linear steps of the same positions in a bare loop, in the same run. Goal: under 100 us a frame.
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <vector>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

constexpr uint32 kActions = 1000;
constexpr float kFrameTime = 1.0f / 60.0f;

void PushNumber(HUDAction& action, float value) { action.PushCommandArgument(HUDAction::kValueNumber, std::bit_cast<uint32>(value)); }

void PushSlide(HUDAction& action, HUDElement* component, float x)
{
    action.BeginCommand(HUDAction::kCommandInterpolatePosition);
    action.PushCommandArgument(HUDAction::ObjectName::Of(component));
    PushNumber(action, x);
    PushNumber(action, 50.0f);
    PushNumber(action, 1.0f);
    PushNumber(action, 1000.0f);
    action.EndCommand();
}

void RunningActions(benchmark::State& state)
{
    HUDTree* tree = new (QUORIN_HERE) HUDTree();
    for (uint32 i = 0; i < kActions; ++i)
    {
        HUDElement* component = tree->CreateComponent(HUDElement::kTypePicture, nullptr);
        HUDAction* action = tree->CreateAction(nullptr);
        PushSlide(*action, component, 100.0f);
        PushSlide(*action, component, 0.0f);
        action->BeginCommand(HUDAction::kCommandRestart);
        action->EndCommand();
        tree->CallAction(action);
    }
    for (auto _ : state)
    {
        tree->Update(kFrameTime);
        benchmark::DoNotOptimize(tree->GetRunningActions().GetCount());
    }
    if (tree->GetRunningActions().GetCount() != kActions)
        state.SkipWithError("the actions stopped running");
    tree->Release();
}
BENCHMARK(RunningActions)->Unit(benchmark::kMicrosecond);

// The baseline: the same positions stepped linearly towards the same targets in a plain loop.
void BareLoop(benchmark::State& state)
{
    struct Slide
    {
        float fX = 0.0f, fY = 0.0f, fElapsed = 0.0f, fTarget = 1.0f;
    };
    std::vector<Slide> slides(kActions);
    for (auto _ : state)
    {
        for (Slide& slide : slides)
        {
            const float elapsed = slide.fElapsed + kFrameTime < 1.0f ? slide.fElapsed + kFrameTime : 1.0f;
            const float share = (elapsed - slide.fElapsed) / (1.0f - slide.fElapsed);
            slide.fX += share * (slide.fTarget - slide.fX);
            slide.fY += share * (0.0f - slide.fY);
            slide.fElapsed = elapsed >= 1.0f ? 0.0f : elapsed;
            slide.fTarget = elapsed >= 1.0f ? -slide.fTarget : slide.fTarget;
        }
        benchmark::DoNotOptimize(slides.data());
    }
}
BENCHMARK(BareLoop)->Unit(benchmark::kMicrosecond);
}
