#pragma once

#include "EngineCore/LowLevel/Foundation/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "Tools/Common/DocumentResourceFactory.h"

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
class GFXMesh;
class GFXSkeleton;
}

namespace Quorin::Tools
{
// A mesh being built, the skeleton it names and an instance of it that gives its subsets their
// materials, in a factory of their own; saved to chosen paths.
class MeshDocument
{
public:
    MeshDocument();
    ~MeshDocument();
    MeshDocument(const MeshDocument&) = delete;
    MeshDocument& operator=(const MeshDocument&) = delete;

    EngineCore::GFXMesh& GetMesh() { return *pMesh; }
    // The skeleton the mesh names, made on first use under `name` (its resource name, relative to the
    // mesh's folder).
    EngineCore::GFXSkeleton& UseSkeleton(const std::string& name);
    EngineCore::GFXSkeleton* GetSkeleton() const { return pSkeleton; }
    // A joint of the skeleton, under `parent` (empty for a root; the parent may come later). False,
    // with `error`, without a skeleton, for an empty or repeated name or past the joints a skeleton holds.
    bool AddJoint(const std::string& name, const std::string& parent, const EngineCore::Vector3& offset, std::string& error);

    // The name the game knows the mesh by (relative to its meshes folder), which instances name.
    void SetMeshName(const std::string& name);
    // The material subset `subset` is drawn with, by its resource name; false for an empty name.
    bool SetSubsetMaterial(uint32 subset, const std::string& name);

    // Weights for the subsets that have none, each vertex to its `nearest` (1 to 4; 0 for none) joints
    // of the skeleton, then every weighted subset in the layout `format` (0 keeps each subset's own).
    // False, with `error`, when the skeleton is missing or a step fails.
    bool Skin(uint32 nearest, uint8 format, std::string& error);
    // The mesh to `meshPath` and, when there is one, the skeleton to `skeletonPath` (empty: the game's
    // skeleton folder beside the meshes folder `meshPath` lies in). Refused, with a warning, when a
    // joint's parent is not in the skeleton or the parents loop.
    bool Save(const std::string& meshPath, const std::string& skeletonPath);
    // The instance block an object's shape holds: the mesh's name and each subset's material.
    bool SaveInstance(const std::string& path);

private:
    // Where the skeleton goes when no path is given; empty when the mesh is in no "Meshes" folder.
    std::string GetDefaultSkeletonPath(const std::string& meshPath) const;

    DocumentResourceFactory oFactory;
    EngineCore::GFXMesh* pMesh = nullptr;
    EngineCore::GFXSkeleton* pSkeleton = nullptr;
    EngineCore::GFXMeshInstance oInstance;
    // Each joint's name and its parent's, to name a parent that never came.
    std::vector<std::pair<std::string, std::string>> aJointParents;
};
}
