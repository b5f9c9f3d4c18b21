#pragma once

#include <string>

namespace Quorin::Tools
{
class MeshDocument;

// The option that chooses what the vertices of the subset added last hold, so that a mesh can leave
// out normals, coordinates or colours.
class ComponentsOption
{
public:
    static bool Handles(const std::string& option) { return option == "--components"; }
    // False, with the reason recorded, when a word is unknown, no layout holds the components or the
    // subset cannot take them.
    static bool Apply(MeshDocument& document, const std::string& value);
    static const char* Usage();
};
}
