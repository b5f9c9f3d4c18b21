/*
 * Finds objects hidden behind others by drawing their world boxes as occlusion queries and
 * counting how often no sample passes. IssueQueries turns the candidates of an OcclusionData into
 * boxes and DrawBoxes submits them; ReadQueryResults later updates the count of each object, and
 * IsOccluded compares that count with the threshold. Results may take several frames, and while
 * any are outstanding bPending holds back the next issue. All progress lives in the OcclusionData,
 * while the box mesh, material and scratch arrays are shared by every issue.
 */
#include "EngineCore/HighLevel/Rendering/RendererOcclusionManager.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kBoxSecondColor = 0x000000FF;

// Gives null when there is no kernel or factory. The caller casts the result to the class matching
// the type it passed, and releases it when done.
Resource* CreateTemporary(uint32 type)
{
    ResourceFactory* factory = Kernel::GetInstance() ? Kernel::GetInstance()->GetResourceFactory() : nullptr;
    return factory ? factory->CreateTemporaryResource(type) : nullptr;
}

// The matrix that carries the unit box centred on the origin onto the world box.
Matrix44 BoxPlacement(const Box& box)
{
    Matrix44 matrix;
    // A box from x = 2 to x = 6 gets scale 4 and offset 4, so the unit box's corner at 0.5 lands
    // on 0.5 * 4 + 4 = 6. The absolute value keeps the scale positive if minimum and maximum are
    // swapped.
    matrix.m[0] = std::fabs(box.oMax.x - box.oMin.x);
    matrix.m[5] = std::fabs(box.oMax.y - box.oMin.y);
    matrix.m[10] = std::fabs(box.oMax.z - box.oMin.z);
    matrix.m[12] = (box.oMin.x + box.oMax.x) * 0.5f;
    matrix.m[13] = (box.oMin.y + box.oMax.y) * 0.5f;
    matrix.m[14] = (box.oMin.z + box.oMax.z) * 0.5f;
    return matrix;
}
}

RendererOcclusionManager::RendererOcclusionManager()
{
    if ((pBoxMesh = static_cast<GFXMesh*>(CreateTemporary(GFXMesh::kResourceType))))
    {
        GFXMeshSubset* subset = pBoxMesh->AddSubset();
        if (!subset || !GFXMeshGenerator::GetInstance().CreateBox(subset, Vector3(1.0f, 1.0f, 1.0f), Vector3(0.0f, 0.0f, 0.0f)))
        {
            pBoxMesh->Release();
            // Null marks the mesh as unusable, and IssueQueries then draws nothing.
            pBoxMesh = nullptr;
        }
    }
    if ((pBoxMaterial = static_cast<GFXMaterial*>(CreateTemporary(GFXMaterial::kResourceType))))
    {
        // Unlit: an unlit draw shows the emissive colour.
        pBoxMaterial->SetEmissive(kBoxColor);
        pBoxMaterial->SetAmbient(kBoxSecondColor);
        pBoxMaterial->SetFlags(GFXMaterial::kFlagDynamicLighting, false);
        // Unless the volumes are displayed, boxes leave the depth buffer alone, so one box cannot
        // hide another or anything drawn later.
        pBoxMaterial->SetFlags(GFXMaterial::kFlagDepthWrite, bDisplayVolumes);
        // The camera may stand inside a box it does not query, never inside one it does, but a
        // box's back faces still count where its front faces are cut by the near plane.
        pBoxMaterial->SetFlags(GFXMaterial::kFlagTwoSided, true);
    }
}

RendererOcclusionManager::~RendererOcclusionManager()
{
    // The static registration made by SetRenderer must not outlive this object.
    if (pRenderer)
        ObjectCameraAttributes::SetDevice(nullptr);
    if (pBoxMesh)
        pBoxMesh->Release();
    if (pBoxMaterial)
        pBoxMaterial->Release();
}

void RendererOcclusionManager::SetRenderer(Renderer* renderer)
{
    pRenderer = renderer;
    ObjectCameraAttributes::SetDevice(renderer ? this : nullptr);
}

void RendererOcclusionManager::SetDisplayEnabled(bool enabled)
{
    if (enabled == bDisplayVolumes)
        return;
    bDisplayVolumes = enabled;
    if (pBoxMaterial)
        pBoxMaterial->SetFlags(GFXMaterial::kFlagDepthWrite, enabled);
}

bool RendererOcclusionManager::IsSupported() const
{
    const GFXDevice* device = pRenderer ? pRenderer->GetDevice() : nullptr;
    return device && device->GetCaps().bOcclusionQueries;
}

void RendererOcclusionManager::DestroyOcclusionQuery(uint32 id)
{
    if (GFXDevice* device = pRenderer ? pRenderer->GetDevice() : nullptr)
        device->DestroyOcclusionQuery(id);
}

bool RendererOcclusionManager::IsOccluded(const OcclusionData& data, const Object* object) const
{
    const uint32* count = bEnabled ? data.oHiddenObjects.Get(object) : nullptr;
    // The count is of zero-sample results in a row. With a threshold of 2, an object is reported
    // from its third such result on, because 3 > 2; an object without an entry is visible.
    return count && *count > iHiddenThreshold;
}

void RendererOcclusionManager::IssueQueries(OcclusionData& data)
{
    if (IsSupported() && pBoxMesh && pBoxMaterial)
    {
        // The issued list is still being read from iResumeIndex on, and refilling it now would
        // pair old results with other objects.
        if (data.bPending)
            return;
        // ReadQueryResults clears bRequested, so each round needs a new request. Without one the
        // counts are dropped and every object is visible again.
        if (!bEnabled || !data.bRequested || !data.aCandidates.GetCount())
            data.oHiddenObjects.RemoveAll(false);
        else
        {
            GFXDevice& device = *pRenderer->GetDevice();
            aQueryIds.RemoveAll(false);
            aBoxMatrices.RemoveAll(false);
            data.oIssuedQueries.RemoveAll(false);
            for (Object* object : data.aCandidates)
            {
                // The radius is tested against half the limit: with a limit of 10, a radius of 5
                // is queried and 5.1 is not. A candidate listed twice gets one query only.
                if (object->GetSphereRadius() > 0.5f * fMaxOccludedObjectSize || data.oIssuedQueries.Contains(object))
                    continue;
                const uint32 issued = data.oIssuedQueries.GetCount();
                // Pool ids are reused by position, so the third object issued takes the third id,
                // whichever object had it before. Zero means that a new query must be created.
                uint32 id = issued < data.aQueryPool.GetCount() ? data.aQueryPool[issued] : 0;
                if (!id)
                {
                    if (!(id = device.CreateOcclusionQuery()) || data.aQueryPool.Add(id) == kNotFound)
                    {
                        device.DestroyOcclusionQuery(id);
                        break;
                    }
                }
                // Only a query that is drawn may be read: a list that cannot grow ends the issue.
                if (aBoxMatrices.Add(BoxPlacement(object->GetWorldBox())) == kNotFound)
                    break;
                if (aQueryIds.Add(id) == kNotFound)
                {
                    // Matrices and ids are parallel arrays submitted with a single count, so a
                    // failed append takes back what was already added for this object.
                    aBoxMatrices.RemoveLast();
                    break;
                }
                if (!data.oIssuedQueries.Add(object, id))
                {
                    aBoxMatrices.RemoveLast();
                    aQueryIds.RemoveLast();
                    break;
                }
            }
            // Queries that were never drawn would never give a result.
            if (aBoxMatrices.GetCount() && !DrawBoxes())
                data.oIssuedQueries.RemoveAll(false);
            // Objects not queried this time are forgotten.
            for (uint32 i = data.oHiddenObjects.GetCount(); i-- > 0;)
                if (!data.oIssuedQueries.Contains(data.oHiddenObjects.GetKeyAt(i)))
                    data.oHiddenObjects.RemoveAt(i);
        }
    }
    data.aCandidates.RemoveAll(false);
}

// Relies on IssueQueries having checked the device, mesh and material and filled both arrays to
// equal length. A false result makes the caller discard the issued queries.
bool RendererOcclusionManager::DrawBoxes()
{
    GFXDevice& device = *pRenderer->GetDevice();
    const GFXMeshSubset* subset = pBoxMesh->GetSubset(0);
    GFXDevice::InputDatas& inputs = device.EditInputDatas();
    device.ReleaseInputResources();
    // Copied at each draw, so a change made by SetDisplayEnabled takes effect with the next issue.
    oDrawMaterial = GFXDrawMaterial::From(*pBoxMaterial, 0.0f);
    inputs.pMaterial = &oDrawMaterial;
    // The input data belongs to the device and persists between draws, so overrides, projectors
    // and fog from an earlier draw are switched off here.
    inputs.oOverrides = GFXMaterialOverrides();
    inputs.bProjectors = false;
    inputs.bFog = inputs.bHeightFog = false;
    device.SetVertexBuffer(0, subset->GetVertexBuffer());
    device.SetVertexBuffer(1, nullptr);
    device.SetVertexBuffer(2, nullptr);
    device.SetIndexBuffer(subset->GetIndexBuffer());
    device.SetPrimitiveKind(GFXDevice::kPrimitiveTriangles);
    const bool drawn = device.DrawOcclusionQuery(aBoxMatrices.GetCount(), aBoxMatrices.GetData(), aQueryIds.GetData());
    device.ReleaseInputResources();
    // The device must not go on pointing at this manager's own material copy after the draw.
    inputs.pMaterial = nullptr;
    return drawn;
}

void RendererOcclusionManager::ReadQueryResults(OcclusionData& data)
{
    GFXDevice* device = pRenderer ? pRenderer->GetDevice() : nullptr;
    if (IsSupported() && data.oIssuedQueries.GetCount())
    {
        // Flushed, not finished: the results that are not in wait for a later frame.
        device->Flush(false);
        // Resumes at the first result that was missing, so earlier ones are not counted twice. If
        // the third of five is not in, index 2 is stored and the next call starts there.
        for (uint32 i = data.iResumeIndex; i < data.oIssuedQueries.GetCount(); ++i)
        {
            uint32 samples = 0;
            if (!device->GetOcclusionQueryResult(data.oIssuedQueries.GetAt(i), samples))
            {
                data.iResumeIndex = i;
                data.bPending = 1;
                return;
            }
            const void* object = data.oIssuedQueries.GetKeyAt(i);
            // A single visible sample removes the entry, so the count starts again from 1 at the
            // next empty result.
            if (samples)
                data.oHiddenObjects.Remove(object);
            else if (uint32* count = data.oHiddenObjects.Get(object))
                ++*count;
            else
                data.oHiddenObjects.Add(object, 1);
        }
    }
    // Reached once every result is in, and also when nothing was issued or queries are
    // unsupported; it opens the way for the next issue.
    data.oIssuedQueries.RemoveAll(false);
    data.bRequested = 0;
    data.iResumeIndex = 0;
    data.bPending = 0;
}
}
