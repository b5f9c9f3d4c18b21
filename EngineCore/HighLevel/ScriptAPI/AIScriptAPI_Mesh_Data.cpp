/*
 * Lets scripts build, lock, read and write the vertex and index buffers of a mesh's subsets. Small
 * helpers turn a mesh handle, a subset index and a level into a buffer, or into null when a step
 * fails, and the functions above them turn that null into a no-op, false, zero or nil. Reading or
 * writing elements needs a lock: a script locks the buffer, reaches single elements or whole runs
 * through the locked pointer, then unlocks. Work that replaces a subset's vertices, or ends a lock
 * that could write them, is passed on through MeshChanged.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Mesh_Functions.h"

#include "EngineCore/LowLevel/Foundation/ScriptBlockCharge.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cstring>

namespace Quorin::EngineCore::MeshPackage
{
namespace
{
// Serves both the creation of a script's vertex buffer and the stride used to log a refused one,
// so the logged size matches the buffer that was asked for.
constexpr uint8 kScriptVertexFormat = 1;

// One null covers both a missing subset and a subset without a vertex buffer, so callers need a
// single test.
GFXVertexBuffer* VerticesOf(const MeshHandle& mesh, uint32 subset)
{
    const GFXMeshSubset* found = SubsetOf(mesh, subset);
    return found ? found->GetVertexBuffer() : nullptr;
}

// A level can exist without a buffer, since DestroySubsetIndexBuffer empties LOD entries and
// leaves them listed; callers must test the result even for a level inside the count.
GFXIndexBuffer* LevelOf(const MeshHandle& mesh, uint32 subset, uint32 level)
{
    const GFXMeshSubset* found = SubsetOf(mesh, subset);
    return found ? GetLevelBuffer(*found, level) : nullptr;
}

// The component of a vertex in the current lock, as `count` floats; none when the buffer is not
// locked, the vertex lies past its end or the layout lacks the component.
float* LockedFloats(const GFXVertexBuffer* buffer, uint32 vertex, GFXVertexBuffer::Component component)
{
    // The null test comes first because the others dereference the buffer. The bound is strict:
    // with 8 vertices, 7 is the last one reached and 8 gives null.
    if (!buffer || !buffer->GetLockedPointer() || vertex >= buffer->GetVertexCount() || !buffer->HasComponent(component))
        return nullptr;
    return buffer->GetLockedComponent<float>(vertex, component);
}

// Texture coordinate sets 0 to 2 by the low byte of the number; another set reaches no component.
bool TexCoordComponent(uint32 set, GFXVertexBuffer::Component& component)
{
    // Set 257 has the low byte 1 and so selects the second coordinates, while 3 gives false. The
    // component is assigned even then, so callers must check the result before they use it.
    const uint8 low = uint8(set);
    component = GFXVertexBuffer::Component(GFXVertexBuffer::kTexCoord0 + low);
    return low <= 2;
}

// The braced list fixes the size: {x, y, z} deduces a Count of 3 and copies 12 bytes, {u, v}
// copies 8. A null target, as LockedFloats returns for a vertex out of reach, drops the values.
template <uint32 Count>
void Write(float* to, const float (&values)[Count])
{
    if (to)
        std::memcpy(to, values, sizeof(values));
}

// A null source gives three nils, which a script can tell from a real 0, 0, 0. The component
// behind the pointer must hold at least three floats, so texture coordinates are read elsewhere.
std::tuple<Nil, Nil, Nil> ReadThree(const float* from)
{
    if (!from)
        return {};
    return {{from[0], true}, {from[1], true}, {from[2], true}};
}

// The index buffer of a level in its current lock, and an index inside it; none otherwise.
GFXIndexBuffer* LockedIndices(const MeshHandle& mesh, uint32 subset, uint32 level, uint32 index)
{
    GFXIndexBuffer* buffer = LevelOf(mesh, subset, level);
    // The script must have locked this same level first. An index equal to the count is already
    // outside.
    return buffer && buffer->GetLockedPointer() && index < buffer->GetIndexCount() ? buffer : nullptr;
}

// (mesh, subset, [set,] first vertex, count, stride, memory): `floats` floats per vertex from the
// plug-in's memory into the locked vertices. A run past the buffer's end stops at its last vertex.
int CopyFromCaller(int count, const QelX::AIVariable* inputs, GFXVertexBuffer::Component component, uint32 floats, bool withSet)
{
    // Arguments are read by position from the raw call, because the last one is a memory address
    // and not a value that a typed parameter carries.
    const ScriptFaces::NativeSource source{count, inputs};
    bool valid = true;
    // A first argument that is no mesh handle clears the flag, and the buffer lookup below is then
    // skipped.
    const MeshHandle mesh = ScriptFaces::Argument<MeshHandle>::Read(source, 0, valid);
    // The set argument shifts what follows by one: first vertex, count, stride and memory sit at 3
    // to 6 with it and at 2 to 5 without.
    const int first = withSet ? 3 : 2;
    // With a set, the component handed in by the caller is only a start value and is replaced
    // here; an unknown set ends the call before a vertex is touched.
    if (withSet && !TexCoordComponent(ScriptValues::ToUInt32(source.Number(2)), component))
        return 0;
    GFXVertexBuffer* buffer = valid ? VerticesOf(mesh, ScriptValues::ToUInt32(source.Number(1))) : nullptr;
    const uint32 start = ScriptValues::ToUInt32(source.Number(first));
    uint32 vertices = ScriptValues::ToUInt32(source.Number(first + 1));
    // Rounded down to whole floats, so 14 becomes 12. A stride below 4 becomes 0, and every vertex
    // then receives the same source floats.
    const uint32 stride = ScriptValues::ToUInt32(source.Number(first + 2)) & ~3u;
    const QelX::AIVariable& memory = source.At(first + 3);
    // Testing the start vertex proves that the buffer is locked, that it has the component and
    // that start lies below the vertex count. The subtraction below therefore can't wrap, and the
    // loop's lookups can't give null.
    if (!buffer || memory.iType != QelX::AIVariable::kTypeHandle || !memory.iHandle || !LockedFloats(buffer, start, component))
        return 0;
    // Compared by subtraction because start + vertices could overflow. With 100 vertices, a start
    // of 90 and a count of 50, 10 are copied.
    if (vertices > buffer->GetVertexCount() - start)
        vertices = buffer->GetVertexCount() - start;
    const uint8* from = reinterpret_cast<const uint8*>(uintptr_t(memory.iHandle));
    // The source advances by the caller's stride while each target is looked up by vertex number,
    // so the two layouts need not match.
    for (uint32 i = 0; i < vertices; ++i, from += stride)
        std::memcpy(LockedFloats(buffer, start + i, component), from, floats * sizeof(float));
    return 0;
}
}

// Needs no lock; 0 stands for a missing subset or buffer as well as for an empty one.
uint32 GetSubsetVertexCount(MeshHandle mesh, uint32 subset)
{
    const GFXVertexBuffer* buffer = VerticesOf(mesh, subset);
    return buffer ? buffer->GetVertexCount() : 0;
}

// Counts one level's indices, again with 0 when the level has no buffer.
uint32 GetSubsetIndexCount(MeshHandle mesh, uint32 subset, uint32 level)
{
    const GFXIndexBuffer* buffer = LevelOf(mesh, subset, level);
    return buffer ? buffer->GetIndexCount() : 0;
}

uint32 GetSubsetLODCount(MeshHandle mesh, uint32 subset)
{
    const GFXMeshSubset* found = SubsetOf(mesh, subset);
    // Without its own indices a subset reports 0 even if LOD entries remain. Otherwise two entries
    // give 3, emptied entries included.
    return found && found->GetIndexBuffer() ? GetLODEntryCount(*found) + 1 : 0;
}

// The old buffer is replaced only after the new one exists, so a refused creation leaves the
// subset as it was.
bool CreateSubsetVertexBuffer(MeshHandle mesh, uint32 subset, uint32 count)
{
    GFXMeshSubset* found = SubsetOf(mesh, subset);
    GFXVertexBuffer* buffer = nullptr;
    if (!found)
        return false;
    // The count is the script's: its vertices count against the script's memory budget.
    if (!GFXVertexBuffer::Create(kScriptVertexFormat, GFXBufferData::kDynamicStatic, 0, count, buffer, GFXBufferData::GetDefaultHost(),
                                 kMemoryTagScriptValues))
    {
        // The product is widened to 64 bits, since a large count times the stride can pass 32
        // bits.
        ScriptBlockCharge::LogRefused("a vertex buffer", uint64(count) * GFXVertexBuffer::GetFormatStride(kScriptVertexFormat));
        return false;
    }
    // The subset must take the buffer before Release gives up the reference from Create; in the
    // other order nothing would hold it.
    found->SetVertexBuffer(buffer);
    buffer->Release();
    // Told after the swap, so that whoever reacts finds the new vertices. A subset was found, so
    // the mesh behind the handle exists.
    MeshChanged(*mesh.pTarget, subset);
    return true;
}

void DestroySubsetVertexBuffer(MeshHandle mesh, uint32 subset)
{
    if (GFXMeshSubset* found = SubsetOf(mesh, subset))
    {
        // The change is announced even when the subset had no vertex buffer to drop.
        found->SetVertexBuffer(nullptr);
        MeshChanged(*mesh.pTarget, subset);
    }
}

// Replaces an existing level or appends the next one, and refuses a gap. With own indices and two
// LOD entries there are 3 levels: 0 to 2 replace, 3 appends, 4 fails. A subset with neither has 0
// levels, so level 0 must be created first.
bool CreateSubsetIndexBuffer(MeshHandle mesh, uint32 subset, uint32 level, uint32 count, ScriptOptional<bool> wide, ScriptOptional<float> threshold)
{
    GFXMeshSubset* found = SubsetOf(mesh, subset);
    if (!found)
        return false;
    const uint32 entries = GetLODEntryCount(*found);
    const uint32 levels = entries + (found->GetIndexBuffer() ? 1 : 0);
    GFXIndexBuffer* buffer = nullptr;
    if (level > levels)
        return false;
    // Two-byte indices reach vertex numbers up to 65535; a subset with more vertices needs the
    // wide form.
    const uint8 indexSize = wide.oValue ? 4 : 2;
    if (!GFXIndexBuffer::Create(indexSize, GFXBufferData::kDynamicStatic, 0, count, buffer, GFXBufferData::GetDefaultHost(), kMemoryTagScriptValues))
    {
        ScriptBlockCharge::LogRefused("an index buffer", uint64(count) * indexSize);
        return false;
    }
    // The default shrinks with the level: 0.5 for level 1, about 0.33 for level 2. Level 0 takes
    // no threshold.
    const float lodThreshold = threshold.bPresent ? threshold.oValue : 1.0f / (float(level) + 1.0f);
    // Level 0 is tested first because on an empty subset it also equals the level count, and would
    // otherwise be appended as a LOD entry.
    if (level == 0)
        found->SetIndexBuffer(buffer);
    else if (level == levels)
        found->AddLOD(buffer, lodThreshold);
    else
        found->SetLOD(level - 1, buffer, lodThreshold);
    // Drops the reference from Create; the subset now holds the buffer.
    buffer->Release();
    return true;
}

// A LOD entry emptied stays in the list.
void DestroySubsetIndexBuffer(MeshHandle mesh, uint32 subset, uint32 level)
{
    GFXMeshSubset* found = SubsetOf(mesh, subset);
    if (!found || level >= GetLODEntryCount(*found) + (found->GetIndexBuffer() ? 1 : 0))
        return;
    // Level k is entry k - 1, as level 0 lies outside the LOD list. Emptying an entry instead of
    // removing it keeps the numbers of the later levels.
    if (level == 0)
        found->SetIndexBuffer(nullptr);
    else
        found->SetLOD(level - 1, nullptr, 0.0f);
}

void DestroySubsetIndexBuffers(MeshHandle mesh, uint32 subset, bool rebuildVertexBuffer)
{
    GFXMeshSubset* found = SubsetOf(mesh, subset);
    if (!found)
        return;
    // The subset does this work itself, and the vertices count as changed only if it reports
    // success. The removal below does not run in this case.
    if (rebuildVertexBuffer)
    {
        if (found->RebuildVertexBufferFromIndices())
            MeshChanged(*mesh.pTarget, subset);
        return;
    }
    // Both go, so the level count falls to 0 and creation starts again at level 0.
    found->SetIndexBuffer(nullptr);
    found->RemoveAllLODs();
}

bool LockSubsetVertexBuffer(MeshHandle mesh, uint32 subset, uint32 mode)
{
    GFXVertexBuffer* buffer = VerticesOf(mesh, subset);
    // The mode is cut to its low byte. Until a lock succeeds, the vertex getters return nil and
    // the setters do nothing.
    return buffer && buffer->Lock(uint8(mode), 0, 0, 0);
}

// What shapes merged from the old vertices is stale once new ones reach the device.
void UnlockSubsetVertexBuffer(MeshHandle mesh, uint32 subset)
{
    GFXVertexBuffer* buffer = VerticesOf(mesh, subset);
    // An unlock without a lock ends here, so it announces no change.
    if (!buffer || !buffer->GetLockedPointer())
        return;
    // Read before Unlock, because the mode describes the lock that is about to end.
    const bool written = buffer->GetLockMode() != GFXBufferData::kLockRead;
    buffer->Unlock();
    // Any mode other than reading counts as a write, even if the script set no vertex.
    if (written)
        MeshChanged(*mesh.pTarget, subset);
}

bool LockSubsetIndexBuffer(MeshHandle mesh, uint32 subset, uint32 level, uint32 mode)
{
    GFXIndexBuffer* buffer = LevelOf(mesh, subset, level);
    // Each level has its own buffer and so its own lock; locking level 0 does not open level 1.
    return buffer && buffer->Lock(uint8(mode), 0, 0, 0);
}

void UnlockSubsetIndexBuffer(MeshHandle mesh, uint32 subset, uint32 level)
{
    if (GFXIndexBuffer* buffer = LevelOf(mesh, subset, level))
        buffer->Unlock();
}

void SetSubsetVertexBufferDynamic(MeshHandle mesh, uint32 subset, bool dynamic)
{
    // Buffers created by scripts start static, so a script that wants a dynamic one asks after
    // creation.
    if (GFXVertexBuffer* buffer = VerticesOf(mesh, subset))
        buffer->SetDynamic(dynamic ? GFXBufferData::kDynamicDevice : GFXBufferData::kDynamicStatic);
}

bool IsSubsetVertexBufferDynamic(MeshHandle mesh, uint32 subset)
{
    const GFXVertexBuffer* buffer = VerticesOf(mesh, subset);
    return buffer && buffer->GetDynamicKind() == GFXBufferData::kDynamicDevice;
}

void SetSubsetIndexBufferDynamic(MeshHandle mesh, uint32 subset, uint32 level, bool dynamic)
{
    if (GFXIndexBuffer* buffer = LevelOf(mesh, subset, level))
        buffer->SetDynamic(dynamic ? GFXBufferData::kDynamicDevice : GFXBufferData::kDynamicStatic);
}

bool IsSubsetIndexBufferDynamic(MeshHandle mesh, uint32 subset, uint32 level)
{
    const GFXIndexBuffer* buffer = LevelOf(mesh, subset, level);
    // False also means that the level has no buffer.
    return buffer && buffer->GetDynamicKind() == GFXBufferData::kDynamicDevice;
}

void SetSubsetVertexPosition(MeshHandle mesh, uint32 subset, uint32 vertex, float x, float y, float z)
{
    Write(LockedFloats(VerticesOf(mesh, subset), vertex, GFXVertexBuffer::kPosition), {x, y, z});
}

std::tuple<Nil, Nil, Nil> GetSubsetVertexPosition(MeshHandle mesh, uint32 subset, uint32 vertex)
{
    return ReadThree(LockedFloats(VerticesOf(mesh, subset), vertex, GFXVertexBuffer::kPosition));
}

void SetSubsetVertexNormal(MeshHandle mesh, uint32 subset, uint32 vertex, float i, float j, float k)
{
    // The three values are stored as given; nothing here brings them to unit length.
    Write(LockedFloats(VerticesOf(mesh, subset), vertex, GFXVertexBuffer::kNormal), {i, j, k});
}

std::tuple<Nil, Nil, Nil> GetSubsetVertexNormal(MeshHandle mesh, uint32 subset, uint32 vertex)
{
    return ReadThree(LockedFloats(VerticesOf(mesh, subset), vertex, GFXVertexBuffer::kNormal));
}

void SetSubsetVertexTexCoord(MeshHandle mesh, uint32 subset, uint32 vertex, uint32 set, float u, ScriptMisnamed<float> v)
{
    GFXVertexBuffer::Component component;
    if (TexCoordComponent(set, component))
        Write(LockedFloats(VerticesOf(mesh, subset), vertex, component), {u, v.oValue});
}

std::tuple<Nil, Nil> GetSubsetVertexTexCoord(MeshHandle mesh, uint32 subset, uint32 vertex, uint32 set)
{
    GFXVertexBuffer::Component component;
    // The set is checked first, so a wrong one never reaches the buffer with a meaningless
    // component.
    const float* from = TexCoordComponent(set, component) ? LockedFloats(VerticesOf(mesh, subset), vertex, component) : nullptr;
    if (!from)
        return {};
    return {{from[0], true}, {from[1], true}};
}

void SetSubsetIndexValue(MeshHandle mesh, uint32 subset, uint32 level, uint32 index, uint32 value)
{
    if (GFXIndexBuffer* buffer = LockedIndices(mesh, subset, level, index))
        buffer->WriteIndex(index, value);
}

Nil GetSubsetIndexValue(MeshHandle mesh, uint32 subset, uint32 level, uint32 index)
{
    const GFXIndexBuffer* buffer = LockedIndices(mesh, subset, level, index);
    if (!buffer)
        return {};
    // Must start at zero, because a two-byte index fills only half of it. On a little-endian
    // machine the bytes 34 12 (hex) then read as 4660.
    uint32 value = 0;
    // The offset is in bytes and computed in 64 bits: index 3 of a two-byte buffer lies at byte 6.
    std::memcpy(&value, static_cast<const uint8*>(buffer->GetLockedPointer()) + uint64(index) * buffer->GetIndexSize(), buffer->GetIndexSize());
    return {float(value), true};
}

void SetSubsetValidIndexCount(MeshHandle mesh, uint32 subset, uint32 level, uint32 count)
{
    // Passes the count on as given and asks for no lock.
    if (GFXIndexBuffer* buffer = LevelOf(mesh, subset, level))
        buffer->SetDrawCount(count);
}

int SetSubsetVertexPositions(int count, const QelX::AIVariable* inputs, QelX::AIVariable*)
{
    return CopyFromCaller(count, inputs, GFXVertexBuffer::kPosition, 3, false);
}

int SetSubsetVertexNormals(int count, const QelX::AIVariable* inputs, QelX::AIVariable*)
{
    return CopyFromCaller(count, inputs, GFXVertexBuffer::kNormal, 3, false);
}

int SetSubsetVertexTexCoords(int count, const QelX::AIVariable* inputs, QelX::AIVariable*)
{
    // The component named here is a placeholder that the script's set argument replaces; two
    // floats are copied per vertex.
    return CopyFromCaller(count, inputs, GFXVertexBuffer::kTexCoord0, 2, true);
}
}
