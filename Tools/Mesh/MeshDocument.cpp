#include "Tools/Mesh/MeshDocument.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "Tools/Mesh/MeshSkinning.h"

namespace Quorin::Tools
{
using namespace EngineCore;

MeshDocument::MeshDocument()
{
    oFactory.SetCreateFunction(GFXMesh::kResourceType, &GFXMesh::Create);
    oFactory.SetCreateFunction(GFXSkeleton::kResourceType, &GFXSkeleton::Create);
    oFactory.SetCreateFunction(GFXMaterial::kResourceType, &GFXMaterial::Create);
    pMesh = static_cast<GFXMesh*>(oFactory.CreateResource(GFXMesh::kResourceType, "mesh", String(), false));
    oInstance.SetMesh(pMesh);
}

MeshDocument::~MeshDocument()
{
    oInstance.SetMesh(nullptr);
    for (uint32 i = 0; i < oInstance.GetSubsetMaterialCount(); ++i)
        oInstance.SetSubsetMaterial(i, nullptr);
    pMesh->Release();
    if (pSkeleton)
        pSkeleton->Release();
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

bool MeshDocument::Skin(uint32 nearest, uint8 format, std::string& error)
{
    if (nearest)
    {
        if (!pSkeleton)
            return error = "binding by position needs a skeleton", false;
        // Joints are placed where the rest pose puts them.
        if (!pSkeleton->ComputeBindPose())
            return error = "the skeleton's parents loop", false;
        if (!MeshSkinning::BindNearest(*pMesh, *pSkeleton, nearest, error))
            return false;
    }
    return !format || MeshSkinning::ConvertWeightedFormat(*pMesh, format, error);
}

bool MeshDocument::Save(const std::string& meshPath, const std::string& skeletonPath)
{
    std::string error;
    if (!MeshSkinning::CheckJoints(*pMesh, pSkeleton, error))
    {
        Log::WarningF(LogCategory::kLoadSave, "Cannot write mesh file '%s': %s", meshPath.c_str(), error.c_str());
        return false;
    }
    if (pSkeleton)
    {
        // A looping tree would be written into a file the engine refuses.
        if (!pSkeleton->ComputeBindPose())
            return false;
        if (skeletonPath.empty() || !pSkeleton->Save(skeletonPath.c_str()))
        {
            Log::WarningF(LogCategory::kLoadSave, "Cannot write skeleton file '%s'", skeletonPath.c_str());
            return false;
        }
        // Bound again now that every joint is in.
        pMesh->SetSkeleton(nullptr);
        pMesh->SetSkeleton(pSkeleton);
    }
    if (pMesh->Save(meshPath.c_str()))
        return true;
    Log::WarningF(LogCategory::kLoadSave, "Cannot write mesh file '%s'", meshPath.c_str());
    return false;
}

void MeshDocument::SetMeshName(const std::string& name) { pMesh->SetName(name.c_str()); }

bool MeshDocument::SetSubsetMaterial(uint32 subset, const std::string& name)
{
    if (name.empty() || subset >= GFXMeshInstance::kMaxSubsets)
        return false;
    // Named only: the instance writes the name, the material's file is another tool's.
    Resource* material = oFactory.CreateResource(GFXMaterial::kResourceType, name.c_str(), String(), false);
    if (!material)
        return false;
    oInstance.SetSubsetMaterial(subset, static_cast<GFXMaterial*>(material));
    material->Release();
    return oInstance.GetSubsetMaterial(subset) == material;
}

bool MeshDocument::SaveInstance(const std::string& path)
{
    if (oInstance.GetSubsetMaterialCount() > pMesh->GetSubsetCount())
    {
        Log::WarningF(LogCategory::kLoadSave, "A material names subset %u, which the mesh does not have", oInstance.GetSubsetMaterialCount() - 1);
        return false;
    }
    File file;
    if (file.OpenForSave(path.c_str(), true) && oInstance.Save(file) && file.Close())
        return true;
    Log::WarningF(LogCategory::kLoadSave, "Cannot write mesh instance file '%s'", path.c_str());
    return false;
}
}
