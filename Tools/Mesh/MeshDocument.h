#pragma once

#include "EngineCore/LowLevel/Core/ResourceFactory.h"

#include <string>

namespace Quorin::EngineCore
{
class GFXMesh;
class GFXSkeleton;
}

namespace Quorin::Tools
{
// A mesh being built, and the skeleton it names, in a factory of their own; saved to chosen paths.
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

    // The mesh to `meshPath` and, when there is one, the skeleton to `skeletonPath`.
    bool Save(const std::string& meshPath, const std::string& skeletonPath);

private:
    EngineCore::ResourceFactory oFactory;
    EngineCore::GFXMesh* pMesh = nullptr;
    EngineCore::GFXSkeleton* pSkeleton = nullptr;
};
}
