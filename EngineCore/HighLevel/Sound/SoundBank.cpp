/*
 * Creates, empties, loads and saves a bank of sounds: `oSounds` reads and writes the entries,
 * while the code here deals with the header, the version and the modification marks around a
 * change.
 */
#include "EngineCore/HighLevel/Sound/SoundBank.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceSupport.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::EngineCore
{
bool SoundBank::Create(Resource*& resource) { return ResourceSupport::Create<SoundBank>(resource, "Not enough memory to allocate sound bank"); }

SoundBank::~SoundBank()
{
    SetModifying(true);
    Clear();
    SetModifying(false);
}

void SoundBank::Clear() { oSounds.Clear(); }

bool SoundBank::Load()
{
    SetModifying(true);
    Clear();
    File file;
    uint8 version = 0;
    bool loaded = OpenForLoadAndReadHeader(file, version, kVersion);
    if (loaded)
    {
        // A copy: the sounds loaded below push and pop prefixes of their own.
        const String prefix(Kernel::GetInstance()->GetResourcePathPrefix());
        loaded = version <= kVersion && oSounds.Load(file, version, prefix, "Sound bank");
        file.Close();
    }
    SetModifying(false);
    // Reached after a failed load too: the bank was cleared before the file was opened, so its
    // content has changed either way.
    SetModified(true, true);
    return loaded;
}

bool SoundBank::Reload() { return Load() && OnLoaded() != 0; }

bool SoundBank::Save(const String& path)
{
    return ResourceSupport::Save(*this, kVersion, path, [this](File& file) { oSounds.Write(file); });
}
}
