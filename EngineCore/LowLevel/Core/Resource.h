#pragma once

#include "EngineCore/LowLevel/Core/ResourceKind.h"
#include "EngineCore/LowLevel/Core/ResourceRef.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/RefCounter.h"
#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::EngineCore
{
class File;
class ResourceFactory;

// Base of every named, shared asset. The concrete kinds (1 to 24) release, load and save themselves;
// this part builds their file paths and reads and writes the header their files begin with: the
// counted tag "RwX", "RwI" or "RwP" (save formats 3, 2, 1) and the kind's format version.
class Resource : public RefCounter
{
public:
    // Kinds 1 to 24; 0 is no kind.
    static constexpr uint32 kTypeCount = ResourceKind::kCount;

    enum StateFlag : uint32
    {
        kStateLoaded = 0x1,
        kStateSaveable = 0x2,
        kState4 = 0x4,
        // Registered, or registrable, in its kind's name table.
        kStateNamed = 0x8,
        kState20 = 0x20
    };

    // A kind's create function: a new, empty resource of the kind with one reference; false, after
    // its own log line, when memory runs out.
    using CreateFunction = bool (*)(Resource*& resource);

    explicit Resource(uint32 type);

    [[nodiscard]] uint32 GetType() const { return iType; }
    [[nodiscard]] const String& GetName() const { return sName; }
    virtual void SetName(const String& name) { sName = name; }

    [[nodiscard]] uint32 GetStateFlags() const { return iStateFlags; }
    void SetStateFlags(uint32 flags) { iStateFlags |= flags; }
    void ClearStateFlags(uint32 flags) { iStateFlags &= ~flags; }
    // With true: 0x4 and 0x20 both set; with false: 0x4 set.
    [[nodiscard]] virtual bool TestStateFlags(bool both) const;

    [[nodiscard]] uint8 GetSaveFormat() const { return iSaveFormat; }
    void SetSaveFormat(uint8 format) { iSaveFormat = format; }

    // The path to load from: the root folder (the override root first, when it has the file), the
    // name's folder part, "Resources/", the kind's folder, the rest of the name and the extension
    // (the kind's first when null).
    virtual void BuildFileNames(String& path, const char* extension, bool noOverride) const;
    // The path to save to: the data root in the layout of `BuildFileNames`, with the kind's first
    // extension, so that a saved resource loads back under its name.
    virtual void GetFileName(String& path) const;

    // Appends, once each, the (kind, name) pairs of the resources this one refers to that are of `kind`
    // (every kind for `ResourceKind::kAny`) and, with `onlyFlagged`, pass their state test with false;
    // true when one was appended.
    virtual bool CollectReferencedResources(uint32 /*kind*/, Array<ResourceRef>& /*refs*/, bool /*onlyFlagged*/) const { return false; }
    [[nodiscard]] virtual uint32 GetDataSize() const { return 0; }
    [[nodiscard]] virtual uint32 GetObjectSize() const { return sizeof(Resource); }

    virtual bool Load() = 0;
    virtual bool Reload() = 0;
    // To `path`, or to the resource's own file when it is empty.
    virtual bool Save(const String& path) = 0;

    // A background decode (sounds, textures) keeps the resource in the factory's pending list.
    [[nodiscard]] virtual bool HasBackgroundWork() const { return false; }
    [[nodiscard]] virtual bool IsBackgroundWorkDone() { return true; }
    [[nodiscard]] virtual bool IsReadyForRelease() const { return true; }

    // Nothing listens to these notifications yet; they answer 1.
    virtual uint32 OnLoaded() { return 1; }
    virtual uint32 OnSaveBegin(bool) { return 1; }
    virtual uint32 OnSaveEnd(bool, bool) { return 1; }
    // Copies the resource under a new name; 0 when the kind cannot.
    virtual uint32 CopyTo(const String&) { return 0; }

    [[nodiscard]] static ResourceFactory* GetFactory();
    // The data root of the started game.
    [[nodiscard]] static const String& GetDefaultPackPath();

    // Opens the resource's file (`BuildFileNames`). False, with a warning, when the name is empty or
    // leaves its folder, or the file does not open; false, silently, when it is empty. `streamed`
    // lets the file manager bring the rest of a large file while it is read (movies).
    bool OpenForLoad(File& file, bool binary, const char* extension, bool noOverride, bool streamed = false);
    // Reads and checks the header; a valid tag sets the save format. A version newer than `newest` is
    // warned about and still accepted: the kind decides what to make of it.
    bool ReadHeader(File& file, uint8& version, uint8 newest);
    bool OpenForLoadAndReadHeader(File& file, uint8& version, uint8 newest);
    // To `path` when not empty, else to `GetFileName`. Refused, with a warning, for a resource without
    // a name or that cannot be saved.
    bool OpenForSave(File& file, bool binary, const String& path);
    bool OpenForSaveAndWriteHeader(File& file, uint8 version, const String& path);
    // Writes the file opened for saving and ends the save (`OnSaveEnd`): false when the file did not
    // reach the disk, whatever the notification answers.
    bool CloseSave(File& file, bool named);

    // Brackets around a rebuild of the content, and the marks after it; kinds call them, nothing
    // listens yet.
    void SetModifying(bool) {}
    void SetModified(bool, bool) {}
    uint32 NotifyLoadFinished() { return 0; }
    uint32 NotifySaveFinished() { return 0; }

protected:
    // Leaves the factory's tables.
    ~Resource() override;
    // Names come from files and scripts: none may lead out of the resource folders.
    [[nodiscard]] bool IsNameConfined() const;

private:

    uint32 iType;
    String sName;
    uint32 iStateFlags = 0;
    uint8 iSaveFormat;
};
}
