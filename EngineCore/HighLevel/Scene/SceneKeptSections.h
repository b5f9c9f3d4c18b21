#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class File;
class String;

// The scene file's sections whose managers scenes do not have yet (the sound section's is the sound
// manager; its entry stays for the writers of scene files): their content as read, so that a
// save gives it back instead of losing it. Their layouts never changed between file versions.
class SceneKeptSections
{
public:
    // In file order.
    enum Section : uint8
    {
        kSound,
        kTerrain,
        kCount
    };

    SceneKeptSections() = default;
    ~SceneKeptSections() { Clear(); }
    SceneKeptSections(const SceneKeptSections&) = delete;
    SceneKeptSections& operator=(const SceneKeptSections&) = delete;

    // Keeps the content of the section just opened in `file` (its size already checked against the
    // data). Without memory for it, warns that it is dropped.
    void Keep(Section section, File& file, const String& sceneName);
    // The content kept for the section, and its size.
    uint32 GetContent(Section section, const uint8*& data) const;
    void Clear();

private:
    struct Kept
    {
        uint8* pData = nullptr;
        uint32 iSize = 0;
    };

    Kept aKept[kCount];
};
}
