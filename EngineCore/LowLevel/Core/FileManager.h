#pragma once

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/Thread.h"

namespace Quorin::EngineCore
{
// The engine's background file service: one, owned by the kernel. Its worker thread starts with the
// first queued work; `Update` is the main-thread step that takes finished work back.
class FileManager : public TaggedObject<kMemoryTagNone>, public Thread
{
public:
    FileManager();
    ~FileManager() override;

    void Update();

protected:
    int Run() override;
};
}
