#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/HashTable.h"
#include "EngineCore/LowLevel/Foundation/Timer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFX2DItemSettings.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXAmbientOcclusionSettings.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXClearSettings.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceBackend.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXLightingPasses.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXMeshDrawSettings.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXPostPass.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXPostProcessSettings.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXShadowReceiverSettings.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXStageCodes.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXTextureStoragePool.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXWindowSettings.h"
#include "EngineCore/LowLevel/Graphics/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureObject.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureObjectSettings.h"

namespace Quorin::EngineCore
{
class Buffer;
class GFX2DLayer;
class GFXCurve;
class GFXDeviceContext;
class GFXDeviceHost;
class GFXFont;
class GFXIndexBuffer;
class GFXMesh;
class GFXMaterial;
class GFXPixelBuffer;
class GFXDynamicVertexBuffer;
class GFXTexture;
class GFXVertexBuffer;
class PakFile;
class String;
class Matrix44;
class Vector2;
struct GFXBufferObject;
struct GFXBufferObjectHost;
struct GFXFramebufferFunctions;
struct GFXTextureHost;
struct GFXLight;
struct GFXPixelBlock;
struct GFXProgramCaches;
struct GFXProgramDescriptorInputs;
struct GFXDrawMaterial;
struct GFXTexCoordModifier;

// The graphics device: one front over the OpenGL ES 1.1 and 2.0 back ends, chosen by the context the
// platform made current. The kernel constructs it; the client initialises it once it has a window.
class GFXDevice
{
public:
    static constexpr uint8 kBackendNone = 0;
    static constexpr uint8 kBackendGLES = 2;
    static constexpr uint8 kBackendGLES2 = 3;
    static constexpr uint32 kMaxSwapInterval = 4;
    static constexpr uint32 kMaxVertexLightsPerPass = 6;
    static constexpr uint32 kMaxPixelLightsPerPass = 12;

    struct DisplayMode
    {
        uint16 iWidth;
        uint16 iHeight;
        uint16 iPixelsPerInch;
    };

    // What one frame drew, and what the program caches built during it.
    struct FrameStatistics
    {
        uint32 iDrawCalls;
        uint32 iOcclusionQueryDraws;
        uint32 iTriangles;
        uint32 iVertices;
        uint32 aLightCounters[2];
        uint32 iCompiledShaders;
        uint32 iLinkedPrograms;
        float fShaderCompileTime;
        float fProgramLinkTime;
    };

    GFXDevice();
    ~GFXDevice();
    GFXDevice(const GFXDevice&) = delete;
    GFXDevice& operator=(const GFXDevice&) = delete;

    // The platform side: the current GL context, the main screen and the GL entry points. Set by the
    // platform layer before `Init`; not owned.
    void SetHost(GFXDeviceHost* host) { pHost = host; }
    [[nodiscard]] GFXDeviceHost* GetHost() const { return pHost; }

    // Picks the back end from the current context, makes the window's render target and reads the
    // capabilities. True when the device is initialised.
    bool Init(const GFXWindowSettings& window);
    // Releases what initialisation made; a device that was never initialised does nothing. True.
    bool Shutdown();
    [[nodiscard]] bool IsInitialized() const { return (iDeviceFlags & kDeviceFlagInitialized) != 0; }
    [[nodiscard]] uint8 GetBackendType() const { return pBackend ? pBackend->iType : kBackendNone; }
    // Shadow maps are drawn through framebuffer objects, and only the 2.0 back end has the programs
    // that read them.
    [[nodiscard]] bool SupportsDynamicShadows() const { return oCaps.bFramebufferObjects && HasProgramBackend(); }
    [[nodiscard]] const GFXDeviceCaps& GetCaps() const { return oCaps; }
    // The one capability that is a preference rather than a finding, so it may be changed.
    void SetStateSortedOpaqueOrder(bool on) { oCaps.bStateSortedOpaqueOrder = on; }
    [[nodiscard]] bool IsWindowFullscreen() const;
    // Nothing to hand to native plug-ins on this host.
    [[nodiscard]] void* GetNativeDeviceHandle() const { return nullptr; }

    // Nothing while rendering is suspended; otherwise the current context flushes (with `finish`, waits).
    void Flush(bool finish);

    [[nodiscard]] GFXRenderTarget* GetMainRenderTarget() const { return pDefaultRenderTarget; }
    [[nodiscard]] GFXRenderTarget* GetCurrentRenderTarget() const { return pCurrentRenderTarget; }
    // Holds a reference on the target and makes its context current.
    bool SetCurrentRenderTarget(GFXRenderTarget* target);
    // The brackets of the current context; false without one.
    bool BeginFrame();
    bool EndFrame();
    // Opens the scene on the current target, clearing what the flags ask with the default clear colour.
    bool BeginScene(bool clearColor, bool clearDepth, uint8 clearStencil);
    bool EndScene();
    [[nodiscard]] bool IsInScene() const { return bInScene; }
    // Clears the current target as the settings ask; false without a current context.
    bool Clear(const GFXClearSettings& settings);
    // 0xRRGGBBAA; opaque black until the client sets it.
    void SetDefaultClearColor(uint32 rgba) { iDefaultClearColor = rgba; }
    [[nodiscard]] uint32 GetDefaultClearColor() const { return iDefaultClearColor; }
    // Nothing while rendering is suspended. Ends the frame's statistics and refreshes the device time.
    bool Present();
    [[nodiscard]] uint32 GetPresentedFrameCount() const { return iPresentedFrames; }
    // Seconds since the device was constructed, as of the last `Present`.
    [[nodiscard]] float GetDeviceTime() const { return fDeviceTime; }
    [[nodiscard]] const FrameStatistics& GetFrameStatistics() const { return oFrameStatistics; }
    [[nodiscard]] const FrameStatistics& GetLastFrameStatistics() const { return oLastFrameStatistics; }
    FrameStatistics& EditFrameStatistics() { return oFrameStatistics; }

    // Reads a rectangle of the current target as RGBA8, rows from the top of the image down, into
    // `pixels` (width * height * 4 bytes). The rectangle (from the top-left corner) is clamped to the
    // target: `width` and `height` come back as the size read. False without a current target, or when
    // nothing of the rectangle lies on it.
    bool ReadPixels(uint16 x, uint16 y, uint16& width, uint16& height, uint8* pixels) const;
    // The OpenGL ES read of a rectangle of the current target into `buffer`, rows from the bottom as GL
    // keeps them; false when the buffer is too small or GL refuses its format.
    bool ReadPixelsGLES(const GFXRenderTarget& target, GFXPixelBuffer& buffer, uint16 x, uint16 y, uint16 width, uint16 height) const;

    // The platform's answers: the current context's API (`GFXDeviceHost` constants), the main screen
    // in points, and its pixels per inch.
    [[nodiscard]] uint32 GetCurrentContextAPI() const;
    [[nodiscard]] uint32 GetMainScreenWidth() const;
    [[nodiscard]] uint32 GetMainScreenHeight() const;
    [[nodiscard]] uint32 GetMainScreenDPI() const;
    // The pixels per inch of a screen of `scale` on the machine `machine` (null when unknown).
    [[nodiscard]] static uint32 ComputeScreenDPI(float scale, const char* machine);
    [[nodiscard]] const Array<DisplayMode, kMemoryTagNone>& GetDisplayModes() const { return aDisplayModes; }
    [[nodiscard]] uint16 GetDisplayPPI() const { return iDisplayPPI; }
    [[nodiscard]] float GetPixelAspectRatio() const { return fPixelAspectRatio; }

    // Changes nothing unless the back end can suspend rendering (neither can).
    void SetRenderingSuspended(bool suspended);
    [[nodiscard]] bool IsRenderingSuspended() const { return bRenderingSuspended; }
    // Stored, at most 4 (signed); the OpenGL ES back ends ignore it.
    void SetSwapInterval(int32 interval);
    [[nodiscard]] uint32 GetSwapInterval() const { return iSwapInterval; }
    // Degrees: 0, 90, -90 or 180.
    // The client's device tuning word, handed over before `Init` and passed through as it is.
    void SetTuningWord(uint32 word) { iTuningWord = word; }
    [[nodiscard]] uint32 GetTuningWord() const { return iTuningWord; }
    void SetScreenRotation(int16 degrees) { iScreenRotation = degrees; }
    [[nodiscard]] int16 GetScreenRotation() const { return iScreenRotation; }

    // The capability query reports what the hardware allows; before, anisotropy 1 and no bias.
    void SetTextureLimits(uint32 maxAnisotropy, float maxMipmapBias);
    [[nodiscard]] uint32 GetMaxAnisotropy() const { return iMaxAnisotropy; }
    [[nodiscard]] float GetMaxMipmapBias() const { return fMaxMipmapBias; }
    // Bounded by the maximum anisotropy.
    void SetAnisotropyLevel(uint32 level);
    [[nodiscard]] uint32 GetAnisotropyLevel() const { return iAnisotropyLevel; }
    // Clamped to [-maximum, maximum]; a NaN gives -maximum.
    void SetMipmapBias(float bias);
    [[nodiscard]] float GetMipmapBias() const { return fMipmapBias; }

    // The back end's capabilities: the two kinds of shader programs, and whether the fixed-function
    // pipeline is there to fall back on.
    void SetProgramCapabilities(bool firstKind, bool secondKind, bool fixedFunction);
    // Quality 2 takes every program kind the hardware has; 1 only the first, the second only without
    // a fixed-function pipeline; 0 programs only where there is no fixed-function pipeline. False,
    // with nothing changed, for other values.
    bool SelectShaderQuality(uint32 quality);
    [[nodiscard]] bool IsProgramSwitchOn(uint32 index) const { return index < 2 && aProgramSwitches[index]; }
    // Makes the pair that `keys` (vertex low, vertex high, fragment low, fragment high) names current;
    // kind 0 is a generic pair, 1 a special one. False without programs or for another kind.
    bool SetupProgramFromDescriptor(uint8 kind, const uint32 keys[4]);
    // With dumping on, every created shader's source is saved under the root folder's "Shaders".
    void SetDumpShaders(bool dump) { bDumpShaders = dump; }
    [[nodiscard]] bool IsDumpShaders() const { return bDumpShaders; }

    void SetSlopeScaleDepthBiasEnabled(bool enabled) { bSlopeScaleDepthBias = enabled; }
    [[nodiscard]] bool IsSlopeScaleDepthBiasEnabled() const { return bSlopeScaleDepthBias; }
    // The switch beside it, which engine option 72 drives.
    void SetSecondDepthBiasSwitch(bool enabled) { bSecondDepthBiasSwitch = enabled; }
    [[nodiscard]] bool IsSecondDepthBiasSwitch() const { return bSecondDepthBiasSwitch; }
    // At most 6 and 12.
    // The GL buffer objects of vertex and index buffers. Creation stores a new record of `byteSize`
    // bytes in `slot` (null on failure); the stride and index size are not used. An update with
    // `orphan` first re-specifies the whole store so that a buffer the GPU still reads need not be
    // waited for; it is refused past the end of the store. Destruction frees the record and nulls the
    // slot; a null slot or an uninitialised device does nothing.
    bool CreateVertexBufferObject(GFXBufferObject*& slot, uint32 stride, uint32 byteSize, bool dynamic, const void* data = nullptr);
    bool CreateIndexBufferObject(GFXBufferObject*& slot, uint32 indexSize, uint32 byteSize, bool dynamic, const void* data = nullptr);
    bool UpdateVertexBufferObject(GFXBufferObject* record, uint32 byteOffset, uint32 byteSize, const void* data, bool orphan);
    bool UpdateIndexBufferObject(GFXBufferObject* record, uint32 byteOffset, uint32 byteSize, const void* data, bool orphan);
    void DestroyVertexBufferObject(GFXBufferObject*& slot);
    void DestroyIndexBufferObject(GFXBufferObject*& slot);
    [[nodiscard]] uint32 GetVertexBufferObjectCount() const { return aVertexBufferObjects.GetCount(); }
    [[nodiscard]] uint32 GetIndexBufferObjectCount() const { return aIndexBufferObjects.GetCount(); }

    // A GL texture as the settings ask. A size past the limits, a format pair not accepted or missing
    // from the context, or data too short for the levels is refused with the slot 0; a texture already
    // made is then deleted. Storage asked for with `bReuseStorage` comes from a released texture of
    // the same shape when one is kept.
    bool CreateTextureObject(uint32& slot, const GFXTextureObjectSettings& settings);
    // False for texture 0, a source format that is not uncompressed, or data too short.
    bool UpdateTextureObject(uint32 name, const GFXTextureUpdateSettings& settings);
    void DestroyTextureObject(uint32& slot);
    // Keeps the storage of a streamed texture that goes away for the next one of its shape (deleting
    // what a full pool lets go); the name is the device's from then on and the slot is zeroed.
    void ReleaseTextureStorage(GFXTextureObject& storage);
    [[nodiscard]] uint32 GetTextureObjectCount() const { return aTextureObjects.GetCount(); }
    [[nodiscard]] uint32 GetKeptTextureStorageCount() const { return oTextureStoragePool.GetCount(); }
    // A depth renderbuffer: 24 bits for format 15, 16 bits for every other. Needs framebuffer objects;
    // `samples` is not used, as no back end renders multisampled into textures.
    bool CreateRenderBuffer(uint32& slot, uint8 format, uint32 width, uint32 height, uint32 samples);
    void DestroyRenderBuffer(uint32& slot);
    [[nodiscard]] uint32 GetRenderBufferCount() const { return aRenderBuffers.GetCount(); }
    // The functions through which texture resources reach this device's texture objects.
    [[nodiscard]] GFXTextureHost GetTextureHost();
    // This platform has no native texture object beside the GL one.
    uint32 CreateTextureNativeObject() const { return 0; }
    void DestroyTextureNativeObject() const {}

    void SetMaxVertexLightsPerPass(uint32 count)
    {
        iMaxVertexLights = count < kMaxVertexLightsPerPass ? count : kMaxVertexLightsPerPass;
        UpdateLightLimits();
    }
    void SetMaxPixelLightsPerPass(uint32 count)
    {
        iMaxPixelLights = count < kMaxPixelLightsPerPass ? count : kMaxPixelLightsPerPass;
        UpdateLightLimits();
    }
    [[nodiscard]] uint32 GetMaxVertexLightsPerPass() const { return iMaxVertexLights; }
    [[nodiscard]] uint32 GetMaxPixelLightsPerPass() const { return iMaxPixelLights; }

    // Framebuffers and the device's own resources.
    // A framebuffer's attachments as its creator gave them, with the object it tied to it and the
    // address of its handle, which the device zeroes when it deletes the framebuffer at shutdown.
    struct FBOData
    {
        const GFXTextureObject* pColor;
        const GFXTextureObject* pDepth;
        void* pFurther;
        uint32* pHandleSlot;
    };
    // Attachments that a framebuffer switch may throw away instead of storing.
    static constexpr uint8 kDiscardColor = 0x1;
    static constexpr uint8 kDiscardDepth = 0x2;
    static constexpr uint8 kDiscardStencil = 0x4;
    // Offscreen: a colour texture with a depth renderbuffer or depth texture. Render texture: colour
    // and depth as offscreen, or a depth texture alone. The handle is 0 when refused or incomplete;
    // the attachments must outlive the framebuffer.
    bool CreateOffscreenFramebuffer(const GFXTextureObject* color, const GFXTextureObject* depth, void* further, uint32& handle);
    bool CreateRenderTextureFramebuffer(const GFXTextureObject* color, const GFXTextureObject* depth, void* further, uint32& handle);
    // A 0 handle does nothing; the handle becomes 0.
    void DestroyOffscreenFramebuffer(uint32& handle);
    void DestroyRenderTextureFramebuffer(uint32& handle);
    // Binds the framebuffer, remembering the binding to go back to, and fits the viewport to it. An
    // offscreen framebuffer is refused while a render-texture one is active.
    bool EnableOffscreenFramebuffer(uint32 handle);
    bool EnableRenderTextureFramebuffer(uint32 handle);
    // Goes back to the remembered binding, discarding the attachments of `discardFlags` first where the
    // driver can.
    bool DisableOffscreenFramebuffer(uint8 discardFlags);
    bool DisableRenderTextureFramebuffer(uint8 discardFlags);
    // Whether the bound framebuffer is complete; logs why not.
    bool CHECK_FRAMEBUFFER_STATUS() const;
    [[nodiscard]] uint32 GetActiveOffscreenFramebuffer() const { return oOffscreenFramebuffers.iActive; }
    [[nodiscard]] uint32 GetActiveRenderTextureFramebuffer() const { return oRenderTextureFramebuffers.iActive; }
    [[nodiscard]] const FBOData& GetActiveOffscreenData() const { return oOffscreenFramebuffers.oActiveData; }
    [[nodiscard]] const FBOData& GetActiveRenderTextureData() const { return oRenderTextureFramebuffers.oActiveData; }
    [[nodiscard]] uint32 GetOffscreenFramebufferCount() const { return oOffscreenFramebuffers.oRecords.GetCount(); }
    [[nodiscard]] uint32 GetRenderTextureFramebufferCount() const { return oRenderTextureFramebuffers.oRecords.GetCount(); }

    static constexpr uint32 kAOSampleKernelSize = 32;
    static constexpr uint32 kRandomNormalTextureSize = 16;
    // Sample offsets of the ambient-occlusion pass, the same on every run: built from fixed seeds,
    // leaving the engine's generators as they were.
    [[nodiscard]] const float (&GetAOSampleKernel() const)[kAOSampleKernelSize][4] { return aAOSampleKernel; }
    // The random-normal texture's RGBA bytes, the same on every run; the generator is left as it was.
    static void BuildRandomNormals(uint8 (&pixels)[kRandomNormalTextureSize * kRandomNormalTextureSize * 4]);
    // The device's own textures are temporary texture resources of the factory, made on this device
    // (the one the textures' device host names): none without them.
    // Opaque white, 8 by 8: what draws sample when a material has no texture. Made with the capabilities.
    bool CreateDefaultTexture();
    [[nodiscard]] GFXTexture* GetDefaultTexture() const { return pDefaultTexture; }
    // A material of the defaults, for draws that come without one; made with the default texture as a
    // temporary resource of the factory (none without a factory that makes materials).
    bool CreateDefaultMaterial();
    [[nodiscard]] GFXMaterial* GetDefaultMaterial() const { return pDefaultMaterial; }
    // Made on first need; true when the texture is there.
    bool CheckCreateRandomNormalTexture();
    [[nodiscard]] GFXTexture* GetRandomNormalTexture() const { return pRandomNormalTexture; }
    // The projector pass's two textures, white and grey with a transparent top and bottom row; a
    // texture that cannot be made stays null.
    void CheckCreateProjectorResources();
    [[nodiscard]] GFXTexture* GetProjectorTexture(uint32 index) const { return aProjectorTextures[index < 2 ? index : 0]; }
    // The buffers immediate drawing writes into, one per kind of drawing.
    enum DynamicBuffer : uint8
    {
        kDynamicBuffer2D,
        kDynamicBufferSkinning,
        kDynamicBufferParticles1,
        kDynamicBufferParticles2,
        kDynamicBufferTrail,
        kDynamicBufferBillboard,
        kDynamicBufferCurve,
        kDynamicBufferCount
    };
    // The buffer with room for at least `vertexCount` vertices: made on first need, grown by its kind's
    // rule, new vertices set up as its drawing expects. Null when memory runs out or while it is locked.
    GFXDynamicVertexBuffer* CheckCreateDynamicBuffer(DynamicBuffer which, uint32 vertexCount);
    [[nodiscard]] GFXDynamicVertexBuffer* GetDynamicBuffer(DynamicBuffer which) const { return which < kDynamicBufferCount ? aDynamicBuffers[which] : nullptr; }
    // Everything above, in the order shutdown releases it; releasing twice does nothing more.
    void ReleaseInternalResources();

    // Programs of the OpenGL ES 2.0 back end, named by 64-bit keys: generic ones by the keys of the
    // pass's descriptors, special ones by their catalogue id. Everything is made on first use and kept
    // for the run; on OpenGL ES 1.x every creation and link is false.
    struct VertexProgramDescriptor;
    struct FragmentProgramDescriptor;
    struct VertexProgram;
    struct FragmentProgram;
    struct LinkedProgram;
    [[nodiscard]] const VertexProgramDescriptor& GetVertexProgramDescriptor() const;
    VertexProgramDescriptor& EditVertexProgramDescriptor();
    [[nodiscard]] const FragmentProgramDescriptor& GetFragmentProgramDescriptor() const;
    // Fill the device's descriptors for the pass; the fragment one reads the vertex one. True.
    bool BuildVertexProgramDescriptor(const GFXProgramDescriptorInputs& inputs);
    bool BuildFragmentProgramDescriptor(const GFXProgramDescriptorInputs& inputs);
    [[nodiscard]] bool IsSkinningNeeded() const { return bSkinningNeeded; }
    [[nodiscard]] bool IsSkinningOnGPU() const { return bSkinningOnGPU; }
    // 0 when the device has no program of that kind.
    [[nodiscard]] uint64 ComputeGenericVertexProgramKey(const VertexProgramDescriptor& descriptor) const;
    [[nodiscard]] uint64 ComputeGenericFragmentProgramKey(const FragmentProgramDescriptor& descriptor) const;
    // Kind 0 generic, 1 special; type 0 vertex, 1 fragment.
    [[nodiscard]] bool IsProgramKeySupported(uint8 kind, uint8 programType, uint32 keyLow, uint32 keyHigh) const;
    // The pair of the device's two descriptors.
    bool SetupGenericProgram();
    // Make the pair current in the current context, creating and linking what is missing. A pair
    // that cannot be made is remembered: later setups fail at once, without GL calls or log lines.
    bool SetupGenericProgramPair(uint64 vertexKey, uint64 fragmentKey);
    bool SetupSpecialProgram(uint64 vertexKey, uint64 fragmentKey);
    bool CheckCreateGenericVertexProgram(uint64 key);
    bool CheckCreateSpecialVertexProgram(uint64 key);
    bool CheckCreateGenericFragmentProgram(uint64 key);
    bool CheckCreateSpecialFragmentProgram(uint64 key);
    // Links the pair of a family (`GFXProgramKeys` kinds), from its stored binary when there is one.
    bool LinkProgramPair(uint32 family, const uint128& linkedKey);
    [[nodiscard]] const GFXProgramCaches& GetProgramCaches() const { return *pProgramCaches; }

    // The linked programs kept as driver binaries in the cache folder's "Shaders", where the driver
    // hands them out: a pair saved in one run is loaded in the next without compiling its shaders.
    // Both do nothing (false, 0) without program binaries.
    bool SaveLinkedProgramBinary(const uint128& linkedKey, uint32 program, uint32 family);
    uint32 LoadLinkedProgramBinary(const uint128& linkedKey, uint32 family);

    // Shader lists for scripts: space-separated tokens such as "G0000000100000005.vps" (family
    // letter, key, stage). The compiled and the failed programs of the four shader caches; the
    // list's programs with the variants of each generic key that have fewer lights; and compiling a
    // list ahead of its draws (pair tokens are set up and left current).
    [[nodiscard]] String GetFailedToCompileShaderList() const;
    [[nodiscard]] String GetCompiledShaderList() const;
    [[nodiscard]] String GetEstimatedShaderVariations(const String& list) const;
    void CompileShaderList(const String& list);

    // Deleting programs: one driver object (false for 0 and on OpenGL ES 1.x), or a whole stage's
    // caches of both families (false on OpenGL ES 1.x).
    bool DestroyVertexProgram(uint32 name);
    bool DestroyFragmentProgram(uint32 name);
    bool DestroyLinkedProgram(uint32 name);
    bool DestroyAllVertexPrograms();
    bool DestroyAllFragmentPrograms();
    bool DestroyAllLinkedPrograms();
    // Empties every cache, failed keys included, then makes again what they held until `budget`
    // seconds have passed (with binaries, only the linked programs); the rest is made when draws
    // need it. True when the re-creation ended within the budget; false on OpenGL ES 1.x.
    bool DestroyAllShaders(float budget);
    // These back ends take no precompiled programs from packs.
    bool LoadPackedPrograms(const PakFile* /*pack*/) const { return false; }

private:
    friend class GFXDeviceGLES;
    friend class GFXDeviceGLES2;

    static constexpr uint8 kDeviceFlagInitialized = 0x1;

    void LogStartup(const GFXWindowSettings& window);
    // What the drawable and the device-type query granted of what the window settings asked.
    static void LogGranted(const GFXWindowSettings& window);
    [[nodiscard]] bool GetCurrentDisplayMode(DisplayMode& mode) const;
    // Both back ends make their window the same way.
    GFXRenderTarget* CreateWindow(const GFXWindowSettings& settings);
    // The window's read-back for screenshots: its whole surface, bottom row first, while it is current.
    static bool ReadTargetPixels(const GFXRenderTarget& target, Buffer& storage, GFXPixelBlock& block, void* device);
    // The window's copy into a texture, while it is current.
    static bool CopyTargetToTexture(const GFXRenderTarget& target, const GFXTextureObject& texture, void* device);
    // The capability query's common end: the default target and the filled mark.
    void BeginCapabilityQuery();
    // The target's viewport with scale 1, as clears, scenes and framebuffer switches set it.
    void SetupViewport() { SetupViewport(1.0f, nullptr); }
    using BufferObjectList = Array<GFXBufferObject*, kMemoryTagBuffers>;
    // A buffer object of GL binding `iTarget`, refused where the capabilities do not allow its kind.
    struct BufferObjectRequest
    {
        uint32 iTarget = 0;
        bool bAllowed = false;
        uint32 iByteSize = 0;
        bool bDynamic = false;
        const void* pData = nullptr;
    };
    bool CreateBufferObject(BufferObjectList& list, GFXBufferObject*& slot, const BufferObjectRequest& request);
    static bool UpdateBufferObject(uint32 target, GFXBufferObject* record, uint32 byteOffset, uint32 byteSize, const void* data, bool orphan);
    void DestroyBufferObject(BufferObjectList& list, GFXBufferObject*& slot);
    // Binds to the first unit's GL `target` for an upload.
    void BindTextureForUpload(uint32 name, uint32 target) const;
    // A new GL name, counted and bound for its upload; false when the driver gives none.
    bool GenerateTextureForUpload(uint32& slot, uint32 target);
    // What a new texture samples until the context sets it: nearest, clamped.
    static void SetUploadSampling(uint32 target, uint32 levelCount);
    // A 3D texture of one level, where the context has them.
    bool CreateVolumeTextureObject(uint32& slot, const GFXTextureObjectSettings& settings);

    // The back end the context's API chose; it stays after shutdown.
    const GFXDeviceBackend* pBackend = nullptr;
    [[nodiscard]] bool HasProgramBackend() const { return pBackend && pBackend->HasPrograms(); }
    [[nodiscard]] bool IsFixedFunctionBackend() const { return pBackend && pBackend->bFixedFunction; }
    // The framebuffer entry points of the back end (the extension's before there is one).
    [[nodiscard]] GFXFramebufferFunctions GetFramebufferFunctions() const;
    uint8 iDeviceFlags = 0;
    bool bRenderingSuspended = false;
    GFXDeviceCaps oCaps;
    GFXDeviceHost* pHost = nullptr;

    GFXRenderTarget* pDefaultRenderTarget = nullptr;
    GFXRenderTarget* pCurrentRenderTarget = nullptr;
    Array<DisplayMode, kMemoryTagNone> aDisplayModes;
    float fPixelAspectRatio = 1.0f;
    uint16 iDisplayPPI = 0;
    uint32 iDefaultClearColor = 0x000000FF;

    uint8 iSwapInterval = 0;
    int16 iScreenRotation = 0;
    uint32 iTuningWord = 255;
    bool bInScene = false;
    Timer oFrameTimer;
    float fDeviceTime = 0.0f;
    uint32 iPresentedFrames = 0;
    FrameStatistics oFrameStatistics = {};
    FrameStatistics oLastFrameStatistics = {};

    uint32 iMaxAnisotropy = 1;
    float fMaxMipmapBias = 0.0f;
    uint32 iAnisotropyLevel = 1;
    float fMipmapBias = 0.0f;

    bool SetupProgramPair(uint32 family, uint64 vertexKey, uint64 fragmentKey);
    // The look-ups, compiles and link behind a pair that is not the one set up last.
    [[nodiscard]] bool FindOrMakeProgramPair(uint32 family, uint64 vertexKey, uint64 fragmentKey);
    bool CheckCreateProgram(uint32 family, uint8 programType, uint64 key);
    GFXProgramCaches* pProgramCaches = nullptr;
    bool bSkinningNeeded = false;
    bool bSkinningOnGPU = false;

    bool aProgramCapabilities[2] = {};
    bool bFixedFunction = true;
    bool aProgramSwitches[2] = {};
    bool bDumpShaders = false;

    bool bSlopeScaleDepthBias = false;
    bool bSecondDepthBiasSwitch = false;
    BufferObjectList aVertexBufferObjects;
    BufferObjectList aIndexBufferObjects;
    Array<uint32, kMemoryTagTextures> aTextureObjects;
    GFXTextureStoragePool oTextureStoragePool;
    Array<uint32, kMemoryTagTextures> aRenderBuffers;

    GFXLightingPasses::Settings oLightCaps;
    uint32 iMaxVertexLights = kMaxVertexLightsPerPass;
    uint32 iMaxPixelLights = kMaxPixelLightsPerPass;
    // The per-vertex and per-pixel limits of a pass, from the caps and settings above.
    GFXLightingPasses::Limits aLightLimits[2] = {GFXLightingPasses::ChooseLimits({}, false, kMaxVertexLightsPerPass),
                                                 GFXLightingPasses::ChooseLimits({}, true, kMaxPixelLightsPerPass)};
    void UpdateLightLimits();

    // Framebuffers and the device's own resources.
    // The framebuffers of one kind by GL name, the binding to go back to and the active one.
    struct FramebufferTable
    {
        IntegerHashTable<FBOData, kMemoryTagTextures> oRecords;
        uint32 iSavedBinding = 0;
        uint32 iActive = 0;
        FBOData oActiveData = {};
    };
    bool CreateFramebuffer(FramebufferTable& table, bool offscreen, const GFXTextureObject* color, const GFXTextureObject* depth, void* further,
                           uint32& handle);
    void DestroyFramebuffer(FramebufferTable& table, uint32& handle);
    bool EnableFramebuffer(FramebufferTable& table, uint32 handle, uint32 fallbackBinding);
    bool DisableFramebuffer(FramebufferTable& table, uint8 discardFlags);
    void DeleteAllFramebuffers(FramebufferTable& table);
    [[nodiscard]] uint32 GetFramebufferBinding() const;
    // The size the viewport covers: the active framebuffer's, else the current target's surface.
    void GetViewportTargetSize(uint16& width, uint16& height) const;
    // The row the context is given for a rectangle `bottom` rows up the target and `height` high: the
    // same, or counted from the top on a device whose origin is there.
    [[nodiscard]] uint16 ToContextRow(uint16 bottom, uint16 height) const;
    // A texture of format 3 from `pixels` (opaque white for none), one level.
    bool CreateInternalTexture(GFXTexture*& texture, uint16 width, uint16 height, const uint8* pixels);
    static void BuildAOSampleKernel(float (&kernel)[kAOSampleKernelSize][4]);

    FramebufferTable oOffscreenFramebuffers;
    FramebufferTable oRenderTextureFramebuffers;
    GFXTexture* pDefaultTexture = nullptr;
    GFXMaterial* pDefaultMaterial = nullptr;
    GFXTexture* pRandomNormalTexture = nullptr;
    GFXTexture* aProjectorTextures[2] = {};
    float aAOSampleKernel[kAOSampleKernelSize][4] = {};
    GFXDynamicVertexBuffer* aDynamicBuffers[kDynamicBufferCount] = {};
    GFX2DLayer* p2DLayer = nullptr;
    // Draw inputs, the dispatch of one draw, the fade quad, the stereoscopic mask and the occlusion
    // queries.
public:
    struct InputDatas;

    enum PrimitiveKind : uint32
    {
        kPrimitiveTriangles,
        kPrimitiveTriangleStrip,
        kPrimitiveTriangleFan,
        kPrimitiveLines,
        kPrimitiveLineStrip
    };
    // Draw-source flags: which dynamic buffer's ring range a draw without indices takes.
    static constexpr uint8 kDrawSource2D = 0x01;
    static constexpr uint8 kDrawSourceShadowReceiver = 0x02;
    static constexpr uint8 kDrawSourceParticles = 0x04;
    static constexpr uint8 kDrawSourceTrail = 0x08;
    static constexpr uint8 kDrawSourceBillboard = 0x10;
    static constexpr uint8 kDrawSourceCurve = 0x20;

    [[nodiscard]] const InputDatas& GetInputDatas() const { return *pInputDatas; }
    InputDatas& EditInputDatas() { return *pInputDatas; }
    // Without `inverse`, the inverse is computed. True.
    bool SetModelMatrix(const Matrix44& model, const Matrix44* inverse);
    // The inverse handed to `SetModelMatrix`, or the model matrix's own, worked out on first read
    // (defined with `InputDatas`).
    [[nodiscard]] const Matrix44& GetInverseModelMatrix();
    // Also takes the view apart into eye position, rotation, scale, shear and camera axes. True.
    bool SetViewMatrix(const Matrix44& view, const Matrix44* inverse);
    // Constant overrides of the texture coordinates where they differ from no offset and unit scale.
    bool SetTextureOffsetAndScale(float offsetU, float offsetV, float scaleU, float scaleV);
    bool SetColorWriteMask(bool red, bool green, bool blue, bool alpha);
    bool SetColorWriteEnabled(bool enabled) { return SetColorWriteMask(enabled, enabled, enabled, enabled); }
    bool SetDepthState(bool test, bool write);
    // Whether draws are scissored to the viewport (the default). Clipping keeps triangles inside it
    // already: a pass that draws nothing else turns it off and draws unscissored.
    void SetScissorToViewport(bool scissored) { bScissorToViewport = scissored; }
    // Limits drawing to where the stencil's low bit equals `reference`, the stencil kept; or no test.
    bool SetStencilEqualTest(bool enabled, uint8 reference);
    // Files the light by group, kind and flags; a light without colour, or one that does not fit, is dropped.
    void AddLight(const GFXLight* light);
    void AddProjector(const GFXProjector& projector);
    // 0 none, 1 first eye, 2 second eye.
    bool SetStereoscopicEye(uint8 eye);
    [[nodiscard]] uint8 GetStereoscopicEye() const { return iStereoscopicEye; }
    // The buffers of the next draw; each held with a reference, null releasing the slot. `slot` 0 is
    // the main buffer, 1 the colour buffer, 2 the tangent buffer. A main or colour buffer replaces a
    // dynamic buffer in its slot.
    void SetVertexBuffer(uint32 slot, GFXVertexBuffer* buffer);
    // One of the device's dynamic buffers in `slot` of the next draws (0 the main buffer, 1 the colour
    // buffer), in place of a vertex buffer resource; nothing for one not made yet.
    void SetDynamicVertexBuffer(uint32 slot, DynamicBuffer which);
    void SetIndexBuffer(GFXIndexBuffer* buffer);
    // Releases every reference the draw inputs hold and empties their lists; only once initialised.
    void ReleaseInputResources();

    void SetPrimitiveKind(uint32 kind) { iPrimitiveKind = kind; }
    [[nodiscard]] uint32 GetPrimitiveKind() const { return iPrimitiveKind; }
    void SetDrawSourceFlags(uint8 flags) { iDrawSourceFlags = flags; }
    [[nodiscard]] uint8 GetDrawSourceFlags() const { return iDrawSourceFlags; }
    void SetDrawSource(uint8 flag, bool on) { iDrawSourceFlags = on ? uint8(iDrawSourceFlags | flag) : uint8(iDrawSourceFlags & ~flag); }
    // Streams of the current context from the main and colour buffers of the draw inputs.
    void SetupVertexStreams();
    // The projection, view and model matrices of the draw inputs into the current context.
    void SetupDrawMatrices();
    // Applies the current context's state and issues one GL draw of the current buffers, counting it.
    // Nothing without a vertex buffer or a context.
    void DrawCurrentPrimitives();

    // The viewport of the current target in pixels, as the last viewport setup found it.
    [[nodiscard]] uint16 GetViewportWidth() const { return iViewportWidth; }
    [[nodiscard]] uint16 GetViewportHeight() const { return iViewportHeight; }
    // The aspect factor of 2D items as the last viewport setup found it: viewport height over width
    // times its scale, turned with the screen; 1 where it would be below 0.01.
    [[nodiscard]] float GetViewportAspect() const { return fViewportAspect; }

    // Every other row (or column) of the viewport inverts the stencil; false without a context, a
    // 2D ring or the programs the mask draws with.
    bool DrawStereoscopicInterlaceMask(bool rows);

    // Full-screen passes: one quad over the current viewport, drawn with a special program pair and
    // up to three input textures. Open a frame with `BeginPostProcessPass` (false: the unit quad
    // cannot be made; skip the passes and the end), draw one or more passes into the target and
    // viewport already chosen, then `EndPostProcessPass`. The frame sets the matrices and restores
    // none of them. Each pass is false, drawing nothing, for a missing input, without programs (where
    // it has no fixed-function form) or when its program pair cannot be made current.
    bool BeginPostProcessPass();
    bool EndPostProcessPass();
    // Mode 0 replace, 1 alpha blend, 2 multiply, 3 multiply by twice, 4 add by alpha, 5 add over the
    // target scaled by alpha, 6 add; modes 0 and 1 blend only below full opacity. Above 6: nothing.
    void SetPostProcessBlendMode(uint32 mode, float opacity);
    // Copies and colour transforms. These four also draw on the fixed-function pipeline.
    bool DrawFullScreenTexture(const GFXTexture* texture, uint32 blendMode, bool linear);
    bool DrawTextureWithAlpha(const GFXTexture* texture, uint32 blendMode, float opacity, bool linear);
    // 0xRRGGBBAA, each channel scaled by `factor` and saturated.
    bool DrawFullScreenColor(uint32 color, uint32 blendMode, float factor);
    bool DrawMonochrome(const GFXMonochromeSettings& settings);
    bool DrawMonochromeBlend(const GFXTexture* texture, float amount, float red, float green, float blue, bool linear);
    bool DrawColorContrast(const GFXTexture* texture, uint32 blendMode, float contrast, bool linear);
    bool DrawGammaCorrection(const GFXTexture* texture, float gamma, bool linear);
    // False without a table, for a table that is not a volume texture, and where the device has no
    // 3D textures (its programs cannot be made).
    bool DrawColorGrading(const GFXColorGradingSettings& settings);
    // The texture over the viewport, cut to `rect` (left, bottom, right, top in -1..1); added to the
    // target, or put over it scaled by its own alpha. Also on the fixed-function pipeline.
    bool DrawTextureRect(const GFXTexture* texture, bool additive, const float (&rect)[4]);
    // Seven taps along u or v, `distance` in texels; the weighted forms keep taps off depth edges of a
    // packed depth texture (without one they are the plain blur).
    bool DrawSeparableBlurPassU(const GFXTexture* texture, uint32 blendMode, float opacity, float distance);
    bool DrawSeparableBlurPassV(const GFXTexture* texture, uint32 blendMode, float opacity, float distance);
    bool DrawWeightedBlurPassU(const GFXWeightedBlurSettings& settings);
    bool DrawWeightedBlurPassV(const GFXWeightedBlurSettings& settings);
    // 2x2 texel averages into a target of half the size.
    bool DrawDownscale4(const GFXTexture* texture, bool linear);
    // Soft shadows in screen space: the alpha the receivers wrote, spread to a grey mask; then the
    // target multiplied by white where the mask is 0 and by the shadow colour where it is 1. Both need
    // programs.
    bool DrawShadowMaskExtract(const GFXTexture* texture, bool linear);
    bool DrawShadowMaskApply(const GFXTexture* mask);
    // Bloom: the parts above a threshold (optionally on the 2x2 average, optionally kept by maximum
    // with the previous bloom times `motionFactor`), and the two ways of putting it back.
    bool DrawBloomBrightPass(const GFXTexture* texture, uint32 blendMode, float opacity, float threshold, float coloring);
    bool DrawBloomBrightPassAccumulate(const GFXTexture* texture, const GFXTexture* previous, float motionFactor, float threshold, float coloring);
    bool DrawBloomDownscaleBrightPass(const GFXTexture* texture, uint32 blendMode, float opacity, float threshold, float coloring, bool linear);
    bool DrawBloomDownscaleBrightPassAccumulate(const GFXTexture* texture, const GFXTexture* previous, float motionFactor, float threshold,
                                                float coloring, bool linear);
    bool DrawBloomCombine(const GFXTexture* scene, uint32 blendMode, float opacity, const GFXTexture* bloom, float intensity, bool linear);
    bool DrawBloomCombine2(const GFXTexture* scene, const GFXTexture* bloom, float intensity);
    // Distortions. The wave's phase follows the frame timer; the map's red and green bytes move the
    // sample (127 none), its wrap fields 1 clamp and others repeat.
    bool DrawWaveDistortion(const GFXTexture* texture, uint32 blendMode, float opacity, float amplitude, float frequency, float tiling);
    bool DrawDistortionMap(const GFXDistortionMapSettings& settings);
    bool DrawLensDistortion(const GFXTexture* texture, const Vector2& lensCentre, const Vector2& screenCentre, const Vector2& scaleIn,
                            const Vector2& scale, const float (&coefficients)[4]);
    bool DrawChromaticAberration(const GFXTexture* texture, uint32 blendMode, float opacity, float amount);
    // The texture seen through a mesh whose positions lie in the unit square and whose texture
    // coordinates say where to sample: a bare vertex buffer of triangles, or a mesh's first subset.
    // Also on the fixed-function pipeline.
    bool DrawDistortionMesh(const GFXTexture* texture, GFXVertexBuffer* vertices);
    bool DrawDistortionIndexedMesh(const GFXTexture* texture, const GFXMesh* mesh);
    // Depth passes: a depth texture into packed linear depth (also on the fixed-function pipeline),
    // depth of field, and outlines where the depth jumps.
    bool DrawAmbientOcclusionPrepass(const GFXTexture* depth, float nearDistance, float farDistance);
    bool DrawDepthBlur(const GFXDepthBlurSettings& settings);
    bool DrawDepthOutline(const GFXDepthOutlineSettings& settings);
    // Velocity blur: each pixel's motion between the previous view-projection and the current one
    // (given inverted), from its depth, smears `texture` back along it by `intensity`.
    bool DrawVelocityBlur(const GFXTexture* texture, uint32 blendMode, float intensity, const GFXTexture* depth, const Matrix44& previousViewProjection,
                          const Matrix44& inverseViewProjection);
    // Ambient occlusion: each pixel's hemisphere samples (the device's kernel, turned by the random
    // normals) against the packed depth, mixing white toward the settings' colour where they are hidden.
    // False for a sample count other than 8, 16, 24 or 32, or without the random-normal texture.
    bool DrawAmbientOcclusion(const GFXAmbientOcclusionSettings& settings);
    // Both switches of the special programs on: the passes draw with programs.
    [[nodiscard]] bool HasPassPrograms() const { return oCaps.bProgramsSupported && aProgramSwitches[0] && aProgramSwitches[1]; }

    // Hardware occlusion queries, where the context offers them (`bOcclusionQueries`: OpenGL ES 2.0
    // with its boolean occlusion query extension, which ES 3 contexts list too). Without them creation
    // gives 0 and no result ever comes in.
    uint32 CreateOcclusionQuery();
    void DestroyOcclusionQuery(uint32 id);
    // False while the query's result is not in yet; `samples` is non-zero when any sample passed.
    [[nodiscard]] bool GetOcclusionQueryResult(uint32 id, uint32& samples);
    // The current buffers (a unit box) drawn once per query with the current material, each under its
    // matrix and inside its query. These draws count in `iOcclusionQueryDraws`, not in `iDrawCalls`.
    // False without queries or without a context.
    bool DrawOcclusionQuery(uint32 count, const Matrix44* matrices, const uint32* ids);

    // The functions through which vertex and index buffers reach this device's buffer objects.
    [[nodiscard]] GFXBufferObjectHost GetBufferObjectHost();

    // The mesh draw: the lighting passes of the draw inputs' material and lights, then a pass per
    // projector. False only for an overlay on OpenGL ES 1.x; a pass that fails does not fail the draw.
    bool DrawPrimitives(const GFXPrimitiveSettings& settings);
    // The target's viewport, with the scissor cut to `subRect` (min x, min y, max x, max y in -1..1)
    // when given. `scale` widens or narrows what 2D items take as square: the stereoscopic halves are
    // drawn squeezed so that they come out square once the display stretches them.
    void SetupViewport(float scale, const float* subRect);
    // The steps of one pass, in this order; then `DrawCurrentPrimitives` and `ResetDrawSetup`.
    bool SetupDrawState();
    bool SetupVertexProgramInputs();
    bool SetupMaterial();
    bool SetupPrograms();
    void ResetDrawSetup();
    // Either switch on: the pass is drawn with programs, and the descriptors are built whole.
    [[nodiscard]] bool UsesPrograms() const { return aProgramSwitches[0] || aProgramSwitches[1]; }
    // The passes of light group 0 or 1; `previous` is what group 0 returned. A pass whose program
    // cannot be made lowers the per-pass limit it ran under and draws the group again.
    bool DrawLightingPasses(float depthBiasBase, uint32 group, bool previous);
    // The scissor around the screen area that the pass's point and unshaded lights reach.
    void SetScissorToPassLights();
    bool DrawProjectorPass(float depthBiasBase);
    // Shadow receivers, drawn again over the finished frame with the shadow maps of up to four
    // cascade splits projected onto them. The renderer fills the settings before the pass.
    static constexpr uint32 kMaxShadowSplits = GFXShadowReceiverSettings::kMaxSplits;
    using ShadowReceiverSettings = GFXShadowReceiverSettings;
    ShadowReceiverSettings& EditShadowReceiverSettings() { return oShadowReceivers; }
    // `additive` adds the shadow onto the frame, else it multiplies the frame; `subRect` (-1..1)
    // limits the pass to part of the viewport. True.
    bool BeginShadowReceiverPass(bool additive, const float* subRect);
    // The current receiver mesh once, under the maps. A directional light gives its direction in eye
    // space, a point light its position and range (> 0); `bias` is taken off the receiver's depth
    // in the map; `fade` asks for the forms that fade out with distance. True.
    bool DrawShadowReceiversCascaded(const Vector3* lightDirection, const Vector3* lightPosition, float range, float bias, bool fade);
    bool EndShadowReceiverPass();
    [[nodiscard]] bool IsShadowReceiverPassActive() const { return bShadowReceiverPass; }
    // Lights the device counted: the sum over lighting-pass calls, and the most of one call.
    [[nodiscard]] uint32 GetLightsDrawn() const { return aLightStatistics[0]; }
    [[nodiscard]] uint32 GetMostLightsInOneCall() const { return aLightStatistics[1]; }
    // Per-kind light caps of a pass (directional, point, unshaded), per vertex and per pixel.
    void SetLightCaps(bool perPixel, uint32 directional, uint32 point, uint32 unshaded);

    // Texture stages of a mesh pass.
    void SetupTextureStageSampler(const GFXDrawMaterial* material, uint32 unit, bool noMipmaps, bool forceClamp);
    void SetupTextureStageCoordinates(const GFXTexCoordModifier* modifier, const float offset[2], const float scale[2], const float rotation[3],
                                      uint32 unit);
    // Its two parts that most stages skip: generated coordinates, and a texture matrix.
    void SetupTextureStageGeneration(uint8 mode, uint32 unit);
    void SetupTextureStageMatrix(const GFXTexCoordModifier* modifier, const float offset[2], const float scale[2], const float rotation[3], uint32 unit);
    bool SetupEffectMap0Stage(uint32 unit);
    // Takes a frame-reading map's coordinates (0..1 over the viewport) to the viewport's place in the
    // current target's frame texture.
    void AddressViewportOfFrame(float (&offset)[2], float (&scale)[2]) const;
    bool SetupEffectMap1Stage(uint32 unit);
    bool SetupNormalMapStage(uint32 unit);
    bool SetupSpecularMapStage(uint32 unit);
    bool SetupLightmapStage(uint32 unit);
    bool SetupDefaultStage(uint32 unit);
    bool SetupMaterialForPrograms();
    bool SetupMaterialFixedFunction();
    // Writes the pass's skinned vertices into the device's skinning buffer, after those of the meshes
    // skinned before it in the frame. False, with nothing written, without bones or room.
    bool SkinVerticesOnCPU();

    // What the effect drawers (`GFXCurveDrawer`, `GFXTrailDrawer`, `GFXParticleDrawer`, `GFXOceanDrawer`,
    // `GFXShapeDrawer`, `GFXTextDrawer`) and the 2D layer build their sections from, beside the draw
    // inputs above.
    // Asked a score of times a mesh draw: inline.
    [[nodiscard]] GFXDeviceContext* GetCurrentContext() const { return pCurrentRenderTarget ? pCurrentRenderTarget->GetContext() : nullptr; }
    // The GL name of the default texture, 0 without one.
    [[nodiscard]] uint32 GetDefaultTextureName() const;
    // Without the fixed-function pipeline: the special pair made current. True on the fixed pipeline.
    bool SetupSpecialPrograms(uint32 vertexProgram, uint32 fragmentProgram);
    // The viewport of the current context as fractions of its target: x, y (from the bottom), width,
    // height; the whole target without a size.
    void GetViewportFractions(float (&fractions)[4]) const;
    // Empties the texture stages from `unit` up.
    void ClearStagesFrom(uint32 unit);
    // The fixed-function combiners of the 2D layer and trails: stage 0 is its texture times the
    // combiner source `source` (the vertex colour or the constant colour), in colour and alpha, the
    // colour doubled for `colorOp` modulate-2; the later stages are off.
    void SetupModulatedStage0(GFXStageCodes::CombineOp colorOp, GFXStageCodes::CombineSource source);
    // The sampler of stage 0 that an immediate-drawing section keeps (wrap, filter codes), with no
    // texture matrix and no coordinate generation.
    void SetupSectionStage0(uint32 wrapS, uint32 wrapT, uint32 minFilter, uint32 magFilter);
    // Seconds on the frame timer, which effects that move with time follow.
    [[nodiscard]] float GetFrameTime() const { return oFrameTimer.GetElapsed(); }
    // What a section drops as it opens or closes: the draw inputs' vertex and index buffers, and
    // the lights filed for mesh passes.
    void ReleaseDrawBuffers();
    void EmptyLightLists();
    // The 2D sections of this device, which the shape and text drawers draw with; made with the device.
    GFX2DLayer& Get2DLayer() { return *p2DLayer; }

private:
    using PostPass = GFXPostPass;
    bool DrawPostPass(const PostPass& pass);
    // A pass of the standard program pair's shape over one input, its nearest switch from `linear`.
    [[nodiscard]] static PostPass TexturePass(const GFXTexture* texture, uint32 fragmentProgram, uint32 blendMode, float opacity, bool linear);
    // The passes that sample 2x2 texel blocks of `texture` (the four offsets and the scale as vertex
    // uniforms), with the previous bloom as a second input where given.
    [[nodiscard]] static PostPass DownscalePass(uint32 vertexProgram, uint32 fragmentProgram, const GFXTexture* texture, const GFXTexture* previous, bool linear);
    // The bright-pass forms: threshold and colouring, with `last` in C0.w; the plain form spreads the
    // threshold over C0.xyz.
    static void SetBrightUniforms(PostPass& pass, float threshold, float coloring, float last, bool spreadThreshold);
    // The blur passes along one axis: `vertexProgram` 1 for u, 2 for v, `size` the input's extent on it.
    bool DrawBlurPass(uint32 vertexProgram, uint32 size, const GFXWeightedBlurSettings& settings);
    // A split's map on its unit, sampled nearest and clamped; the units above it emptied.
    void SetupShadowMapUnit(const GFXTexture& map, uint32 unit);
    // The receiver's fragment program made current with its vertex program and uniforms; false
    // when none can be.
    bool SetupShadowReceiverPrograms(uint32 splits, const Vector3* lightDirection, const Vector3* lightPosition, float range, float bias, bool fade);
    // The range a draw without indices takes from the rings.
    void GetDrawRange(uint32& first, uint32& count) const;
    [[nodiscard]] bool HasCurrentVertices() const;
    [[nodiscard]] uint32 GetCurrentVertexCount() const;

    void SetupDrawRasterState(GFXDeviceContext& context);
    // `shadedLights`: the pass has directional or point lights; `lights`: it has any.
    void SetupDrawCullState(GFXDeviceContext& context, bool shadedLights);
    void SetupDrawBlendState(GFXDeviceContext& context);
    void SetupDrawFogState(GFXDeviceContext& context);
    void SetupDrawMaterialColors(GFXDeviceContext& context, bool lights);
    void SetupDrawLights(GFXDeviceContext& context, bool lights);
    void SetupMeshVertexStreams();
    // One pass: the four setup steps, then the draw; false when a step failed.
    bool DrawMeshPass();
    // Fills the descriptor inputs of the pass from the draw inputs and the pass state.
    void FillDescriptorInputs(GFXProgramDescriptorInputs& inputs) const;
    // Of those, only the ones the fixed pipeline's lean builds read; the others are left as they are
    // (the shadow receiver and output ones, which no pass sets, keep their defaults).
    void FillFixedFunctionInputs(GFXProgramDescriptorInputs& inputs) const;
    // The texture the effect map, normal map or specular map `map` shows: the override's, else the
    // material's, else the default texture; `noMipmaps` as its sampling must take it.
    [[nodiscard]] const GFXTextureObject* ResolveMap(uint32 map, bool& noMipmaps) const;
    void BindStage(uint32 unit, const GFXTextureObject* texture);
    // The scissor that covers a screen area (-1..1) of the viewport.
    void SetScissorFromBounds(const float (&bounds)[4]);
    // Effect map 0's texture has alpha that blending must honour.
    [[nodiscard]] bool HasMap0Alpha() const;

    // The unit quad of the open pass frame (the cache owns it): its draw count goes back at the end.
    GFXVertexBuffer* pPostPassQuad = nullptr;
    uint32 aLightStatistics[2] = {};
    InputDatas* pInputDatas = nullptr;
    uint32 iPrimitiveKind = kPrimitiveTriangles;
    bool aColorWriteFlags[4] = {true, true, true, true};
    bool bDepthTestFlag = false;
    bool bDepthWriteFlag = false;
    uint8 iStereoscopicEye = 0;
    uint8 iDrawSourceFlags = 0;
    uint16 iViewportX = 0;
    uint16 iViewportY = 0;
    uint16 iViewportWidth = 0;
    uint16 iViewportHeight = 0;
    float fViewportAspect = 1.0f;
    // What the viewport above was worked out from: the target's fractions and size.
    struct ViewportKey
    {
        float aView[4];
        uint16 iWidth;
        uint16 iHeight;
    };
    ViewportKey oViewportKey = {};
    bool bViewportKnown = false;
    bool bScissorToViewport = true;
    ShadowReceiverSettings oShadowReceivers;
    bool bShadowReceiverPass = false;
};
}
