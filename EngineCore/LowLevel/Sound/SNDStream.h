#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Mutex.h"
#include "EngineCore/LowLevel/Sound/SNDADPCMState.h"
#include "EngineCore/LowLevel/Sound/SNDPCMBlock.h"

#include <atomic>

namespace Quorin::EngineCore
{
// Live audio that does not come from a file, compressed as IMA ADPCM with resynchronisation headers:
// an input stream encodes the PCM its producer appends (the microphone sent to other players), an
// output stream decodes what another player sent into a PCM block that is mixed or played. The
// converter thread runs the codec while the stream is registered with the sound device.
class SNDStream : public TaggedObject<kMemoryTagSounds>
{
public:
    static constexpr uint32 kRoleInput = 0x1;
    static constexpr uint32 kRoleOutput = 0x2;
    static constexpr uint32 kRoleMixed = 0x4;
    static constexpr uint32 kCodecNone = 0;
    static constexpr uint32 kCodecADPCM = 1;
    static constexpr int32 kUnitGain = 0x10000;
    // What `AppendInput` holds at most: seconds of compressed sound from a peer, or of PCM from the
    // microphone, far more than the converter ever lets wait.
    static constexpr uint32 kMaxInputBytes = 65536;
    // Decoded sound that nobody takes (no back end) is dropped from the front past this many seconds.
    static constexpr uint32 kMaxOutputSeconds = 2;

    SNDStream();
    // Unregisters from the sound device first.
    ~SNDStream();
    SNDStream(const SNDStream&) = delete;
    SNDStream& operator=(const SNDStream&) = delete;

    void SetRole(uint32 role) { iRole = role; }
    [[nodiscard]] uint32 GetRole() const { return iRole; }
    void SetChannelCount(uint8 count);
    void SetSampleRate(uint16 rate);
    void SetQuality(float quality) { fQuality = quality; }
    // 0 until a codec is open.
    [[nodiscard]] uint32 GetChannelCount() const { return iCodec != kCodecNone ? iChannelCount : 0; }
    [[nodiscard]] uint32 GetSampleRate() const { return iCodec != kCodecNone ? iSampleRate : 0; }
    [[nodiscard]] uint32 GetCodec() const { return iCodec; }

    // The input and its lock: a producer calls `TrimInput` then appends between them.
    void Lock() { oInputMutex.Lock(); }
    void Unlock() { oInputMutex.Unlock(); }
    [[nodiscard]] Buffer& GetInputBuffer() { return oInput; }
    // Lock, trim and append in one, refused with a log line when the input would hold more than
    // `kMaxInputBytes`: the way for bytes that come from outside.
    bool AppendInput(const uint8* bytes, uint32 count);
    void TrimInput();
    [[nodiscard]] uint32 GetInputReadPosition() const { return iInputReadPosition; }

    void LockOutput() { oOutput.oMutex.Lock(); }
    void UnlockOutput() { oOutput.oMutex.Unlock(); }
    [[nodiscard]] Buffer& GetOutputBuffer() { return oOutput.oBuffer; }
    [[nodiscard]] SNDPCMBlock& GetOutputBlock() { return oOutput; }
    // Called under the output lock.
    void ConsumeOutput(uint32 count);
    [[nodiscard]] uint32 GetMixSkip() const { return iMixSkip; }
    [[nodiscard]] uint16 GetPeak() const { return iPeak; }
    [[nodiscard]] bool HasDecodedData() const { return bDecodedDataSeen; }

    // 16.16 fixed point; the network side sets them while the converter mixes.
    void SetGains(int32 left, int32 right)
    {
        iLeftGain.store(left, std::memory_order_relaxed);
        iRightGain.store(right, std::memory_order_relaxed);
    }
    [[nodiscard]] int32 GetLeftGain() const { return iLeftGain.load(std::memory_order_relaxed); }
    [[nodiscard]] int32 GetRightGain() const { return iRightGain.load(std::memory_order_relaxed); }

    bool OpenDecoder();
    bool OpenEncoder();
    // One codec step for the time the clock moved since the last.
    void Decode();
    void Encode();
    void AdvanceClock(float seconds) { fClock += seconds; }
    void Close();

    // In place over `n` complex values interleaved as (real, imaginary); `sign` +1 forward, -1 inverse;
    // unscaled. `n` is a power of two.
    static void ComputeComplexFFT(float* data, uint32 n, int32 sign);

private:
    friend class SNDConverterThread;

    bool OpenCodec(bool encoder);
    // Takes codes from the input for up to `codes` samples; the count of samples made.
    uint32 DecodeCodes(uint32 codes);
    void ReduceNoise(uint32 samples);
    void EncodeSamples(uint32 samples);

    uint32 iRole = 0;
    uint32 iInputReadPosition = 0;
    uint32 iMixSkip = 0;
    int32 iInputBacklog = 0;
    float fClock = 0.0f;
    float fProcessedUpTo = 0.0f;
    float fLastInterval = 0.0f;
    float fLag = 0.0f;
    uint8 iChannelCount = 0;
    uint16 iSampleRate = 0;
    float fQuality = 0.0f;
    uint32 iCodec = kCodecNone;
    Buffer oInput;
    Mutex oInputMutex;
    SNDPCMBlock oOutput;
    bool bMixThisPass = false;
    bool bDecodedDataSeen = false;
    // Its output has a back-end stream of its own, which the converter closes when it lets it go.
    bool bPlayedAlone = false;
    std::atomic<int32> iLeftGain{kUnitGain};
    std::atomic<int32> iRightGain{kUnitGain};
    int32 iEncoderGain = kUnitGain;
    float fNoiseFloor = 0.0f;
    uint16 iPeak = 0;
    Array<float> aWork;
    SNDADPCMState oADPCM;
};
}
