#include "Tools/Mesh/MeshDocument.h"

#include "EngineCore/LowLevel/Core/CoreServices.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"

namespace Quorin::Tools
{
using namespace EngineCore;

MeshDocument::MeshDocument()
{
    CoreServices::SetResourceFactory(&oFactory);
    oFactory.SetCreateFunction(GFXMesh::kResourceType, &GFXMesh::Create);
    oFactory.SetCreateFunction(GFXSkeleton::kResourceType, &GFXSkeleton::Create);
    pMesh = static_cast<GFXMesh*>(oFactory.CreateResource(GFXMesh::kResourceType, "mesh", String(), false));
}

MeshDocument::~MeshDocument()
{
    pMesh->Release();
    if (pSkeleton)
        pSkeleton->Release();
    CoreServices::SetResourceFactory(nullptr);
}

GFXSkeleton& MeshDocument::UseSkeleton(const std::string& name)
{
    if (!pSkeleton)
    {
        pSkeleton = static_cast<GFXSkeleton*>(oFactory.CreateResource(GFXSkeleton::kResourceType, name.c_str(), String(), false));
        pMesh->SetSkeleton(pSkeleton);
    }
    return *pSkeleton;
}

bool MeshDocument::Save(const std::string& meshPath, const std::string& skeletonPath)
{
    if (pSkeleton)
    {
        pSkeleton->ComputeBindPose();
        if (skeletonPath.empty() || !pSkeleton->Save(skeletonPath.c_str()))
        {
            Log::WarningF(3, "Cannot write skeleton file '%s'", skeletonPath.c_str());
            return false;
        }
        // Bound again now that every joint is in.
        pMesh->SetSkeleton(nullptr);
        pMesh->SetSkeleton(pSkeleton);
    }
    if (pMesh->Save(meshPath.c_str()))
        return true;
    Log::WarningF(3, "Cannot write mesh file '%s'", meshPath.c_str());
    return false;
}
}
