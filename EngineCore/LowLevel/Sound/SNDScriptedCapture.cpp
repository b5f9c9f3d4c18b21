/*
 * Feeds a prepared clip to a MicrophoneCapture from its own thread, paced by elapsed time. SetClip
 * and Open come before Start, and Run then hands over pieces until Close stops it.
 */
#include "EngineCore/LowLevel/Sound/SNDScriptedCapture.h"

#include "EngineCore/LowLevel/Sound/MicrophoneCapture.h"

#include <chrono>
#include <unistd.h>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kPassMicroseconds = 2000;
}

SNDScriptedCapture::SNDScriptedCapture() { SetName("SNDScriptedCapture"); }

SNDScriptedCapture::~SNDScriptedCapture() { Close(); }

bool SNDScriptedCapture::SetClip(const int16* samples, uint32 count, bool loop)
{
    // Refused while the thread runs, because Run reads the clip without a lock. The limit keeps
    // count * 2 below 2^31.
    if (IsRunning() || count > 0x7FFFFFFF / 2)
        return false;
    bLoop = loop;
    oClip.SetDataSize(0);
    return oClip.AddData(count * 2, samples);
}

bool SNDScriptedCapture::Open(uint32 rate)
{
    Close();
    iRate = rate;
    return rate != 0;
}

bool SNDScriptedCapture::Start(MicrophoneCapture& capture)
{
    pCapture = &capture;
    iDelivered.store(0, std::memory_order_release);
    // An empty clip counts as delivered from the start.
    bClipDelivered.store(oClip.GetDataSize() == 0, std::memory_order_release);
    return Thread::Start();
}

void SNDScriptedCapture::Close()
{
    // Waits for the thread to end before dropping the pointer that Run uses.
    StopAndWait(kPassMicroseconds / 4);
    pCapture = nullptr;
}

int SNDScriptedCapture::Run()
{
    // The wall clock, whatever clock a test gives the engine's stopwatches.
    const auto start = std::chrono::steady_clock::now();
    const uint32 size = oClip.GetDataSize();
    uint64 handed = 0;
    while (!IsStopRequested())
    {
        // At 8000 Hz, 0.6 seconds make 9600 bytes due, cut down to two pieces, 8192 bytes.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Whole pieces, as a device's buffers come.
        const uint64 due = uint64(seconds * iRate * 2) / kPieceBytes * kPieceBytes;
        while (size && handed < due && (bLoop || handed < size))
        {
            // The piece at the clip's end is shorter: a looped clip of 10000 bytes gives 4096,
            // 4096 and 1808, then starts again at 0.
            const uint32 at = uint32(handed % size);
            const uint32 piece = at + kPieceBytes <= size ? kPieceBytes : size - at;
            pCapture->OnInputBuffer(oClip.GetData() + at, piece);
            handed += piece;
            iDelivered.store(handed, std::memory_order_release);
        }
        if (!bLoop && handed >= size)
            bClipDelivered.store(true, std::memory_order_release);
        usleep(kPassMicroseconds);
    }
    return 0;
}
}
