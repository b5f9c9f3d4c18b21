/*
 * Skins the current mesh on the CPU when it carries bone weights and indices and the inputs hold
 * skin matrices. Each vertex is blended from up to four bones and written, with the components
 * both formats share, into a range of the dynamic skinning buffer. The mesh pass records the
 * outcome: bSkinnedOnCPU is cleared at the start and set only once the range is written and
 * unlocked, so every false return leaves it off.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDynamicVertexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramDescriptors.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXVertexFormat.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cmath>
#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kMinSkinningVertices = 4096;
constexpr uint32 kSlots = 4;
}

bool GFXDevice::SkinVerticesOnCPU()
{
    InputDatas& inputs = *pInputDatas;
    GFXMeshPass& pass = inputs.oPass;
    pass.bSkinnedOnCPU = false;
    const GFXVertexBuffer* main = inputs.pVertexBuffer;
    const uint32 matrices = inputs.aSkinMatrices.GetCount();
    if (!main || matrices == 0 || !main->HasComponent(GFXVertexBuffer::kWeights) || !main->HasComponent(GFXVertexBuffer::kIndices))
        return false;
    const uint32 count = main->GetVertexCount();
    // At least 4096 vertices are asked for, so that several small meshes fit one after another; a
    // larger mesh asks for its own count.
    GFXDynamicVertexBuffer* skin = CheckCreateDynamicBuffer(kDynamicBufferSkinning, count > kMinSkinningVertices ? count : kMinSkinningVertices);
    if (!skin || count == 0)
        return false;
    // Consecutive skinned meshes of a frame follow each other in the ring; a full ring starts again.
    uint8* out = skin->LockNextRange(count);
    if (!out)
        return false;
    const GFXVertexFormat& format = skin->GetFormat();
    // Normals cost a second transform per bone, so they are skinned only if directional or point
    // lights are present or the vertex program wants them in eye space.
    const bool normals = main->HasComponent(GFXVertexBuffer::kNormal) && format.iNormal >= 0 &&
                         (inputs.aLights[InputDatas::kPassDirectionalLights].GetCount() + inputs.aLights[InputDatas::kPassPointLights].GetCount() != 0 ||
                          GetVertexProgramDescriptor().bEyeNormal);
    const bool colors = main->HasComponent(GFXVertexBuffer::kColor) && format.iColor >= 0;
    const bool texCoords = main->HasComponent(GFXVertexBuffer::kTexCoord0) && format.iTexCoord0 >= 0;
    for (uint32 vertex = 0; vertex < count; ++vertex, out += format.iStride)
    {
        const float* position = main->GetComponent<float>(vertex, GFXVertexBuffer::kPosition);
        const float* normal = normals ? main->GetComponent<float>(vertex, GFXVertexBuffer::kNormal) : nullptr;
        const uint8* weights = main->GetComponent<uint8>(vertex, GFXVertexBuffer::kWeights);
        const uint8* bones = main->GetComponent<uint8>(vertex, GFXVertexBuffer::kIndices);
        float p[3] = {}, n[3] = {};
        // The first zero weight ends the blend, so weights must be packed to the front: 128, 127,
        // 0, 0 uses two bones with 0.502 and 0.498. The sum is not renormalised.
        for (uint32 slot = 0; slot < kSlots && weights[slot] != 0; ++slot)
        {
            // Bone numbers come from content: one past the skeleton adds nothing.
            if (bones[slot] >= matrices || !inputs.aSkinMatrices[bones[slot]])
                continue;
            const float* m = inputs.aSkinMatrices[bones[slot]]->m;
            const float w = float(weights[slot]) / 255.0f;
            for (uint32 c = 0; c < 3; ++c)
            {
                // Elements 12 to 14 hold the translation; the normal below leaves them out, being
                // a direction.
                p[c] += w * (position[0] * m[c] + position[1] * m[4 + c] + position[2] * m[8 + c] + m[12 + c]);
                if (normal)
                    n[c] += w * (normal[0] * m[c] + normal[1] * m[4 + c] + normal[2] * m[8 + c]);
            }
        }
        std::memcpy(out + format.iPosition, p, sizeof p);
        if (normal)
        {
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            // A normal that blends to zero stays zero instead of being divided by zero.
            if (length > 0.0f)
                for (float& c : n)
                    c /= length;
            std::memcpy(out + format.iNormal, n, sizeof n);
        }
        if (texCoords)
            std::memcpy(out + format.iTexCoord0, main->GetComponent<float>(vertex, GFXVertexBuffer::kTexCoord0), 8);
        if (colors)
            std::memcpy(out + format.iColor, main->GetComponent<uint8>(vertex, GFXVertexBuffer::kColor), 4);
    }
    skin->Unlock(*this);
    pass.bSkinnedOnCPU = true;
    pass.bSkinnedNormals = normals;
    return true;
}
}
