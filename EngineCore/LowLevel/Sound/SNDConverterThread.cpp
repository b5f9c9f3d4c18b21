/*
 * Keeps the list of sound streams and runs their codecs on one thread. RegisterStream opens a
 * stream, lists it and starts the loop; Run then advances, decodes or encodes the listed streams
 * under oListMutex and mixes the mixed ones. The loop asks itself to stop once the list is empty.
 * Where locks nest, oListMutex is taken before the mix block's mutex.
 */
#include "EngineCore/LowLevel/Sound/SNDConverterThread.h"

#include "EngineCore/LowLevel/Foundation/Timer.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDStream.h"

#include <unistd.h>

#include <algorithm>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kPassMicroseconds = 1000;
}

SNDConverterThread::SNDConverterThread(SNDDevice& device) : rDevice(device)
{
    SetName("SNDConverterThread");
    oMix.iSampleRate = kInitialMixRate;
    oMix.iChannelCount = 2;
}

SNDConverterThread::~SNDConverterThread() { StopAndWait(kPassMicroseconds); }

uint32 SNDConverterThread::Find(SNDStream* stream) const
{
    for (uint32 i = 0; i < aStreams.GetCount(); ++i)
        if (aStreams[i] == stream)
            return i;
    return kNotFound;
}

bool SNDConverterThread::IsStreamRegistered(SNDStream* stream)
{
    MutexLock lock(oListMutex);
    return Find(stream) != kNotFound;
}

void SNDConverterThread::Place(SNDStream& stream)
{
    // While nothing is mixed, a mono stream sets the mix rate, and later ones must match it: after
    // one at 22050, another at 44100 is played alone.
    if (stream.iChannelCount == 1 && (iMixedCount == 0 || oMix.iSampleRate == stream.iSampleRate))
    {
        MutexLock lock(oMix.oMutex);
        oMix.iSampleRate = stream.iSampleRate;
        if (iMixedCount == 0)
        {
            // Rate × 2 bytes is half a second of stereo 16-bit sound. Emptying the buffer drops
            // what was mixed earlier, perhaps at another rate.
            oMix.oBuffer.Reserve(uint32(stream.iSampleRate) * 2);
            oMix.oBuffer.SetDataSize(0);
        }
        ++iMixedCount;
        return;
    }
    stream.bPlayedAlone = rDevice.OpenConverterStream(&stream.oOutput);
    // Without this flag the mix passes the stream over, and UnregisterStream leaves iMixedCount
    // alone, which never counted it.
    stream.iRole &= ~SNDStream::kRoleMixed;
}

bool SNDConverterThread::RegisterStream(SNDStream* stream)
{
    {
        MutexLock lock(oListMutex);
        if (Find(stream) != kNotFound)
            return true;
        const uint32 role = stream->iRole;
        const bool opened = (role & SNDStream::kRoleOutput) ? stream->OpenDecoder() : (role & SNDStream::kRoleInput) ? stream->OpenEncoder() : true;
        if (!opened || aStreams.Add(stream) == kNotFound)
            return false;
        if (role & SNDStream::kRoleMixed)
            Place(*stream);
    }
    // A loop that found the list empty is on its way out: let it end, then start a new one.
    while (IsRunning() && IsStopRequested())
        usleep(kPassMicroseconds / 10);
    Start();
    return true;
}

void SNDConverterThread::UnregisterStream(SNDStream* stream)
{
    {
        MutexLock lock(oListMutex);
        const uint32 index = Find(stream);
        if (index == kNotFound)
            return;
        // Run works on the streams under this lock, so once the entry is gone the thread no longer
        // touches the stream and it can be closed outside the lock.
        aStreams.RemoveAt(index);
    }
    if (stream->bPlayedAlone)
        rDevice.CloseConverterStream(&stream->oOutput);
    stream->bPlayedAlone = false;
    const bool mixed = (stream->iRole & SNDStream::kRoleMixed) != 0;
    stream->Close();
    if (mixed)
    {
        MutexLock lock(oListMutex);
        --iMixedCount;
    }
}

int SNDConverterThread::Run()
{
    Timer timer;
    timer.Reset();
    rDevice.OpenConverterStream(&oMix);
    while (!IsStopRequested())
    {
        {
            MutexLock lock(oListMutex);
            // This pass still finishes; the loop condition ends the thread after it.
            if (aStreams.GetCount() == 0)
                Stop();
            timer.Update();
            const float elapsed = std::max(timer.GetElapsed(), 1e-10f);
            timer.Reset();
            for (SNDStream* stream : aStreams)
            {
                stream->AdvanceClock(elapsed);
                if (stream->iRole & SNDStream::kRoleOutput)
                    stream->Decode();
                else if (stream->iRole & SNDStream::kRoleInput)
                    stream->Encode();
            }
            if (iMixedCount != 0)
            {
                fMixClock += elapsed;
                Mix();
            }
        }
        // Sleeping outside the lock lets RegisterStream and UnregisterStream in between passes.
        usleep(kPassMicroseconds);
        WaitIfPaused();
    }
    rDevice.CloseConverterStream(&oMix);
    return 0;
}
}
