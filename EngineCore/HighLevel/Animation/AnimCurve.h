#pragma once

#include "EngineCore/LowLevel/Foundation/Buffer.h"

namespace Quorin::EngineCore
{
class File;
class Quaternion;
class Vector2;
class Vector3;
class Vector4;

// An ordered list of keys (a whole frame number and a value) evaluated at fractional frames: vectors
// linearly, rotations spherically. Keys lie packed in one block, a u32 frame then the value's floats,
// so the stored form is the memory form and evaluation searches the block in place.
class AnimCurve
{
public:
    enum Flag : uint16
    {
        kFlagConstant = 0x1,
        // One key per whole frame from the first frame to the last: evaluated by index.
        kFlagDense = 0x2
    };

    enum ValueType : uint8
    {
        kTypeVector3 = 1,
        kTypeQuaternion = 2,
        kTypeFloat = 3,
        kTypeVector2 = 4,
        kTypeVector4 = 5
    };

    // The compact stored form: the frame width and the rotation encoding.
    enum KeyFlag : uint8
    {
        kKeyFlagFrame8 = 0x1,
        kKeyFlagFrame16 = 0x2,
        kKeyFlagRotationPlain16 = 0x4,
        kKeyFlagRotation16 = 0x8
    };

    static constexpr uint32 kNoKey = 0xFFFFFFFFu;
    static constexpr uint32 kMaxValueComponents = 4;

    // Key memory is counted under the animation tag.
    class KeyDataBuffer : public Buffer
    {
    protected:
        bool Allocate(void*& block, uint32 size) override;
    };

    AnimCurve() = default;
    // The tables that hold curves copy them; a copy short of memory has no keys.
    AnimCurve(const AnimCurve& other) { *this = other; }
    AnimCurve& operator=(const AnimCurve& other);

    [[nodiscard]] uint16 GetFlags() const { return iFlags; }
    [[nodiscard]] uint8 GetType() const { return iType; }
    [[nodiscard]] uint8 GetStride() const { return iStride; }
    [[nodiscard]] uint32 GetKeyCount() const { return iStride ? oKeys.GetDataSize() / iStride : 0; }
    [[nodiscard]] uint32 GetKeyFrame(uint32 index) const;
    // The key's value floats (as many as the type has).
    [[nodiscard]] const float* GetKeyValue(uint32 index) const;
    [[nodiscard]] uint32 GetFirstFrame() const { return iFirstFrame; }
    [[nodiscard]] uint32 GetLastFrame() const { return iLastFrame; }
    [[nodiscard]] bool IsConstant() const { return iFlags & kFlagConstant; }
    [[nodiscard]] bool IsDense() const { return iFlags & kFlagDense; }

    // Keys already present are not touched.
    void SetType(uint8 type);
    // Marks the keys as one per frame over [first, last]; refused unless the key count matches.
    bool SetDense(uint32 firstFrame, uint32 lastFrame);

    // False, with nothing added, for a value of another type, a frame that has a key already or no
    // memory. Rotations are normalised.
    bool AddKey(uint32 frame, float value);
    bool AddKey(uint32 frame, const Vector2& value);
    bool AddKey(uint32 frame, const Vector3& value);
    bool AddKey(uint32 frame, const Vector4& value);
    bool AddKey(uint32 frame, const Quaternion& value);

    // The keys around `frame`: t(before) <= frame < t(after); before is kNoKey at or ahead of the
    // first key, after is kNoKey at or beyond the last. False without keys.
    [[nodiscard]] bool SearchKeyRange(float frame, uint32& before, uint32& after) const;
    // False, with `value` untouched, without keys or for a curve of another value type.
    [[nodiscard]] bool Evaluate(float frame, Vector3& value) const;
    [[nodiscard]] bool Evaluate(float frame, Quaternion& value) const;

    bool ReserveKeys(uint32 count);
    [[nodiscard]] uint32 GetDataSize() const { return oKeys.GetDataSize(); }
    // Drops every key whose neighbours both equal it.
    bool Optimize();

    // `version` is the clip file's.
    bool Load(File& file, uint8 version);
    bool Save(File& file, bool compress) const;

    [[nodiscard]] static uint32 GetStrideOfType(uint8 type);
    [[nodiscard]] static uint32 GetValueComponentCount(uint8 type);
    [[nodiscard]] static uint32 GetCompressedKeySize(uint8 type, uint8 keyFlags);
    // One key of the compact form; writers of old files share them.
    static void WriteCompressedKey(File& file, uint8 type, uint8 keyFlags, uint32 frame, const float* value);
    static void ReadCompressedKey(File& file, uint8 type, uint8 keyFlags, uint32& frame, float* value);

private:
    bool InsertKey(uint32 frame, const float* value);
    void UpdateConstantFlag();
    [[nodiscard]] bool KeysEqual(uint32 a, uint32 b) const;
    // The frame width and rotation flags of the compact form; false when it does not apply.
    [[nodiscard]] bool GetCompressedKeyFlags(uint8& keyFlags) const;
    void LoadOldKeys(File& file, uint32 byteCount);
    void LoadRawKeys(File& file, uint32 byteCount);
    void LoadCompressedKeys(File& file, uint32 byteCount, uint8 keyFlags);
    // The values to blend and the factor, shared by both evaluators; `b` is null when `a` alone
    // answers (a constant or dense curve, or a frame outside the keys). False without keys.
    [[nodiscard]] bool Locate(float frame, const float*& a, const float*& b, float& factor) const;

    uint16 iFlags = 0;
    uint8 iType = 0;
    uint8 iStride = 0;
    KeyDataBuffer oKeys;
    uint32 iFirstFrame = 0;
    uint32 iLastFrame = 0;
};
}
