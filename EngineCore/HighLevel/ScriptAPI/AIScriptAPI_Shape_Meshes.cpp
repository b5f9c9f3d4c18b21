/*
 * Script functions that read and change the mesh on an object's shape: vertex colours, counts and
 * names, runtime meshes and additional material colours. Colour work has a fixed order: create a
 * subset's colour buffer, lock it, read or write vertices, then unlock it. The lock is held by the
 * buffer between separate script calls, so the functions that touch single vertices or runs of
 * them find their memory through it and do nothing without it. The two functions that put a mesh
 * on an object share one helper, which also makes a shape where there is none.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Shape_Functions.h"

#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cstring>

namespace Quorin::EngineCore::ShapePackage
{
namespace
{
// The colour buffer of a subset: none unless the instance has colour buffers and one at that index.
GFXVertexBuffer* ColorBuffer(const Instance& instance, uint32 subset)
{
    return (instance->GetState() & GFXMeshInstance::kStateVertexColors) ? instance->GetSubsetVertexColorBuffer(subset) : nullptr;
}

// The colour bytes of a vertex in the current lock; none when the buffer is not locked or the vertex
// lies past its end.
uint8* LockedColor(const GFXVertexBuffer* buffer, uint32 vertex)
{
    if (!buffer || !buffer->GetLockedPointer() || vertex >= buffer->GetVertexCount())
        return nullptr;
    return buffer->GetLockedComponent<uint8>(vertex, GFXVertexBuffer::kColor);
}

// A word red << 24 | green << 16 | blue << 8 | alpha, as memory holds it: red first.
void StoreColor(uint8* bytes, uint32 color)
{
    // Shifting rather than copying the word keeps the order the same on any processor: 0x11223344
    // is stored as the bytes 11, 22, 33, 44.
    bytes[0] = uint8(color >> 24);
    bytes[1] = uint8(color >> 16);
    bytes[2] = uint8(color >> 8);
    bytes[3] = uint8(color);
}

// Components are whole numbers from 0 to 255, the range GetMeshSubsetVertexColor hands back, not
// fractions of one. Nothing is clamped here, so keeping the range is up to the caller.
uint32 ColorComponent(float value) { return uint32(ScriptValues::ToInt32(value)); }

GFXSkinningData* Skinning(const Instance& instance)
{
    return (instance->GetState() & GFXMeshInstance::kStateSkinningData) ? instance->GetSkinningData() : nullptr;
}

// Puts `mesh` on the object's shape, giving the object one when it has none: into the instance when
// there is one, else in a new instance.
bool PutMesh(Object& object, GFXMesh* mesh)
{
    if (!object.GetShapeAttributes())
        object.CreateAttributes(Object::kTypeShape, true);
    // Read again after the creation, so that a shape just made is seen; if there still is none,
    // the call fails.
    ObjectShapeAttributes* shape = object.GetShapeAttributes();
    if (!shape)
        return false;
    if (GFXMeshInstance* instance = shape->GetMeshInstance())
    {
        instance->SetMesh(mesh);
        // The bounding volumes were worked out for the mesh that has just been replaced, so they
        // have to be invalidated with it.
        object.InvalidateBoundingVolumesInternal(true, false);
        return true;
    }
    return shape->SetMesh(mesh);
}
}

// Counts the vertices of the colour buffer, not those of the mesh, so 0 also tells a script that
// the subset has no colour buffer.
uint32 GetMeshSubsetVertexColorCount(Instance instance, uint32 subset)
{
    const GFXVertexBuffer* buffer = ColorBuffer(instance, subset);
    return buffer ? buffer->GetVertexCount() : 0;
}

// The new buffer is sized by the subset's vertex buffer, which gives one colour for each vertex.
// Without a mesh, a subset at that index or a vertex buffer there is nothing to size it by, and
// the result is false.
bool CreateMeshSubsetVertexColorBuffer(Instance instance, uint32 subset)
{
    const GFXMesh* mesh = instance.GetMesh();
    const GFXVertexBuffer* vertices = mesh && subset < mesh->GetSubsetCount() ? mesh->GetSubset(subset)->GetVertexBuffer() : nullptr;
    GFXVertexBuffer* colors = nullptr;
    if (!vertices || !GFXVertexBuffer::Create(GFXMeshInstance::kColorFormat, GFXBufferData::kDynamicStatic, 0, vertices->GetVertexCount(), colors,
                                              GFXBufferData::GetDefaultHost()))
        return false;
    instance->SetSubsetVertexColorBuffer(subset, colors);
    // Whether the instance took the buffer is found out by reading it back, and that has to happen
    // while this function still holds its own reference.
    const bool set = instance->GetSubsetVertexColorBuffer(subset) == colors;
    // Gives up the reference from Create on success and failure alike, so a buffer the instance
    // did not take is not leaked.
    colors->Release();
    return set;
}

void DestroyMeshSubsetVertexColorBuffer(Instance instance, uint32 subset)
{
    // The script's index is checked before the instance sees it; setting null then takes the
    // subset's buffer away.
    if (subset < instance.GetSubsetCount())
        instance->SetSubsetVertexColorBuffer(subset, nullptr);
}

// Any mode is taken; the buffer keeps the lock a script already holds.
bool LockMeshSubsetVertexColorBuffer(Instance instance, uint32 subset, uint32 mode)
{
    GFXVertexBuffer* buffer = ColorBuffer(instance, subset);
    return buffer && buffer->Lock(uint8(mode), 0, 0, 0);
}

// What the instance merged from the old colours is stale once new ones reach the device.
void UnlockMeshSubsetVertexColorBuffer(Instance instance, uint32 subset)
{
    GFXVertexBuffer* buffer = ColorBuffer(instance, subset);
    if (!buffer || !buffer->GetLockedPointer())
        return;
    // The mode belongs to the lock, so it is read before Unlock ends it. After a lock for reading
    // the colours are unchanged and nothing has to be merged again.
    const bool written = buffer->GetLockMode() != GFXBufferData::kLockRead;
    buffer->Unlock();
    if (written)
        instance->SubsetVerticesChanged(subset);
}

// Needs the buffer locked beforehand; without a lock, or for a vertex past the end, the call is
// silently dropped. Red 255, green 128, blue 0, alpha 255 make the word 0xFF8000FF.
void SetMeshSubsetVertexColor(Instance instance, uint32 subset, uint32 vertex, float red, float green, ScriptMisnamed<float> blue, float alpha)
{
    if (uint8* bytes = LockedColor(ColorBuffer(instance, subset), vertex))
        StoreColor(bytes, ColorComponent(red) << 24 | ColorComponent(green) << 16 | ColorComponent(blue.oValue) << 8 | ColorComponent(alpha));
}

std::tuple<Nil, Nil, Nil, Nil> GetMeshSubsetVertexColor(Instance instance, uint32 subset, uint32 vertex)
{
    // A vertex that cannot be read gives four empty values rather than zeros, so a script can tell
    // it from transparent black.
    const uint8* bytes = LockedColor(ColorBuffer(instance, subset), vertex);
    if (!bytes)
        return {};
    return {{float(bytes[0]), true}, {float(bytes[1]), true}, {float(bytes[2]), true}, {float(bytes[3]), true}};
}

void SetMeshSubsetVertexColorBufferDynamic(Instance instance, uint32 subset, bool dynamic)
{
    if (GFXVertexBuffer* buffer = ColorBuffer(instance, subset))
        buffer->SetDynamic(dynamic ? GFXBufferData::kDynamicDevice : GFXBufferData::kDynamicStatic);
}

bool IsMeshSubsetVertexColorBufferDynamic(Instance instance, uint32 subset)
{
    const GFXVertexBuffer* buffer = ColorBuffer(instance, subset);
    return buffer && buffer->GetDynamicKind() == GFXBufferData::kDynamicDevice;
}

bool ComputeMeshSubsetVertexColors(ObjectHandle object, uint32 subset)
{
    // The baking works on the scene's lightmap manager and names the object by its ID, so an
    // object without a scene cannot be baked.
    Scene* scene = Scene::Of(object->GetScene());
    if (!scene || !scene->GetLightmapManager().ComputeMeshSubsetVertexColors(object->GetID(), subset))
        return false;
    // The baking unlocked what it locked itself; under a script's write lock its unlock does this.
    const ObjectShapeAttributes* shape = object->GetShapeAttributes();
    if (GFXMeshInstance* instance = shape ? shape->GetMeshInstance() : nullptr)
        instance->SubsetVerticesChanged(subset);
    return true;
}

String GetMeshName(Instance instance) { return instance.GetMesh() ? instance.GetMesh()->GetName() : String(); }

uint32 GetMeshTriangleCount(Instance instance)
{
    uint32 triangles = 0;
    // The mesh is used in the loop without a test, which relies on the subset count being 0 for an
    // instance without a mesh.
    for (uint32 i = 0, count = instance.GetSubsetCount(); i < count; ++i)
    {
        const GFXMeshSubset* subset = instance.GetMesh()->GetSubset(i);
        // Both cases are counted as triangle lists, and indices win over vertices. A subset with
        // 36 indices gives 12 triangles and an unindexed one with 6 vertices gives 2, so the mesh
        // has 14.
        if (const GFXIndexBuffer* indices = subset->GetIndexBuffer())
            triangles += indices->GetIndexCount() / 3;
        else if (const GFXVertexBuffer* vertices = subset->GetVertexBuffer())
            triangles += vertices->GetVertexCount() / 3;
    }
    return triangles;
}

uint32 GetMeshVertexCount(Instance instance)
{
    // Sums the buffers subset by subset, so a vertex buffer used by two subsets would count twice.
    uint32 vertices = 0;
    for (uint32 i = 0, count = instance.GetSubsetCount(); i < count; ++i)
        if (const GFXVertexBuffer* buffer = instance.GetMesh()->GetSubset(i)->GetVertexBuffer())
            vertices += buffer->GetVertexCount();
    return vertices;
}

String GetSkeletonName(Instance instance)
{
    const GFXSkeleton* skeleton = instance.GetMesh() ? instance.GetMesh()->GetSkeleton() : nullptr;
    return skeleton ? skeleton->GetName() : String();
}

uint32 GetSkeletonJointCount(Instance instance)
{
    const GFXSkinningData* skinning = Skinning(instance);
    return skinning ? skinning->GetJointCount() : 0;
}

String GetSkeletonJointNameAt(Instance instance, int32 joint)
{
    const GFXSkinningData* skinning = Skinning(instance);
    const GFXSkeleton* skeleton = skinning ? skinning->GetSkeleton() : nullptr;
    // The sign is tested before the cast, since -1 would turn into a huge index. The limit is the
    // skeleton's joint count, because the name is read from the skeleton and not from the skinning
    // data.
    if (!skeleton || joint < 0 || uint32(joint) >= skeleton->GetJointCount())
        return String();
    return skeleton->GetJoints().GetAt(uint32(joint)).sName;
}

NewMesh CreateRuntimeMesh(ObjectHandle object, ScriptOptional<bool> cloneExisting)
{
    if (!object->GetShapeAttributes())
        object->CreateAttributes(Object::kTypeShape, true);
    const ObjectShapeAttributes* shape = object->GetShapeAttributes();
    ResourceFactory* factory = Resource::GetFactory();
    GFXMesh* mesh = shape && factory ? static_cast<GFXMesh*>(factory->CreateTemporaryResource(GFXMesh::kResourceType)) : nullptr;
    if (!mesh)
        return {};
    // The old mesh must be copied before PutMesh, which replaces it on the shape.
    const GFXMesh* existing = shape->GetMesh();
    if (cloneExisting.oValue && existing)
        mesh->Copy(existing);
    const bool set = PutMesh(*object.pTarget, mesh);
    mesh->Release();
    // The function's own reference is already released, so the returned pointer relies on the
    // shape holding the mesh. If the shape did not take it, null is returned instead.
    return {set ? mesh : nullptr};
}

NewMesh GetMesh(Instance instance) { return {instance.GetMesh()}; }

// No mesh, or a handle of nothing, takes the shape's mesh instance away.
bool SetMesh(ObjectHandle object, MeshArgument mesh)
{
    if (mesh.pTarget)
        return PutMesh(*object.pTarget, mesh.pTarget);
    ObjectShapeAttributes* shape = object->GetShapeAttributes();
    // An object without a shape is left as it is: none is created just to be cleared.
    if (!shape)
        return false;
    shape->ClearMesh();
    return true;
}

// (hObject, nSubset, nFirstVertex, nCount, nStride, memory): colours copied from the plug-in's memory
// into the locked colour buffer. A run past the buffer's end stops at its last vertex.
int SetMeshSubsetVertexColors(int count, const QelX::AIVariable* inputs, QelX::AIVariable*)
{
    const ScriptFaces::NativeSource source{count, inputs};
    bool valid = true;
    // A first argument that is no usable instance clears `valid`, which leaves the buffer null and
    // ends the call at the test below.
    const Instance instance = ScriptFaces::Argument<Instance>::Read(source, 0, valid);
    const QelX::AIVariable& memory = source.At(5);
    GFXVertexBuffer* buffer = valid ? ColorBuffer(instance, ScriptValues::ToUInt32(source.Number(1))) : nullptr;
    const uint32 first = ScriptValues::ToUInt32(source.Number(2));
    uint32 colors = ScriptValues::ToUInt32(source.Number(3));
    // Rounded down to a multiple of four: 7 becomes 4. A stride below 4 becomes 0, and the run
    // then repeats the first colour for each vertex.
    const uint32 stride = ScriptValues::ToUInt32(source.Number(4)) & ~3u;
    if (!buffer || !buffer->GetLockedPointer() || memory.iType != QelX::AIVariable::kTypeHandle || !memory.iHandle || first >= buffer->GetVertexCount())
        return 0;
    // Written as a subtraction because first + colors could overflow; it cannot wrap, as `first`
    // is known to be below the vertex count. With 100 vertices, a run of 20 from vertex 90 is cut
    // to 10.
    if (colors > buffer->GetVertexCount() - first)
        colors = buffer->GetVertexCount() - first;
    const uint8* from = reinterpret_cast<const uint8*>(uintptr_t(memory.iHandle));
    for (uint32 i = 0; i < colors; ++i, from += stride)
    {
        uint32 color;
        // The plug-in's address need not be aligned for a 32-bit read, so the word is copied out
        // byte by byte.
        std::memcpy(&color, from, sizeof(color));
        StoreColor(LockedColor(buffer, first + i), color);
    }
    return 0;
}

// Adds a colour to the one `read` takes from the subset's material and stores the sum through
// `set` on the instance. A subset without a material starts from black.
void SetSubsetAdditionalColor(MaterialColor read, ColorSetter set, Instance instance, uint32 subset, float red, float green, float blue)
{
    const GFXMaterial* material = instance->GetSubsetMaterial(subset);
    const uint32 base = material ? read(*material) : 0xFFu;
    const uint32 added = Conventions::PackColor(red, green, blue, 0.0f);
    uint32 color = 0xFF;
    // Starting at 8 leaves the lowest byte, alpha, at the 255 it was given above. The other bytes
    // are added one at a time and capped, so 200 plus 100 gives 255 and carries nothing into the
    // next byte.
    for (uint32 shift = 8; shift < 32; shift += 8)
    {
        const uint32 sum = ((base >> shift) & 0xFF) + ((added >> shift) & 0xFF);
        color |= (sum > 255 ? 255 : sum) << shift;
    }
    (instance.pTarget->*set)(subset, color);
}

void SetMeshAdditionalColor(MaterialColor read, ColorSetter set, Instance instance, float red, float green, float blue)
{
    for (uint32 i = 0, count = instance.GetSubsetCount(); i < count; ++i)
        SetSubsetAdditionalColor(read, set, instance, i, red, green, blue);
}
}
