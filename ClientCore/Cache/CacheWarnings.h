#pragma once

#include "EngineCore/LowLevel/Foundation/Mutex.h"
#include "EngineCore/LowLevel/Foundation/Types.h"

#include <atomic>
#include <cstddef>

namespace Quorin::ClientCore
{
// The cache's warnings that can come at every store, hundreds a frame while another program holds the
// count file: the first warning of a cause is written whole, the ones after it are counted, and the count
// is written, naming the cause, at most once a second. A cause quiet for a second starts again with a
// whole line. Seconds are the engine clock's. Any thread.
class CacheWarnings
{
public:
    enum class Cause : uint8
    {
        kStoreLocked,
        kStoreFull,
        kStoreName,
        kDownloadLocked,
        kDownloadFull,
        kCountLost,
        kCount,
    };
    static constexpr uint64 kCountMicroseconds = 1000000;

    CacheWarnings() = default;
    // Writes the counts still kept: a burst at the end of a game is said too.
    ~CacheWarnings();
    CacheWarnings(const CacheWarnings&) = delete;
    CacheWarnings& operator=(const CacheWarnings&) = delete;

    // A warning of `cause`, its whole line made from `format`.
    void Warn(Cause cause, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Writes the counts whose second is over, so that a burst's count follows it while stores go on;
    // costs an atomic read while none is kept.
    void Settle();

private:
    struct Burst
    {
        // When the last line of the cause was written, and when the cause last came.
        uint64 iLineTime = 0;
        uint64 iLastTime = 0;
        uint32 iMore = 0;
        bool bStarted = false;
    };

    void WriteCount(Cause cause, Burst& burst, uint64 now);

    EngineCore::Mutex oLock;
    Burst aBursts[size_t(Cause::kCount)];
    // The bursts with a count not written yet.
    std::atomic<uint32> iCounting{0};
};
}
