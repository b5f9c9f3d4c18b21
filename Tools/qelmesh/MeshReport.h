#pragma once

#include <string>

namespace Quorin::EngineCore
{
class GFXMesh;
}

namespace Quorin::Tools
{
// What a written mesh holds, a line a subset: its vertices, their layout and components, its indices
// and primitive kind, its levels of detail. What the tool made of an input (an OBJ's corners welded or
// split, colours widening the layout) shows here without a script.
class MeshReport
{
public:
    static std::string Describe(const EngineCore::GFXMesh& mesh);
};
}
