#include "EngineCore/LowLevel/Core/FileManager.h"

namespace Quorin::EngineCore
{
FileManager::FileManager()
{
    SetName("FileManagerThread");
    SetPriority(-0.5f);
    SetKind(1);
}

FileManager::~FileManager() { StopAndWait(1000); }

void FileManager::Update() {}

int FileManager::Run()
{
    IdleUntilStopped(1000);
    return 0;
}
}
