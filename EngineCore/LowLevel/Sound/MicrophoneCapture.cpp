/*
 * Carries microphone bytes from the capture source's thread to the thread that takes them. The
 * source appends to one buffer; GetSamples moves what waits into a second and lends it out until
 * ReleaseSamples empties it.
 */
#include "EngineCore/LowLevel/Sound/MicrophoneCapture.h"

#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/LogCategory.h"
#include "EngineCore/LowLevel/Sound/SNDCaptureSource.h"

namespace Quorin::EngineCore
{
MicrophoneCapture::~MicrophoneCapture() { Disable(); }

void MicrophoneCapture::FreeBuffers()
{
    MutexLock lock(oMutex);
    oFilling.Reallocate(0);
    oTaken.Reallocate(0);
}

bool MicrophoneCapture::Enable(SNDCaptureSource& source, uint32 rate)
{
    Disable();
    if (!source.Open(rate))
    {
        Log::Warning(LogCategory::kNone, "Could not create recording audio queue input");
        return false;
    }
    bool reserved;
    {
        MutexLock lock(oMutex);
        reserved = oFilling.Reserve(kCapacity) && oTaken.Reserve(kCapacity);
    }
    // The room is reserved before the start, because the source may deliver bytes as soon as it
    // runs.
    if (!reserved || !source.Start(*this))
    {
        source.Close();
        FreeBuffers();
        Log::Warning(LogCategory::kNone, "Could not start recording audio queue");
        return false;
    }
    pSource = &source;
    return true;
}

bool MicrophoneCapture::Disable()
{
    if (!pSource)
        return false;
    // Closed before the buffers it fills are freed.
    pSource->Close();
    pSource = nullptr;
    FreeBuffers();
    return true;
}

void MicrophoneCapture::OnInputBuffer(const uint8* bytes, uint32 size)
{
    MutexLock lock(oMutex);
    // The capacity is fixed: the buffer never grows here.
    if (size <= oFilling.GetCapacity() - oFilling.GetDataSize())
        oFilling.AddData(size, bytes);
}

bool MicrophoneCapture::GetSamples(uint32& size, const uint8*& data)
{
    if (!pSource)
        return false;
    // Bytes not yet released are handed out again, so the caller's pointer stays valid.
    if (oTaken.GetDataSize() == 0)
    {
        MutexLock lock(oMutex);
        if (oFilling.GetDataSize() == 0)
            return false;
        // Into the other's fixed room: never an allocation.
        oTaken.SetDataSize(0);
        oTaken.AddData(oFilling.GetDataSize(), oFilling.GetData());
        oFilling.SetDataSize(0);
    }
    size = oTaken.GetDataSize();
    data = oTaken.GetData();
    return true;
}

void MicrophoneCapture::ReleaseSamples() { oTaken.SetDataSize(0); }
}
