#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class File;
class String;

// The scene file's sections whose managers scenes do not have yet (the sound section's is the sound
// manager; its entry stays for the writers of scene files): their content as read, so that a
// save gives it back instead of losing it. Content read from an older file whose layout of that
// section differs from the newest cannot be written without being understood: a save leaves it out
// and says so.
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

    // The first file version that holds the section.
    static uint8 GetFirstVersion(Section section);

    // Keeps the content of the section just opened in `file` (its size already checked against the
    // data), read from a file of `version`. Without memory for it, warns that it is dropped.
    void Keep(Section section, File& file, uint8 version, const String& sceneName);
    // The content a save in the newest version writes for the section, and its size: what was kept,
    // unless its layout is not the newest's; then nothing.
    uint32 GetWritableContent(Section section, const uint8*& data) const;
    // One warning for each kept section that a save cannot carry over.
    void WarnDropped(const String& sceneName) const;
    void Clear();

private:
    struct Kept
    {
        uint8* pData = nullptr;
        uint32 iSize = 0;
        uint8 iVersion = 0;
    };

    bool IsWritable(Section section) const;

    Kept aKept[kCount];
};
}
