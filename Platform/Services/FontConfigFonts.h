#pragma once

namespace Quorin::EngineCore
{
class String;
}

namespace Quorin::Platform
{
// System fonts by family name through fontconfig: the machine's own font configuration says where
// each family lives, wherever its packages put it.
class FontConfigFonts
{
public:
    // The file of the family's regular face. Only a font of that very family counts (compared without
    // case): fontconfig's nearest substitute for an unknown name does not, so the caller moves on to
    // its next name. False when there is none or it is no regular file.
    [[nodiscard]] static bool FindFamily(const EngineCore::String& family, EngineCore::String& path);
    // Lets fontconfig's configuration go; the next search loads it again.
    static void Shutdown();
};
}
