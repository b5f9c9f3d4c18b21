#pragma once

#include "EngineCore/LowLevel/Foundation/ProgressData.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

namespace Quorin::EngineCore
{
class GFXMesh;
class GFXMeshSubset;

// Builds primitive meshes in memory: the renderer's inward box of six faces and its outward unit box.
class GFXMeshGenerator : public ProgressData
{
public:
    [[nodiscard]] static GFXMeshGenerator& GetInstance();

    // Six subsets of one face each, their normals pointing into the box.
    bool CreateBoxFaces(GFXMesh* mesh, const Vector3& size);
    // One subset of six faces around `center`, normals pointing out.
    bool CreateBox(GFXMeshSubset* subset, const Vector3& size, const Vector3& center);

    // Corner signs and texture coordinates of a face's six vertices.
    struct FaceVertex
    {
        int8 aSign[3];
        uint8 aUV[2];
    };
    using Face = FaceVertex[6];

private:
    static bool FillSubset(GFXMeshSubset* subset, const Face* faces, uint32 faceCount, const Vector3& size, const Vector3& center);
};
}
