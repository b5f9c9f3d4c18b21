#include "EngineCore/LowLevel/Graphics/GFXTextureCube.h"

#include "EngineCore/LowLevel/Graphics/GFXResourceFile.h"

namespace Quorin::EngineCore
{
bool GFXTextureCube::Allocate(Resource*& resource)
{
    return GFXResourceFile::Create<GFXTextureCube>(resource, "Not enough memory to allocate texture cube.");
}

void GFXTextureCube::Release()
{
    if (DropReference())
        delete this;
}

bool GFXTextureCube::Load()
{
    File file;
    uint8 version = 0;
    return GFXResourceFile::OpenForLoad(*this, file, version, kVersion);
}

bool GFXTextureCube::Reload() { return GFXResourceFile::Reload(*this); }

bool GFXTextureCube::Save(const String& path)
{
    return GFXResourceFile::Save(*this, kVersion, path, [](File&) {});
}
}
