#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Matrix44.h"
#include "EngineCore/LowLevel/Foundation/Types.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXBufferObject.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceBackend.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXStageCodes.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace Quorin::EngineCore
{
class GFXDevice;

// The render state of one device window. Drawing code writes state words, texture stages, vertex
// streams, constant registers, matrices and lights here; the apply hands GL only what changed since
// the last apply. The current context and the back end it runs on are process-wide, as the GL context is.
class GFXDeviceContext
{
public:
    static constexpr uint8 kBackendNone = 0;
    static constexpr uint8 kBackendGLES = 2;
    static constexpr uint8 kBackendGLES2 = 3;

    // The state words, by index; floats are stored by their bits.
    enum StateWord : uint32
    {
        kBlendEnabled,
        kBlendSrcFactor,
        kBlendDstFactor,
        kAlphaTestEnabled,
        kAlphaFunc,
        kAlphaRef,
        kColorMaterialEnabled,
        kColorWriteMask,
        kCullFaceEnabled,
        kDepthTestEnabled,
        kDepthWriteEnabled,
        kFogEnabled,
        kFogColor,
        kFogDensity,
        kLightingEnabled,
        kNormalizeEnabled,
        kPolygonOffsetEnabled,
        kStencilTestEnabled,
        kStencilWriteMask,
        kStencilFunc,
        kStencilRef,
        kStencilFuncMask,
        kStencilFailOp,
        kStencilPassOp,
        kStencilDepthFailOp,
        kShadeModel,
        kCullFace,
        kFillMode,
        kDepthFunc,
        kPolygonOffset,
        kColor,
        kLineWidth,
        kMaterialEmissive,
        kMaterialAmbient,
        kMaterialDiffuse,
        kMaterialSpecular,
        kMaterialShininess,
        kTextureEnvColor,
        kLineSmoothEnabled,
        kFogParams0,
        kFogParams1,
        kViewportX,
        kViewportY,
        kViewportWidth,
        kViewportHeight,
        kSeparateAlphaBlend,
        kAlphaBlendSrcFactor,
        kAlphaBlendDstFactor,
        kStateWord48,
        kScissorX,
        kScissorY,
        kScissorWidth,
        kScissorHeight,
        kStateWordCount
    };

    // The single-bit codes that blend factors, comparisons, stencil operations, faces and shade models share.
    enum StateValue : uint32
    {
        kZero = 16,
        kOne = 32,
        kSrcColor = 64,
        kDstColor = 128,
        kSrcAlpha = 256,
        kOneMinusSrcAlpha = 512,
        kOneMinusSrcColor = 1024,
        kLess = 1024,
        kLessEqual = 2048,
        kGreater = 4096,
        kGreaterEqual = 8192,
        kNever = 0x4000,
        kAlways = 0x8000,
        kEqual = 0x10000,
        kNotEqual = 0x20000,
        kKeep = 0x40000,
        kOpZero = 0x80000,
        kReplace = 0x100000,
        kIncrement = 0x200000,
        kDecrement = 0x400000,
        kInvert = 0x800000,
        kFaceFront = 0x1000000,
        kFaceBack = 0x2000000,
        kShadeFlat = 0x4000000,
        kShadeSmooth = 0x8000000
    };
    // Fill modes (no apply reads them), and the colour write mask of all four channels.
    static constexpr uint32 kFillSolid = 256;
    static constexpr uint32 kFillLines = 512;
    static constexpr uint32 kColorWriteAll = 15;

    // Vertex streams, in this order everywhere.
    enum Stream : uint32
    {
        kStreamPosition,
        kStreamNormal,
        kStreamColor,
        kStreamTexCoord0,
        kStreamTexCoord1,
        kStreamLightmap,
        kStreamWeights,
        kStreamIndices,
        kStreamTangent,
        kStreamCount
    };

    static constexpr uint32 kMaxStages = 8;
    static constexpr uint32 kAttributeLocations = 8;
    static constexpr uint32 kConstantRegisters = 256;
    static constexpr uint8 kNoUniform = 0xFF;
    static constexpr uint32 kUnknown = 0xFFFFFFFF;

    // One texture unit's settings. Fields other than these are written through `SetStage`.
    struct Stage
    {
        static constexpr uint32 kDirtyColorOp = 0x2;
        static constexpr uint32 kDirtyColorSource0 = 0x4;
        static constexpr uint32 kDirtyAlphaOp = 0x80;
        static constexpr uint32 kDirtyAlphaSource0 = 0x100;
        static constexpr uint32 kDirtyTexGen = 0x1000;
        static constexpr uint32 kDirtyLodBias = 0x40000;
        static constexpr uint32 kDirtyTextureMatrix = 0x80000;

        uint32 iTexture;
        float aTexGenPlane[4][4];
        Matrix44 mTexture;
        uint32 iDirty;
        uint32 iColorOp;
        uint32 iColorSource0;
        uint32 iColorSource1;
        uint32 iColorSource2;
        uint32 iAlphaOp;
        uint32 iAlphaSource0;
        uint32 iAlphaSource1;
        uint32 iAlphaSource2;
        uint32 iTexGenCode;
        uint32 iWrapS;
        uint32 iWrapT;
        uint32 iMinFilter;
        uint32 iMagFilter;
        uint32 iMaxAnisotropy;
        float fLodBias;
        bool bTexMatrixEnabled;
        // The texture is a 3D one, bound to that target; any texture given through `SetStage` is 2D.
        bool bVolume;
    };
    static_assert(offsetof(Stage, iMaxAnisotropy) - offsetof(Stage, iWrapS) == 4 * sizeof(uint32), "the sampler codes are read as one block");

    struct DirLight
    {
        uint32 iColor;
        Vector3 vDirection;
    };
    struct PntLight
    {
        uint32 iColor;
        Vector3 vPosition;
        float fInverseRange;
    };
    // What the back ends send of either kind of light beside its place: w 0 for a direction and 1 for
    // a position, its colour and the material diffuse (0xRRGGBBAA), and the inverse range (0 for a
    // direction).
    struct SentLight
    {
        float fW = 0.0f;
        uint32 iColor = 0;
        uint32 iDiffuse = 0;
        float fInverseRange = 0.0f;
    };
    // The program back end's view-space terms of each light slot as last worked out: a slot's are worked
    // out again only when the view or the light given to it changed, not every draw.
    struct LightTerms
    {
        static constexpr uint32 kSlots = 6;
        struct Slot
        {
            // The light as given: a direction (w 0) or a position (w 1).
            float aSource[4];
            // Towards the light and the half vector, or the view-space position.
            float aTerms[2][4];
            // The light colour, material diffuse and inverse range (bits) the slot's uniforms were made from.
            uint32 aSentKey[3];
        };
        Matrix44 mView;
        Slot aSlots[kSlots];
        // Slots known under `mView`; none while the view is unknown.
        uint32 iKnownSlots;
        // Known slots whose uniforms, made from their terms and `aSentKey`, the program in use holds.
        uint32 iSentSlots;
    };

    // What the fixed-function apply last sent beyond the state words, so that a draw repeating the
    // previous draw's matrices, colours, lights and environments sends none of them. A record holds
    // only where its known bit is set; a reset clears them all.
    struct FixedFunctionSent
    {
        static constexpr uint32 kProjection = 0x1;
        static constexpr uint32 kModelView = 0x2;
        static constexpr uint32 kColor = 0x4;
        static constexpr uint32 kMaterial = 0x8;
        static constexpr uint32 kModelViewMode = 0x10;
        static constexpr uint32 kMaxLights = 8;
        static constexpr uint32 kAllLights = (1u << kMaxLights) - 1;

        uint32 iKnown;
        Matrix44 mProjection;
        Matrix44 mView;
        Matrix44 mModel;
        uint32 iColor;
        uint32 iAmbient;
        // The lights switched on, of those whose switch is known.
        uint32 iEnabledLights;
        uint32 iKnownLights;
        // Lights whose fixed ambient, specular and constant attenuation are sent; lights whose colour
        // and attenuation are; lights whose position is, under the model-view matrix GL holds.
        uint32 iLightConstants;
        uint32 iLightColors;
        uint32 iLightPositions;
        float aLightDiffuse[kMaxLights][4];
        // The light colour (low half) and material diffuse each diffuse above was worked out from.
        uint64 aLightColorKeys[kMaxLights];
        float aLightPosition[kMaxLights][4];
        float aLightAttenuation[kMaxLights];
        // A bit a unit: environment mode, environment colour, LOD bias and texture matrix sent.
        uint32 iEnvModes;
        uint32 iEnvColors;
        uint32 iLodBiases;
        uint32 iTextureMatrices;
        // Of those, the units whose matrix sent is the identity given for a stage without one.
        uint32 iIdentityTextureMatrices;
        uint32 aEnvColor[kMaxStages];
        float aLodBias[kMaxStages];
        Matrix44 aTextureMatrix[kMaxStages];
        // The client arrays switched on, a bit a slot, and the unit that client-array calls name.
        uint32 iEnabledArrays;
        uint32 iClientUnit;
    };
    // Byte `shift` / 8 of a packed colour, from 0 to 1. Read from a table: the fixed-function apply
    // converts colours at every draw, and a division each is slower than a load.
    [[nodiscard]] static float GetChannel(uint32 color, uint32 shift) { return kChannels.aValue[(color >> shift) & 0xFF]; }

    [[nodiscard]] static GFXDeviceContext* GetCurrent() { return pCurrent; }
    [[nodiscard]] static uint8 GetBackendType() { return pBackend ? pBackend->iType : kBackendNone; }
    static void SetBackend(const GFXDeviceBackend* backend) { pBackend = backend; }
    // Nothing when `context` is already current. With `apply`, the context left is reset, applied and
    // flushed, and the new one reset and applied.
    static bool MakeCurrent(GFXDeviceContext* context, bool apply);

    void Init(GFXDevice* device, uint16 width, uint16 height);
    // Every word, stage, stream and register back to its start value, all marked dirty. Touches no GL.
    void Reset();
    // Issues what changed since the last apply; afterwards the applied copy is the state.
    void ApplyRenderStates();
    // glFinish with `finish`, else glFlush.
    void FlushCommands(bool finish);

    // Each false when its bracket is already open (begin) or not open (end).
    bool BeginFrame();
    bool EndFrame();
    bool BeginScene();
    bool EndScene();

    // Clears the viewport rectangle of the buffers asked for; `color` is 0xRRGGBBAA, `colorWrite` the
    // red, green, blue and alpha write flags of the clear. The masks it changes come back at the next apply.
    void Clear(bool color, bool depth, bool stencil, uint32 rgba, const bool colorWrite[4]);

    // Draws with the streams and the applied state. On OpenGL ES 2.0 each is refused (false) without a
    // program and its locations. `indexBuffer` is the device buffer object of the indices.
    bool DrawIndexed(uint32 mode, uint32 byteOffset, uint32 count, uint32 type, const GFXBufferObject* indexBuffer);
    bool DrawIndexedFromMemory(uint32 mode, uint32 byteOffset, uint32 count, uint32 type, const void* indices);
    bool DrawArrays(uint32 mode, uint32 first, uint32 count);

    // The word is marked dirty when it differs from the applied value; otherwise its bit stays as it was.
    // Marked without a branch: a run of inlined setters then keeps the mask in a register and stores it
    // once, where a branch each makes a chain of read-modify-writes through memory.
    void SetState(uint32 word, uint32 value)
    {
        aState[word] = value;
        iDirty |= uint64(value != aAppliedState[word]) << word;
    }
    // A store without the mark, for a run of words each stored once and closed by `CollectDirtyWords`,
    // which marks them all at once: the same marks as `SetState`'s, for less than a compare a word.
    void StoreState(uint32 word, uint32 value) { aState[word] = value; }
    void StoreStateFloat(uint32 word, float value) { StoreState(word, std::bit_cast<uint32>(value)); }
    // Marks every word before the rectangles that differs from its applied copy. A clean word equals
    // its copy, so the words outside the run stay as they were.
    void CollectDirtyWords() { iDirty |= GetChangedWords(); }
    // The words `CollectDirtyWords` compares: those before the viewport.
    static constexpr uint32 kCollectedWordCount = kViewportX;
    void SetStateFloat(uint32 word, float value) { SetState(word, std::bit_cast<uint32>(value)); }
    [[nodiscard]] uint32 GetState(uint32 word) const { return aState[word]; }
    [[nodiscard]] float GetStateFloat(uint32 word) const;
    [[nodiscard]] uint32 GetAppliedState(uint32 word) const { return aAppliedState[word]; }
    [[nodiscard]] bool IsStateDirty(uint32 word) const { return (iDirty >> word) & 1; }
    // Bit k for state word k.
    [[nodiscard]] uint64 GetDirtyMask() const { return iDirty; }
    // Drawing code sets these at every draw; inline, as `SetState` is.
    void SetViewport(uint16 x, uint16 y, uint16 width, uint16 height) { SetRectangle(kViewportX, x, y, width, height); }
    void SetScissor(uint16 x, uint16 y, uint16 width, uint16 height) { SetRectangle(kScissorX, x, y, width, height); }
    // The size of what is drawn into: a scissor over all of it clips nothing and the test stays off
    // (0 x 0, unknown, always tests). A new size sends the scissor again.
    void SetScissorTarget(uint16 width, uint16 height)
    {
        if (width == iScissorTargetWidth && height == iScissorTargetHeight)
            return;
        iScissorTargetWidth = width;
        iScissorTargetHeight = height;
        iDirty |= uint64(0xF) << kScissorX;
    }

    // Writes one field of a stage, marks it with `dirtyBit` and counts the stage as touched. A texture
    // given to a stage raises the end of the stages that may hold one.
    template <typename T>
    void SetStage(uint32 stage, T Stage::*field, std::type_identity_t<T> value, uint32 dirtyBit = 0)
    {
        aStage[stage].*field = value;
        TouchStage(stage, dirtyBit);
        if constexpr (std::is_same_v<T, uint32>)
            if (field == &Stage::iTexture)
            {
                aStage[stage].bVolume = false;
                if (value != 0 && iTexturedStageEnd < stage + 1)
                    iTexturedStageEnd = stage + 1;
            }
    }
    // A 3D texture on the stage.
    void SetStageVolumeTexture(uint32 stage, uint32 texture)
    {
        SetStage(stage, &Stage::iTexture, texture);
        aStage[stage].bVolume = texture != 0;
    }
    void SetStageTexGen(uint32 stage, uint32 code, const float planes[4][4])
    {
        std::memcpy(aStage[stage].aTexGenPlane, planes, sizeof aStage[stage].aTexGenPlane);
        SetStage(stage, &Stage::iTexGenCode, code, Stage::kDirtyTexGen);
    }
    void SetStageTextureMatrix(uint32 stage, bool enabled, const Matrix44& matrix)
    {
        aStage[stage].mTexture = matrix;
        SetStage(stage, &Stage::bTexMatrixEnabled, enabled, Stage::kDirtyTextureMatrix);
    }
    // No coordinate generation and no texture matrix. The planes and matrix held are left: they are
    // read only under a generating code or the matrix flag, which come with their own. Marked only
    // when the stage held either: most stages are cleared at every draw, and a clean bit spares the
    // apply its check.
    void ClearStageCoordinates(uint32 stage)
    {
        Stage& settings = aStage[stage];
        const uint32 dirty = (settings.iTexGenCode != 31 ? Stage::kDirtyTexGen : 0) | (settings.bTexMatrixEnabled ? Stage::kDirtyTextureMatrix : 0);
        settings.iTexGenCode = 31;
        settings.bTexMatrixEnabled = false;
        TouchStage(stage, dirty);
    }
    // A stage's wrap, filter and anisotropy codes and LOD bias in one go, as the mesh stages set them
    // at every draw: one touch, and the bias marked only when it changes.
    void SetStageSampler(uint32 stage, const GFXSamplerSettings& sampler)
    {
        Stage& settings = aStage[stage];
        const uint32 dirty = settings.fLodBias != sampler.fLodBias ? Stage::kDirtyLodBias : 0;
        settings.iWrapS = sampler.iWrapS;
        settings.iWrapT = sampler.iWrapT;
        settings.iMinFilter = sampler.iMinFilter;
        settings.iMagFilter = sampler.iMagFilter;
        settings.iMaxAnisotropy = sampler.iMaxAnisotropy;
        settings.fLodBias = sampler.fLodBias;
        TouchStage(stage, dirty);
    }
    [[nodiscard]] const Stage& GetStage(uint32 stage) const { return aStage[stage]; }
    // No stage at or past this one was given a texture since the last reset.
    [[nodiscard]] uint32 GetTexturedStageEnd() const { return iTexturedStageEnd; }
    [[nodiscard]] uint32 GetTouchedStageCount() const { return iTouchedStageCount; }
    [[nodiscard]] uint32 GetStageCount() const { return iStageCount; }

    // A stream from the device buffer object `buffer`, or from client memory at `pointer` when it is null.
    // With `baseOffset` the base vertex offset displaces it (the position always is). A stream past
    // the last is ignored.
    // Inline: every draw sets its streams, mostly with constant stream numbers, so the flag bit folds away.
    void SetStream(uint32 stream, const GFXBufferObject* buffer, const void* pointer, uint32 stride, uint32 offset, bool baseOffset = false)
    {
        if (stream >= kStreamCount)
            return;
        aStreamBuffer[stream] = buffer;
        aStreamPointer[stream] = buffer ? nullptr : pointer;
        aStreamStride[stream] = stride;
        aStreamOffset[stream] = offset;
        const uint16 bit = GetStreamFlagBit(stream);
        iStreamBaseOffsetFlags = uint16(baseOffset ? iStreamBaseOffsetFlags | bit : iStreamBaseOffsetFlags & ~bit);
    }
    void ClearStreams()
    {
        std::memset(aStreamPointer, 0, sizeof aStreamPointer);
        std::memset(aStreamBuffer, 0, sizeof aStreamBuffer);
        std::memset(aStreamStride, 0, sizeof aStreamStride);
        std::memset(aStreamOffset, 0, sizeof aStreamOffset);
        iStreamBaseOffsetFlags = 0;
        iBaseVertexOffset = 0;
    }
    void SetBaseVertexOffset(uint32 bytes) { iBaseVertexOffset = bytes; }

    // The registers of one kind written since their last upload: from `iFirst` (-1 none) to `iEnd`,
    // one dirty bit a register.
    struct ConstantRange
    {
        int32 iFirst = -1;
        uint32 iEnd = 0;
        uint32 aDirty[kConstantRegisters / 32] = {};
    };
    // Register `reg` takes four floats and feeds uniform `uniform` of the program's table; a register
    // past the last is ignored.
    void SetVertexConstant(uint32 reg, const float value[4], uint8 uniform)
    {
        if (reg >= kConstantRegisters)
            return;
        WriteConstant(aVertexConstants, aVertexConstantUniform, oVertexConstantRange, reg, value, uniform);
        if (iVertexUniformMin < 0 || int32(uniform) < iVertexUniformMin)
            iVertexUniformMin = uniform;
        if (iVertexUniformEnd < uint32(uniform) + 1)
            iVertexUniformEnd = uint32(uniform) + 1;
    }
    void SetFragmentConstant(uint32 reg, const float value[4], uint8 uniform)
    {
        if (reg >= kConstantRegisters)
            return;
        WriteConstant(aFragmentConstants, aFragmentConstantUniform, oFragmentConstantRange, reg, value, uniform);
    }
    [[nodiscard]] uint8 GetVertexConstantUniform(uint32 reg) const { return aVertexConstantUniform[reg]; }
    [[nodiscard]] uint8 GetFragmentConstantUniform(uint32 reg) const { return aFragmentConstantUniform[reg]; }

    // The OpenGL ES 2.0 program of the next draws, with the location arrays found when it was linked
    // (vertex, fragment and sampler tables); the arrays are not owned.
    void SetProgram(uint32 program, const int32* vertexLocations, const int32* fragmentLocations, const int32* samplerLocations);
    // The program is deleted: its name may come back for another, so nothing held for it stays.
    void ForgetProgram(uint32 program);
    [[nodiscard]] uint32 GetProgram() const { return iProgram; }

    void SetProjectionMatrix(const Matrix44& matrix) { mProjection = matrix; }
    void SetViewMatrix(const Matrix44& matrix) { mView = matrix; }
    void SetModelMatrix(const Matrix44& matrix) { mModel = matrix; }
    Array<DirLight, kMemoryTagNone>& EditDirLights() { return aDirLights; }
    Array<PntLight, kMemoryTagNone>& EditPntLights() { return aPntLights; }

    // Refused for id 0. Neither back end reads the slot.
    bool SetOcclusionQuery(uint32 id, uint32 first, uint32 second);
    void ClearOcclusionQuery();
    [[nodiscard]] uint32 GetOcclusionQueryId() const { return iOcclusionQueryId; }

    // Operations that bind or delete GL objects outside the applies call these, so that the current
    // context stops trusting what it last sent: the texture units after a texture was bound for an
    // upload or deleted; the index buffer binding after a buffer was bound for an upload, and the
    // attribute arrays reading `deletedBuffer` (GL resets them to client memory) once it is deleted.
    static void ForgetTextureBindings();
    static void ForgetBufferBindings(uint32 deletedBuffer);

    [[nodiscard]] GFXDevice* GetDevice() const { return pDevice; }
    [[nodiscard]] uint16 GetWidth() const { return iWidth; }
    [[nodiscard]] uint16 GetHeight() const { return iHeight; }
    [[nodiscard]] uint32 GetFrameState() const { return iFrameState; }

private:
    friend class GFXDeviceContextGLES;
    friend class GFXDeviceContextGLES2;
    static_assert(kStateWordCount <= 64, "one dirty bit a word");

    struct ChannelTable
    {
        float aValue[256];
    };
    static constexpr ChannelTable kChannels = []
    {
        ChannelTable table = {};
        for (uint32 byte = 0; byte < 256; ++byte)
            table.aValue[byte] = float(byte) / 255.0f;
        return table;
    }();
    static constexpr uint64 kAllStateBits = (uint64(1) << kStateWordCount) - 1;
    static constexpr uint32 kFrameOpen = 0x1;
    static constexpr uint32 kSceneOpen = 0x2;

    bool OpenBracket(uint32 bit);
    bool CloseBracket(uint32 bit);
    [[nodiscard]] bool HasStencil() const;
    void TouchStage(uint32 stage, uint32 dirtyBit)
    {
        aStage[stage].iDirty |= dirtyBit;
        if (iTouchedStageCount < stage + 1)
            iTouchedStageCount = stage + 1;
    }
    // One flag bit a stream, in the order of the streams after the position, the tangent in the second byte.
    [[nodiscard]] static uint16 GetStreamFlagBit(uint32 stream) { return uint16(stream == kStreamTangent ? 0x100 : (stream == kStreamPosition ? 0 : 1u << stream)); }
    // Registers and their bookkeeping, alike for both kinds.
    static void WriteConstant(float (&registers)[kConstantRegisters][4], uint8* uniforms, ConstantRange& range, uint32 reg, const float value[4],
                              uint8 uniform)
    {
        std::memcpy(registers[reg], value, 4 * sizeof(float));
        uniforms[reg] = uniform;
        if (range.iFirst < 0 || int32(reg) < range.iFirst)
            range.iFirst = int32(reg);
        if (range.iEnd < reg + 1)
            range.iEnd = reg + 1;
        range.aDirty[reg / 32] |= 1u << (reg % 32);
    }
    static constexpr uint64 kRectangleBits = uint64(0xF) << kViewportX | uint64(0xF) << kScissorX;

    // Marks a word to be sent even when it equals its applied copy (GL was given another value).
    void MarkDirty(uint32 word) { iDirty |= uint64(1) << word; }
    // Bit k where state word k, of the collected ones, differs from its applied copy.
    [[nodiscard]] uint64 GetChangedWords() const;
    // Ends an apply: the dirty words in `left`, which it did not send, are copied to the applied state;
    // a clean word already equals its applied copy.
    void Commit(uint64 left)
    {
        for (; left; left &= left - 1)
        {
            const uint32 word = uint32(std::countr_zero(left));
            aAppliedState[word] = aState[word];
        }
        iDirty = 0;
    }
    // Two words to a compare: a rectangle mostly comes back as it was applied. A word is marked
    // where its half of the pair's difference is not 0.
    void SetRectangle(uint32 first, uint16 x, uint16 y, uint16 width, uint16 height)
    {
        const uint64 values[2] = {x | uint64(y) << 32, width | uint64(height) << 32};
        uint64 applied[2];
        std::memcpy(aState + first, values, sizeof values);
        std::memcpy(applied, aAppliedState + first, sizeof applied);
        if (values[0] == applied[0] && values[1] == applied[1])
            return;
        const uint64 low = values[0] ^ applied[0], high = values[1] ^ applied[1];
        const uint64 changed = uint64(uint32(low) != 0) | uint64(low >> 32 != 0) << 1 | uint64(uint32(high) != 0) << 2 | uint64(high >> 32 != 0) << 3;
        iDirty |= changed << first;
    }
    // Viewport and scissor words, when dirty.
    void ApplyRectangles()
    {
        if ((iDirty & kRectangleBits) != 0)
            SendRectangles();
    }
    void SendRectangles();
    // The scissor box and the test, or the test off when the box covers the whole target.
    void SendScissor();
    // The wrap and filter settings of stage `unit`'s bound texture; nothing when this unit last sent
    // the same ones for the same texture.
    void ApplyTextureParameters(uint32 unit, bool mirrored, bool mipmaps);
    // The active texture unit and the texture of `unit`, each sent only when GL holds another (the
    // compare inline: the applies ask for every unit at every draw).
    void SelectTextureUnit(uint32 unit)
    {
        if (iActiveTextureUnit != unit)
            SendActiveTextureUnit(unit);
    }
    void BindTextureUnit(uint32 unit, uint32 texture)
    {
        if (aBoundTextures[unit] != texture)
            SendTextureBinding(unit, texture);
    }
    void SendActiveTextureUnit(uint32 unit);
    void SendTextureBinding(uint32 unit, uint32 texture);
    // GL texture units the applies visit: the device's, at most eight.
    [[nodiscard]] uint32 GetTextureUnitCount() const;
    // Inline, as the setters are: the applies ask for every stream at every draw.
    [[nodiscard]] const void* GetStreamAddress(uint32 stream) const
    {
        const bool displaced = stream == kStreamPosition || (iStreamBaseOffsetFlags & GetStreamFlagBit(stream)) != 0;
        const uintptr_t base = aStreamBuffer[stream] ? 0 : reinterpret_cast<uintptr_t>(aStreamPointer[stream]);
        return reinterpret_cast<const void*>(base + aStreamOffset[stream] + (displaced ? iBaseVertexOffset : 0));
    }
    [[nodiscard]] bool HasStream(uint32 stream) const { return aStreamBuffer[stream] != nullptr || aStreamPointer[stream] != nullptr; }
    // The GL buffer a stream binds: its object's, or 0 for client memory.
    [[nodiscard]] uint32 GetStreamBufferName(uint32 stream) const { return aStreamBuffer[stream] ? aStreamBuffer[stream]->iName : 0; }
    // Sends the draw `issue` once the back end has bound the streams; they stay bound until a draw
    // that does not read them or the next reset.
    template <typename Issue>
    bool Draw(Issue issue);
    void BindIndexBuffer(uint32 name);

    static GFXDeviceContext* pCurrent;
    static const GFXDeviceBackend* pBackend;

    GFXDevice* pDevice = nullptr;
    uint16 iWidth = 0;
    uint16 iHeight = 0;
    uint16 iScissorTargetWidth = 0;
    uint16 iScissorTargetHeight = 0;
    uint32 iFrameState = 0;

    int32 iVertexUniformMin = -1;
    uint32 iVertexUniformEnd = 0;
    ConstantRange oVertexConstantRange;
    ConstantRange oFragmentConstantRange;

    uint32 iProgram = 0;
    // What each uniform slot of `iUniformValuesProgram` was last given, so that an unchanged value is
    // not sent again.
    uint32 iUniformValuesProgram = 0;
    float aVertexUniformValues[96][4] = {};
    // The model-view-projection matrix slot's, four columns wide.
    float aModelViewProjValues[4][4] = {};
    float aFragmentUniformValues[192][4] = {};
    const int32* pVertexUniformLocations = nullptr;
    const int32* pFragmentUniformLocations = nullptr;
    const int32* pSamplerLocations = nullptr;
    uint32 iTouchedStageCount = 0;
    uint32 iTexturedStageEnd = 0;
    uint32 iStageCount = 0;
    // The fixed pipeline's texture units switched on, a bit a unit, as last sent, and the units whose
    // switch is known (none after a reset). Switching a unit off and on again costs llvmpipe a new
    // fragment program.
    uint32 iEnabledTextureUnits = 0;
    uint32 iKnownTextureUnits = 0;

    const void* aStreamPointer[kStreamCount] = {};
    const GFXBufferObject* aStreamBuffer[kStreamCount] = {};
    uint16 iStreamBaseOffsetFlags = 0;
    uint32 aStreamStride[kStreamCount] = {};
    uint32 aStreamOffset[kStreamCount] = {};
    uint32 iBaseVertexOffset = 0;

    // One 64-bit mask, of another type than the words: the setters' stores to the words do not make
    // the compiler reload it, and the apply's load is as wide as the setters' store.
    uint64 iDirty = kAllStateBits;
    uint32 aState[kStateWordCount] = {};
    uint32 aAppliedState[kStateWordCount] = {};
    Stage aStage[kMaxStages] = {};

    float aVertexConstants[kConstantRegisters][4] = {};
    uint8 aVertexConstantUniform[kConstantRegisters] = {};
    float aFragmentConstants[kConstantRegisters][4] = {};
    uint8 aFragmentConstantUniform[kConstantRegisters] = {};
    Array<DirLight, kMemoryTagNone> aDirLights;
    Array<PntLight, kMemoryTagNone> aPntLights;
    Matrix44 mProjection;
    Matrix44 mView;
    Matrix44 mModel;
    // The program back end's products of the three matrices above as they were at the last upload,
    // worked out again only when one of them changed; the inverse only once a program asks for it.
    struct MatrixProducts
    {
        Matrix44 mProjection;
        Matrix44 mView;
        Matrix44 mModel;
        Matrix44 mModelView;
        Matrix44 mModelViewProj;
        Matrix44 mModelViewInverse;
        bool bKnown;
        bool bInverseKnown;
    };
    MatrixProducts oProducts = {};
    LightTerms oLightTerms = {};
    // Facts of the program in use beyond its held values, valid and forgotten with them: a family of
    // uniforms whose inputs did not change, or that the program lacks, is passed over whole.
    struct ProgramFacts
    {
        // The emissive, specular and shininess words the material uniforms were made from.
        uint32 aMaterial[3];
        bool bMaterialSent;
        // The program has texture-generation or texture-matrix slots.
        bool bStageSlots;
    };
    ProgramFacts oProgramFacts = {};

    uint32 aOcclusionQueryParams[2] = {};
    uint32 iOcclusionQueryId = 0;
    uint32 iLastProgram = 0;
    // The attribute arrays and the index buffer the last draws left on: they stay from draw to draw,
    // which spares the driver a vertex-layout change each draw, and go off at every reset.
    uint32 iEnabledAttributes = 0;
    uint32 iBoundIndexBuffer = 0;

    // A stage's wrap, filter and anisotropy codes, and the device facts their translation reads.
    static constexpr uint32 kTranslateMirrored = 0x1;
    static constexpr uint32 kTranslateMipmaps = 0x2;
    static constexpr uint32 kTranslateAnisotropic = 0x4;
    struct SamplerCodes
    {
        uint32 aStage[5];
        uint32 iTranslation;
    };

    // What GL holds as the applies last sent it, kUnknown where it may hold anything: a draw that
    // repeats the previous draw's textures and arrays then sends none of them again.
    struct TextureParameters
    {
        uint32 iTexture;
        int32 aValues[4];
        float fAnisotropy;
        // What the values were translated from.
        SamplerCodes oCodes;
    };
    [[nodiscard]] static constexpr uint32 GetSamplerTranslation(bool mirrored, bool mipmaps, bool anisotropic)
    {
        return (mirrored ? kTranslateMirrored : 0) | (mipmaps ? kTranslateMipmaps : 0) | (anisotropic ? kTranslateAnisotropic : 0);
    }
    // Keyed on the stage's codes and what their translation reads: the same codes for the texture this
    // unit last sent them for translate to what the texture holds.
    [[nodiscard]] bool HoldsTextureParameters(uint32 unit, uint32 translation) const
    {
        const TextureParameters& applied = aAppliedTextureParameters[unit];
        return applied.iTexture == aStage[unit].iTexture && applied.oCodes.iTranslation == translation &&
               std::memcmp(applied.oCodes.aStage, &aStage[unit].iWrapS, sizeof applied.oCodes.aStage) == 0;
    }
    // The part of `ApplyTextureParameters` that translates and sends, apart: the steady draw only compares.
    [[gnu::noinline]] void SendTextureParameters(uint32 unit, uint32 translation);
    struct AttributeSource
    {
        uint32 iBuffer;
        uint32 iStride;
        const void* pAddress;
        const void* pFormat;
        bool operator==(const AttributeSource&) const = default;
    };
    uint32 iActiveTextureUnit = kUnknown;
    uint32 aBoundTextures[kMaxStages];
    TextureParameters aAppliedTextureParameters[kMaxStages];
    // The program whose samplers were given their units; a program keeps them for its life.
    uint32 iSamplerProgram = 0;
    // The units, a bit each, whose sampler `iSamplerProgram` reads, below the device's unit count.
    uint32 iSamplerUnits = 0;
    // The program back end's attribute locations, or the fixed pipeline's client arrays (vertex,
    // normal, colour, then a texture-coordinate array a unit).
    static constexpr uint32 kClientArraySlots = 3 + kMaxStages;
    static constexpr uint32 kSourceSlots = kClientArraySlots > kAttributeLocations ? kClientArraySlots : kAttributeLocations;
    AttributeSource aAttributeSources[kSourceSlots];
    // The stream records as the program back end's attribute bind last found them, when `bValid`: the
    // bind left every array as those records give it, so the same records by value bind nothing. Only
    // the bind, a reset and a buffer deletion change what GL holds for the arrays; they clear `bValid`.
    struct BoundStreams
    {
        const void* aPointer[kStreamCount];
        const GFXBufferObject* aBuffer[kStreamCount];
        uint32 aStride[kStreamCount];
        uint32 aOffset[kStreamCount];
        uint32 iBaseVertexOffset;
        uint16 iBaseOffsetFlags;
        bool bValid;
    };
    BoundStreams oBoundStreams = {};
    void ForgetTextures();

    FixedFunctionSent oFixedSent = {};
};
}
