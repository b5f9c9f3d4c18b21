/*
 * Keeps the buffers and settings around a live stream's codec: bytes wait in the input, and
 * finished codes or PCM wait in the output block until taken. The codec only moves a read position
 * through the input; `TrimInput` later removes the used bytes. A first opening needs the channel
 * count and rate, plus a quality for encoding, and `Close` unregisters the stream before resetting
 * it. Input and output have separate locks.
 */
#include "EngineCore/LowLevel/Sound/SNDStream.h"

#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace Quorin::EngineCore
{
SNDStream::SNDStream() = default;

SNDStream::~SNDStream()
{
    if (SNDDevice* device = SNDDevice::GetInstance())
        device->UnregisterStream(this);
}

void SNDStream::SetChannelCount(uint8 count)
{
    iChannelCount = count;
    oOutput.iChannelCount = count;
}

void SNDStream::SetSampleRate(uint16 rate)
{
    iSampleRate = rate;
    oOutput.iSampleRate = rate;
}

bool SNDStream::AppendInput(const uint8* bytes, uint32 count)
{
    MutexLock lock(oInputMutex);
    // Used bytes go first so that only unread ones count against the limit: with 60000 held and
    // 50000 read, 10000 remain and 55536 more fit.
    TrimInput();
    if (count > kMaxInputBytes - oInput.GetDataSize())
    {
        Log::WarningF(LogCategory::kSound, "Sound stream input of %u bytes over the %u waiting : refused", count, oInput.GetDataSize());
        return false;
    }
    return oInput.AddData(count, bytes);
}

void SNDStream::TrimInput()
{
    if (iInputReadPosition == 0)
        return;
    const uint32 size = oInput.GetDataSize();
    if (iInputReadPosition < size)
    {
        oInput.RemoveLeft(iInputReadPosition);
        iInputReadPosition = 0;
    }
    else
    {
        iInputReadPosition -= size;
        oInput.SetDataSize(0);
    }
}

void SNDStream::ConsumeOutput(uint32 count)
{
    Buffer& output = oOutput.oBuffer;
    const uint32 size = output.GetDataSize();
    if (count < size)
    {
        output.RemoveLeft(count);
        iMixSkip = 0;
        return;
    }
    // What the mix still owes the stream is skipped from the next decoded bytes.
    if (bDecodedDataSeen)
    {
        // With 100 bytes held, nothing owed and 160 taken, 60 bytes are left to skip.
        if (size == 0)
            iMixSkip = count;
        else
            iMixSkip = uint64(size) + iMixSkip < count ? count - size - iMixSkip : 0;
    }
    output.SetDataSize(0);
    iPeak = 0;
}

bool SNDStream::OpenCodec(bool encoder)
{
    iInputReadPosition = 0;
    // A missing setting is no failure when a codec is already open: that codec is kept and only
    // the output format is refreshed.
    const bool ready = iChannelCount != 0 && iSampleRate != 0 && (!encoder || fQuality != 0.0f);
    if (ready)
    {
        // One second of decoded PCM, or a second's worth of codes and the transform's room.
        const uint32 bytes = encoder ? iSampleRate : uint32(iSampleRate) * 2;
        if (!oOutput.oBuffer.Reserve(oOutput.oBuffer.GetDataSize() + bytes) || (encoder && !aWork.Reserve(uint64(aWork.GetCapacity()) + iSampleRate)))
            return false;
        iCodec = kCodecADPCM;
    }
    else if (iCodec == kCodecNone)
        return false;
    oOutput.iSampleRate = iSampleRate;
    oOutput.iChannelCount = iChannelCount;
    return true;
}

bool SNDStream::OpenDecoder() { return OpenCodec(false); }

bool SNDStream::OpenEncoder() { return OpenCodec(true); }

void SNDStream::Close()
{
    if (SNDDevice* device = SNDDevice::GetInstance())
        device->UnregisterStream(this);
    fClock = 0.0f;
    {
        MutexLock lock(oInputMutex);
        iCodec = kCodecNone;
        iInputReadPosition = 0;
        iInputBacklog = 0;
        fProcessedUpTo = 0.0f;
        fLastInterval = 0.0f;
        fLag = 0.0f;
        oADPCM.Reset();
    }
    MutexLock lock(oOutput.oMutex);
    // Consuming exactly what is held empties the block and leaves no bytes to skip.
    ConsumeOutput(oOutput.oBuffer.GetDataSize());
}
}
