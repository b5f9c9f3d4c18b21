#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <atomic>

namespace Quorin::EngineCore
{
// Base of objects that run long loading steps: how far the step is, texts for a progress display,
// the nested sub-steps, a cancel request and completion callbacks. The owner may work on another
// thread; it holds the busy flag while it works, and `Reset` and `Cancel` wait for it to clear.
class ProgressData
{
public:
    using DoneCallback = void (*)();
    using DoneWithDataCallback = void (*)(void* data);

    ProgressData();
    virtual ~ProgressData();
    ProgressData(const ProgressData&) = delete;
    ProgressData& operator=(const ProgressData&) = delete;

    // Clears the progress, the texts, the sub-steps and the cancel request; the callbacks stay.
    void Reset();
    // Asks the innermost running sub-step (or this object when there is none) to stop.
    void Cancel();
    // The work is done: `current` reaches `total`, then the callbacks run.
    void Complete();

    [[nodiscard]] uint32 GetCurrent() const { return iCurrent.load(std::memory_order_relaxed); }
    void SetCurrent(uint32 current) { iCurrent.store(current, std::memory_order_relaxed); }
    [[nodiscard]] uint32 GetTotal() const { return iTotal.load(std::memory_order_relaxed); }
    void SetTotal(uint32 total) { iTotal.store(total, std::memory_order_relaxed); }

    [[nodiscard]] Array<String>& GetStepNames() { return aStepNames; }
    [[nodiscard]] const String& GetStepText() const { return sStepText; }
    [[nodiscard]] uint32 GetStepNumber() const { return iStepNumber; }
    void SetStep(const String& text, uint32 number)
    {
        sStepText = text;
        iStepNumber = number;
    }
    [[nodiscard]] String& GetTitle() { return sTitle; }
    [[nodiscard]] String& GetDetails() { return sDetails; }
    [[nodiscard]] Array<ProgressData*>& GetSubSteps() { return aSubSteps; }

    [[nodiscard]] bool IsBusy() const { return iBusy.load(std::memory_order_acquire) & 1; }
    void SetBusy(bool busy);
    [[nodiscard]] bool IsCancelRequested() const { return bCancelRequested.load(std::memory_order_acquire); }

    void SetOnDone(DoneCallback callback) { pOnDone = callback; }
    void SetOnDoneWithData(DoneWithDataCallback callback, void* data)
    {
        pOnDoneWithData = callback;
        pOnDoneData = data;
    }

private:
    void WaitWhileBusy() const;

    std::atomic<uint32> iCurrent{0};
    std::atomic<uint32> iTotal{0};
    Array<String> aStepNames;
    String sStepText;
    uint32 iStepNumber = 0;
    String sTitle;
    String sDetails;
    Array<ProgressData*> aSubSteps;
    std::atomic<uint8> iBusy{0};
    std::atomic<bool> bCancelRequested{false};
    DoneCallback pOnDone = nullptr;
    DoneWithDataCallback pOnDoneWithData = nullptr;
    void* pOnDoneData = nullptr;
};
}
