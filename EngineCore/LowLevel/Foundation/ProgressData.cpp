/*
 * Tracks a long step that may run on another thread; resetting, cancelling and destruction first
 * poll until the busy flag clears.
 */
#include "EngineCore/LowLevel/Foundation/ProgressData.h"

#include <unistd.h>

namespace Quorin::EngineCore
{
ProgressData::ProgressData() { Reset(); }

ProgressData::~ProgressData() { Cancel(); }

void ProgressData::WaitWhileBusy() const
{
    // Sleeps a millisecond per poll. The thread that holds the flag must not come here, or it
    // waits for itself.
    while (IsBusy())
        usleep(1000);
}

void ProgressData::SetBusy(bool busy)
{
    if (busy)
        iBusy.fetch_or(1, std::memory_order_acq_rel);
    else
        iBusy.fetch_and(uint8(~1u), std::memory_order_acq_rel);
}

void ProgressData::Reset()
{
    WaitWhileBusy();
    bCancelRequested.store(false, std::memory_order_release);
    SetCurrent(0);
    SetTotal(0);
    aStepNames.RemoveAll(true, true);
    sStepText.Empty();
    iStepNumber = 0;
    sTitle.Empty();
    sDetails.Empty();
    aSubSteps.RemoveAll(true, true);
}

void ProgressData::Cancel()
{
    WaitWhileBusy();
    // The request goes to the last sub-step alone, when there is one.
    ProgressData* target = aSubSteps.GetCount() ? aSubSteps.GetLast() : this;
    target->bCancelRequested.store(true, std::memory_order_release);
}

void ProgressData::Complete()
{
    // Set first, so the callbacks find the progress full.
    SetCurrent(GetTotal());
    if (pOnDone)
        pOnDone();
    if (pOnDoneWithData)
        pOnDoneWithData(pOnDoneData);
}
}
