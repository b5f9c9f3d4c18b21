#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Mutex.h"
#include "EngineCore/LowLevel/Foundation/Thread.h"
#include "EngineCore/LowLevel/Sound/SNDPCMBlock.h"

namespace Quorin::EngineCore
{
class SNDDevice;
class SNDStream;

// Runs the codecs of the registered sound streams every millisecond for the time that passed, and
// mixes the decoded sound of the mixed mono streams into one stereo block that the back end plays.
// It runs while at least one stream is registered.
class SNDConverterThread : public Thread, public TaggedObject<kMemoryTagSounds>
{
public:
    static constexpr uint16 kInitialMixRate = 22050;

    explicit SNDConverterThread(SNDDevice& device);
    ~SNDConverterThread() override;

    // Opens the stream's codec and lists it; false when its codec does not open. A stream that
    // cannot join the mix (stereo, or not at the mix rate) is played on a back-end stream of its own.
    bool RegisterStream(SNDStream* stream);
    // Closes the stream (and its own back-end stream); nothing when it is not listed.
    void UnregisterStream(SNDStream* stream);
    [[nodiscard]] bool IsStreamRegistered(SNDStream* stream);

    [[nodiscard]] uint32 GetMixedStreamCount() const { return iMixedCount; }
    // What the back end plays: stereo at the mix rate.
    [[nodiscard]] SNDPCMBlock& GetMixBlock() { return oMix; }

protected:
    int Run() override;

private:
    // Index of the stream in the list, or kNotFound; under the list lock.
    [[nodiscard]] uint32 Find(SNDStream* stream) const;
    // Adds the stream to the mix, or opens its own back-end stream.
    void Place(SNDStream& stream);
    void Mix();
    // The bytes of decoded sound all mixed streams hold past their skip, 0 when none.
    [[nodiscard]] uint32 ComputeMixChunk();
    void WriteMix(uint32 chunk);

    SNDDevice& rDevice;
    Mutex oListMutex;
    Array<SNDStream*> aStreams;
    SNDPCMBlock oMix;
    uint32 iMixedCount = 0;
    float fMixClock = 0.0f;
    float fMixedUpTo = 0.0f;
    float fLastMixInterval = 0.0f;
    float fMixLag = 0.0f;
};
}
