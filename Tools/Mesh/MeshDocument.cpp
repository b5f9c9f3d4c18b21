/*
 * Builds a mesh, an optional skeleton and an instance that assigns subset materials, and writes
 * them to files. The caller fills the mesh through GetMesh, calls UseSkeleton before AddJoint, and
 * calls Skin once the joints and vertices are in. Save validates everything first, then writes the
 * skeleton and last the mesh, so a skeleton that cannot be written leaves the mesh file untouched.
 * The instance is tied to the mesh from construction and is written separately by SaveInstance.
 */
#include "Tools/Mesh/MeshDocument.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "Tools/Mesh/MeshSkinning.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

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
    // The instance lets go of the mesh and its materials before the document releases its own
    // references; the instance itself is destroyed only after this body.
    oInstance.SetMesh(nullptr);
    for (uint32 i = 0; i < oInstance.GetSubsetMaterialCount(); ++i)
        oInstance.SetSubsetMaterial(i, nullptr);
    pMesh->Release();
    if (pSkeleton)
        pSkeleton->Release();
}

GFXSkeleton& MeshDocument::UseSkeleton(const std::string& name)
{
    // Only the first call's name counts; later calls return the same skeleton whatever name they
    // pass.
    if (!pSkeleton)
    {
        // Bound to the mesh once, when saved, so that its joints are all in.
        pSkeleton = static_cast<GFXSkeleton*>(oFactory.CreateResource(GFXSkeleton::kResourceType, name.c_str(), String(), false));
    }
    return *pSkeleton;
}

bool MeshDocument::AddJoint(const std::string& name, const std::string& parent, const Vector3& offset, std::string& error)
{
    if (!pSkeleton)
        return error = "no skeleton yet: give --skeleton first", false;
    if (name.empty())
        return error = "a joint needs a name", false;
    if (name == parent)
        return error = "joint '" + name + "' cannot be its own parent", false;
    // GetJointIndex answers 255 when no joint has the key, so any other index means a duplicate.
    if (pSkeleton->GetJointIndex(MeshSkinning::GetJointKey(name)) != 255)
        return error = "the skeleton has a joint '" + name + "' already", false;
    if (!pSkeleton->AddJoint(name.c_str(), parent.c_str(), offset, Quaternion(), Quaternion()))
        return error = "a skeleton holds at most " + std::to_string(GFXSkeleton::kMaxJoints) + " joints", false;
    // Recorded only after the skeleton took the joint. Save later looks each parent up, since a
    // parent may be added after its child.
    aJointParents.emplace_back(name, parent);
    return true;
}

// Needs a skeleton, whose name becomes the file name. For a skeleton "crate",
// "Data/Meshes/Props/crate.msh" gives "Data/Skeletons/crate.ske": the part before "Meshes/" is
// kept and any subfolder below it is dropped.
std::string MeshDocument::GetDefaultSkeletonPath(const std::string& meshPath) const
{
    // The game's resources keep meshes and skeletons in sibling folders.
    const std::string folder = "Meshes/";
    size_t at = meshPath.rfind("/" + folder);
    // The last "/Meshes/" wins, and the added 1 keeps its leading slash in the prefix. A path may
    // also start with "Meshes/", giving position 0. A folder such as "OldMeshes" does not match.
    at = at != std::string::npos ? at + 1 : meshPath.compare(0, folder.size(), folder) == 0 ? 0 : std::string::npos;
    if (at == std::string::npos)
        return std::string();
    return meshPath.substr(0, at) + "Skeletons/" + pSkeleton->GetName().GetBuffer() + ".ske";
}

// With both arguments 0 this succeeds and changes nothing.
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
    // Runs after the binding, so that the weights just made are converted too.
    return !format || MeshSkinning::ConvertWeightedFormat(*pMesh, format, error);
}

// A mesh failure at the end can leave a newly written skeleton file behind, as the skeleton goes
// first.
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
        // The engine takes a joint whose parent is missing for a root.
        for (const auto& [joint, parent] : aJointParents)
            if (!parent.empty() && pSkeleton->GetJointIndex(MeshSkinning::GetJointKey(parent)) == 255)
            {
                Log::WarningF(LogCategory::kLoadSave, "Cannot write skeleton '%s': joint '%s' names parent '%s', which is no joint of it",
                              pSkeleton->GetName().GetBuffer(), joint.c_str(), parent.c_str());
                return false;
            }
        // A looping tree would be written into a file the engine refuses.
        if (!pSkeleton->ComputeBindPose())
            return false;
        const std::string path = skeletonPath.empty() ? GetDefaultSkeletonPath(meshPath) : skeletonPath;
        if (path.empty())
        {
            Log::WarningF(LogCategory::kLoadSave, "Cannot place skeleton '%s': the mesh is in no 'Meshes' folder; name its file with --skeleton-file",
                          pSkeleton->GetName().GetBuffer());
            return false;
        }
        std::error_code ignored;
        // Folders are made only for the default place; a path the caller chose must already have
        // its folder. The error is ignored because the save below then fails and reports it.
        if (skeletonPath.empty())
            std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
        if (!pSkeleton->Save(path.c_str()))
        {
            Log::WarningF(LogCategory::kLoadSave, "Cannot write skeleton file '%s': %s", path.c_str(), std::strerror(errno));
            return false;
        }
        // Must come before the mesh is saved, because the mesh file names its skeleton.
        pMesh->SetSkeleton(pSkeleton);
    }
    if (pMesh->Save(meshPath.c_str()))
        return true;
    Log::WarningF(LogCategory::kLoadSave, "Cannot write mesh file '%s': %s", meshPath.c_str(), std::strerror(errno));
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
    // The document's reference is already dropped, so this checks that the instance really holds
    // the material.
    return oInstance.GetSubsetMaterial(subset) == material;
}

bool MeshDocument::SaveInstance(const std::string& path)
{
    // The count is one past the highest subset given a material. With a mesh of 2 subsets, a
    // material on subset 2 makes the count 3 and is refused.
    if (oInstance.GetSubsetMaterialCount() > pMesh->GetSubsetCount())
    {
        Log::WarningF(LogCategory::kLoadSave, "A material names subset %u, which the mesh does not have", oInstance.GetSubsetMaterialCount() - 1);
        return false;
    }
    File file;
    // Close is part of the condition, so a failure while finishing the file is reported like a
    // failed write.
    if (file.OpenForSave(path.c_str(), true) && oInstance.Save(file) && file.Close())
        return true;
    Log::WarningF(LogCategory::kLoadSave, "Cannot write mesh instance file '%s': %s", path.c_str(), std::strerror(errno));
    return false;
}
}
