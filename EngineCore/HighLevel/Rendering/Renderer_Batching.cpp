/*
 * Merges the geometry of successive draws into shared dynamic buffers, with positions already
 * moved into world space, so that draws under different model matrices can share one batch.
 * CreateBatchBuffers has to run first. The first append after ResetBatch picks the target buffers,
 * and later ones continue at the fill level, which is kept as the buffer's own draw count. An
 * append makes room, locks just the new range, fills it one vertex component at a time, then
 * unlocks and raises the fill level. Its result tells the caller whether to keep appending.
 */
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cmath>
#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kBatchIndices = 1024;
constexpr uint32 kBatchVertices = 512;
// A batch stays open while this many entries, less a margin of eight largest subsets, are free.
constexpr uint32 kBatchCeiling = 32768;
constexpr uint32 kBatchMargin = 8;
// Equal to kBatchCeiling, so a buffer that has grown once can hold a whole batch up to that
// ceiling.
constexpr uint32 kFirstGrowth = 32768;

using Component = GFXVertexBuffer::Component;

// Leaves an existing buffer alone, so a repeated call creates just what is absent. The new
// buffer's draw count is set to 0 because appends read it as the fill level.
template <typename Buffer>
void Make(Buffer*& buffer, uint8 formatOrSize, uint32 count)
{
    if (!buffer && Buffer::Create(formatOrSize, GFXBufferData::kDynamicDevice, 0, count, buffer, GFXBufferData::GetDefaultHost()))
        buffer->SetDrawCount(0);
}

template <typename Buffer>
void Drop(Buffer*& buffer)
{
    if (buffer)
        buffer->Release();
    buffer = nullptr;
}

// Room for `used + added` entries: the buffer grows to the first ceiling, then doubles; its fill level
// stays.
template <typename Buffer>
bool MakeRoom(Buffer& buffer, uint32 added)
{
    // The draw count is the number of entries in use, while GetCount is the number the buffer can
    // hold.
    const uint32 used = buffer.GetDrawCount();
    const uint32 capacity = buffer.GetCount();
    if (uint64(used) + added <= capacity)
        return true;
    // Capacities up to 16384 jump straight to 32768, larger ones double. With capacity 512, 500
    // used and 40 added, 540 does not fit and 1024 is below 32770, so the buffer grows to 32768.
    const uint64 grown = uint64(capacity) * 2 < kFirstGrowth + 2 ? kFirstGrowth : uint64(capacity) * 2;
    // There is one growth step per call: at capacity 32768 with 30000 used, adding 40000 needs
    // 70000, more than the doubled 65536, and is refused before the buffer is touched. The 64-bit
    // sum cannot wrap.
    if (uint64(used) + added > grown || !buffer.Resize(uint32(grown)))
        return false;
    buffer.SetDrawCount(used);
    return true;
}

// How the device's model matrix carries vertices into world space.
struct Placement
{
    // A reference to the device's matrix, not a copy, so a Placement must not outlive it or span a
    // change of the model matrix.
    const Matrix44& mModel;
    bool bTranslationOnly = false;
    Vector3 oTranslation;
    bool bRenormalize = false;
    bool bMirror = false;

    explicit Placement(const Matrix44& model) : mModel(model)
    {
        const float* m = model.m;
        // The comparison is exact on purpose of correctness: a matrix with even a tiny rotation or
        // scale has to take the full transform, and the shortcut is just for an untouched upper
        // 3x3 part.
        bTranslationOnly = m[0] == 1.0f && m[1] == 0.0f && m[2] == 0.0f && m[4] == 0.0f && m[5] == 1.0f && m[6] == 0.0f && m[8] == 0.0f &&
                           m[9] == 0.0f && m[10] == 1.0f;
        if (bTranslationOnly)
        {
            // The translation is divided by m[15], so 6 with m[15] = 2 moves by 3. An m[15] near
            // zero gives no translation instead of a division by zero.
            const float w = std::fabs(m[15]) < 1e-6f ? 0.0f : 1.0f / m[15];
            oTranslation = Vector3(m[12] * w, m[13] * w, m[14] * w);
            // Both flags stay false here, as a pure translation neither changes the length of
            // normals nor flips triangles.
            return;
        }
        // The determinant of the upper 3x3 part gives the volume scale and, by its sign, the
        // handedness. Scale (2, 1, 1) gives 2, so normals are renormalized; scale (-1, 1, 1) gives
        // -1, which sets both flags.
        const float determinant = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) + m[2] * (m[4] * m[9] - m[5] * m[8]);
        bRenormalize = std::fabs(determinant - 1.0f) >= 1e-6f;
        bMirror = determinant < 0.0f;
    }
};

// Vertex and index data are packed bytes: values are read and written whole, whatever their alignment.
template <typename T>
T Load(const uint8* from)
{
    T value;
    std::memcpy(&value, from, sizeof value);
    return value;
}

template <typename T>
void Store(uint8* to, const T& value)
{
    std::memcpy(to, &value, sizeof value);
}

// The indices of a subset written straight into the locked batch range, moved past the vertices already
// in the batch; a mirrored subset is read backwards so that its triangles keep their facing. Without
// source indices the subset's vertices are taken in order.
template <typename Out, typename In>
void WriteIndices(uint8* to, const uint8* from, uint32 count, uint32 base, bool mirror)
{
    // Signed 64-bit positions let the mirrored walk count down. With base 4, indices 0 1 2 0 2 3
    // are written as 4 5 6 4 6 7, or mirrored as 7 6 4 6 5 4.
    const int64 first = mirror ? int64(count) - 1 : 0;
    const int64 step = mirror ? -1 : 1;
    for (uint32 k = 0; k < count; ++k)
    {
        const int64 position = first + step * int64(k);
        const uint32 index = from ? uint32(Load<In>(from + position * int64(sizeof(In)))) : uint32(position);
        Store<Out>(to + uint64(k) * sizeof(Out), Out(base + index));
    }
}

template <typename Out>
void WriteIndices(uint8* to, const GFXIndexBuffer* source, uint32 count, uint32 base, bool mirror)
{
    // Without a source the 16-bit variant is taken, but the choice has no effect there since no
    // index is loaded.
    if (source && source->GetIndexSize() == 4)
        WriteIndices<Out, uint32>(to, source->GetData(), count, base, mirror);
    else
        WriteIndices<Out, uint16>(to, source ? source->GetData() : nullptr, count, base, mirror);
}

// One component of the vertices: where it starts in the source and in the locked batch range, and
// each buffer's stride.
struct Lane
{
    const uint8* pFrom;
    uint32 iFromStride;
    uint8* pTo;
    uint32 iToStride;

    // The batch buffer must already be locked, since the target address is built from its locked
    // pointer and stays valid just until the unlock.
    Lane(const GFXVertexBuffer& from, const GFXVertexBuffer& to, GFXVertexBuffer::Component component)
        : pFrom(from.GetData() + from.GetComponentOffset(component)), iFromStride(from.GetStride()),
          pTo(static_cast<uint8*>(to.GetLockedPointer()) + to.GetComponentOffset(component)), iToStride(to.GetStride())
    {
    }
};

// Writes batch vertex k from source vertex `sourceOf(k)` for each of `count` new vertices, through
// `write` (source bytes, batch bytes); a source vertex past the buffer is left out. Each component
// gets its own loop, chosen once per subset, so that the loops carry no tests of their own.
template <typename SourceOf, typename Write>
void CopyLane(const Lane& lane, uint32 count, uint32 sourceCount, const SourceOf& sourceOf, const Write& write)
{
    for (uint32 k = 0; k < count; ++k)
    {
        const uint32 source = sourceOf(k);
        // A skipped vertex still uses up its place k, so the vertices after it keep the positions
        // that the indices expect.
        if (source < sourceCount)
            write(lane.pFrom + uint64(source) * lane.iFromStride, lane.pTo + uint64(k) * lane.iToStride);
    }
}

// What a draw appends to the batch: its vertices, the buffer its colours come from, and the move of
// its texture coordinates.
struct BatchSource
{
    const GFXVertexBuffer* pVertices = nullptr;
    const GFXVertexBuffer* pColors = nullptr;
    Vector2 oOffset = {};
    Vector2 oScale = {1.0f, 1.0f};
};

// Runs between Lock and Unlock of the batch range. `sourceOf` is called again for each component,
// so it must give the same answer for the same k, or a vertex would mix data from several sources.
template <typename SourceOf>
void CopyVertices(const BatchSource& source, const GFXVertexBuffer& batch, const Placement& placement, uint32 count, const SourceOf& sourceOf)
{
    const GFXVertexBuffer& vertices = *source.pVertices;
    const GFXVertexBuffer* colors = source.pColors;
    const Vector2& offset = source.oOffset;
    const Vector2& scale = source.oScale;
    const uint32 sourceCount = vertices.GetVertexCount();
    const Lane positions(vertices, batch, Component::kPosition);
    if (placement.bTranslationOnly)
        CopyLane(positions, count, sourceCount, sourceOf,
                 [&placement](const uint8* from, uint8* to) { Store(to, Load<Vector3>(from) + placement.oTranslation); });
    else
        CopyLane(positions, count, sourceCount, sourceOf,
                 [&placement](const uint8* from, uint8* to) { Store(to, placement.mModel.TransformPoint(Load<Vector3>(from))); });
    if (batch.HasComponent(Component::kNormal) && vertices.HasComponent(Component::kNormal))
    {
        const Lane normals(vertices, batch, Component::kNormal);
        // Moving an object does not turn its normals, so their bytes are copied as they are.
        if (placement.bTranslationOnly)
            CopyLane(normals, count, sourceCount, sourceOf, [](const uint8* from, uint8* to) { std::memcpy(to, from, sizeof(Vector3)); });
        else if (!placement.bRenormalize)
            CopyLane(normals, count, sourceCount, sourceOf,
                     [&placement](const uint8* from, uint8* to) { Store(to, placement.mModel.TransformVector(Load<Vector3>(from))); });
        else
            CopyLane(normals, count, sourceCount, sourceOf,
                     [&placement](const uint8* from, uint8* to) { Store(to, placement.mModel.TransformVector(Load<Vector3>(from)).Normalize()); });
    }
    if (batch.HasComponent(Component::kColor))
    {
        // Colours are taken from the separate colour buffer alone; colours held in the vertex
        // buffer itself are not looked at here.
        const GFXVertexBuffer* colorSource = colors && colors->HasComponent(Component::kColor) ? colors : nullptr;
        if (colorSource)
        {
            const Lane lane(*colorSource, batch, Component::kColor);
            CopyLane(lane, count, sourceCount < colorSource->GetVertexCount() ? sourceCount : colorSource->GetVertexCount(), sourceOf,
                     [](const uint8* from, uint8* to) { std::memcpy(to, from, sizeof(uint32)); });
        }
        // Vertices without a colour source, or past its end, are white.
        uint8* to = static_cast<uint8*>(batch.GetLockedPointer()) + batch.GetComponentOffset(Component::kColor);
        // With 100 vertices and 60 colours, sources 0 to 59 were copied above and 60 to 99 turn
        // white here. When the colours cover all the vertices, the loop runs zero times.
        const uint32 colorCount = colorSource ? colorSource->GetVertexCount() : 0;
        for (uint32 k = 0; k < (colorCount < sourceCount ? count : 0); ++k)
            if (const uint32 source = sourceOf(k); source < sourceCount && source >= colorCount)
                Store(to + uint64(k) * batch.GetStride(), 0xFFFFFFFFu);
    }
    if (batch.HasComponent(Component::kTexCoord0) && vertices.HasComponent(Component::kTexCoord0))
    {
        const Lane texCoords(vertices, batch, Component::kTexCoord0);
        const bool moveUV =
            std::fabs(offset.x) >= 1e-6f || std::fabs(offset.y) >= 1e-6f || std::fabs(scale.x - 1.0f) >= 1e-6f || std::fabs(scale.y - 1.0f) >= 1e-6f;
        if (moveUV)
            CopyLane(texCoords, count, sourceCount, sourceOf,
                     [&offset, &scale](const uint8* from, uint8* to)
                     {
                         const Vector2 uv = Load<Vector2>(from);
                         // Scale comes before offset: u = 0.5 with scale 2 and offset 0.1 becomes
                         // 1.1.
                         Store(to, Vector2(uv.x * scale.x + offset.x, uv.y * scale.y + offset.y));
                     });
        else
            CopyLane(texCoords, count, sourceCount, sourceOf, [](const uint8* from, uint8* to) { std::memcpy(to, from, sizeof(Vector2)); });
    }
}
}

bool Renderer::CreateBatchBuffers()
{
    Make(pBatchIndexBuffer, 2, kBatchIndices);
    // Just the pair matching the platform's component order is made. The other two pointers stay
    // null, and AppendToBatch refuses a draw whose format leads to one of them.
    if (GFXVertexBuffer::UsesReversedVertexLayouts())
    {
        Make(pBatchVertexBufferTNP, 17, kBatchVertices);
        Make(pBatchVertexBufferTCNP, 18, kBatchVertices);
    }
    else
    {
        Make(pBatchVertexBufferPNT, 1, kBatchVertices);
        Make(pBatchVertexBufferPNCT, 15, kBatchVertices);
    }
    return true;
}

void Renderer::DestroyBatchBuffers()
{
    Drop(pBatchIndexBuffer);
    Drop(pBatchVertexBufferPNT);
    Drop(pBatchVertexBufferPNCT);
    Drop(pBatchVertexBufferTNP);
    Drop(pBatchVertexBufferTCNP);
    // The current pointers are borrowed from the buffers released above, so they must be cleared
    // with them.
    pCurrentBatchVertexBuffer = nullptr;
    pCurrentBatchIndexBuffer = nullptr;
    bBatchOpen = false;
}

// Empties the buffers in use and forgets them, which lets the next append choose a layout afresh.
// Call it once the batch's contents are no longer needed, since the next append writes from the
// start again.
void Renderer::ResetBatch()
{
    if (pCurrentBatchIndexBuffer)
        pCurrentBatchIndexBuffer->SetDrawCount(0);
    if (pCurrentBatchVertexBuffer)
        pCurrentBatchVertexBuffer->SetDrawCount(0);
    pCurrentBatchIndexBuffer = nullptr;
    pCurrentBatchVertexBuffer = nullptr;
}

bool Renderer::AddToBatch(GFXVertexBuffer* vertices, GFXIndexBuffer* indices, GFXVertexBuffer* colors, const Vector2& offset, const Vector2& scale)
{
    bool added = false;
    // The result is the batch's readiness for more, not the success of this draw; a caller that
    // needs the latter uses AppendToBatch and reads `added`.
    return AppendToBatch(vertices, indices, colors, offset, scale, added);
}

bool Renderer::AppendToBatch(GFXVertexBuffer* vertices, GFXIndexBuffer* indices, GFXVertexBuffer* colors, const Vector2& offset, const Vector2& scale,
                             bool& added)
{
    added = false;
    if (!vertices || !pDevice)
        return false;
    // The first draw settles the vertex layout and whether the batch is indexed. Later draws are
    // fitted to that choice until ResetBatch.
    if (!pCurrentBatchVertexBuffer)
    {
        GFXVertexBuffer* target = nullptr;
        switch (vertices->GetFormat())
        {
        case 1: target = colors ? pBatchVertexBufferPNCT : pBatchVertexBufferPNT; break;
        case 15: target = pBatchVertexBufferPNCT; break;
        case 17: target = colors ? pBatchVertexBufferTCNP : pBatchVertexBufferTNP; break;
        case 18: target = pBatchVertexBufferTCNP; break;
        default: break;
        }
        if (!target)
            return false;
        pCurrentBatchVertexBuffer = target;
        pCurrentBatchIndexBuffer = indices ? pBatchIndexBuffer : nullptr;
    }
    GFXVertexBuffer& batch = *pCurrentBatchVertexBuffer;
    GFXIndexBuffer* batchIndices = pCurrentBatchIndexBuffer;
    // The model matrix is read at the time of the append, so the device must already hold the one
    // belonging to this draw.
    const Placement placement(pDevice->GetInputDatas().mModel);
    // An indexed draw in a batch without indices is unrolled: a quad of 4 vertices and 6 indices
    // adds 6 vertices. In the reverse case, a draw without indices in an indexed batch gets one
    // index per vertex, in sequence.
    const bool expand = indices && !batchIndices;
    const uint32 sourceIndices = indices ? indices->GetDrawCount() : 0;
    const uint32 vertexCount = expand ? sourceIndices : vertices->GetVertexCount();
    const uint32 indexCount = indices && batchIndices ? sourceIndices : vertices->GetVertexCount();
    if (batchIndices && !MakeRoom(*batchIndices, indexCount))
        return false;
    // This draw's indices are shifted by the vertices already present, so `base` has to be read
    // before the fill level is raised below.
    const uint32 base = batch.GetDrawCount();
    if (MakeRoom(batch, vertexCount))
    {
        if (batchIndices && indexCount)
        {
            const uint32 used = batchIndices->GetDrawCount();
            // Entries before `used` belong to earlier draws, so a partly filled buffer is locked
            // for appending; restart is kept for an empty one.
            if (batchIndices->Lock(GFXBufferData::kLockWrite, used, indexCount, used ? GFXBufferData::kUploadAppend : GFXBufferData::kUploadRestart))
            {
                uint8* to = static_cast<uint8*>(batchIndices->GetLockedPointer());
                if (batchIndices->GetIndexSize() == 4)
                    WriteIndices<uint32>(to, indices, indexCount, base, placement.bMirror);
                else
                    WriteIndices<uint16>(to, indices, indexCount, base, placement.bMirror);
                batchIndices->Unlock();
                batchIndices->SetDrawCount(used + indexCount);
            }
        }
        if (vertexCount && batch.Lock(GFXBufferData::kLockWrite, base, vertexCount, base ? GFXBufferData::kUploadAppend : GFXBufferData::kUploadRestart))
        {
            const BatchSource copied = {.pVertices = vertices, .pColors = colors, .oOffset = offset, .oScale = scale};
            if (expand)
            {
                // Every index becomes its own vertex; a mirrored subset is read backwards.
                const uint8* from = indices->GetData();
                const uint32 size = indices->GetIndexSize();
                const bool mirror = placement.bMirror;
                CopyVertices(copied, batch, placement, vertexCount,
                             [from, size, mirror, vertexCount](uint32 k)
                             {
                                 // For a mirrored draw of 6 indices, k = 0 reads entry 5 and k = 5
                                 // reads entry 0, which reverses the winding of the triangles.
                                 const uint8* at = from + uint64(mirror ? vertexCount - 1 - k : k) * size;
                                 return size == 4 ? Load<uint32>(at) : uint32(Load<uint16>(at));
                             });
            }
            else
                CopyVertices(copied, batch, placement, vertexCount, [](uint32 k) { return k; });
            batch.Unlock();
            batch.SetDrawCount(base + vertexCount);
        }
        added = true;
    }
    const uint32 indicesUsed = batchIndices ? batchIndices->GetDrawCount() : 0;
    // With iBatchVertexLimit at 1000 the margin is 8000, so the batch stays open while it holds
    // fewer than 24768 vertices. The index side is tested the same way with its own limit, and
    // both must pass.
    return uint64(batch.GetDrawCount()) + kBatchMargin * uint64(iBatchVertexLimit) < kBatchCeiling &&
           uint64(indicesUsed) + kBatchMargin * uint64(iBatchLimit2) < kBatchCeiling;
}
}
