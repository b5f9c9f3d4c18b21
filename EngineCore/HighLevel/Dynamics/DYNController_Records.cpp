/*
 * Reads and writes a controller as one file section: kind and size, a nested section for each
 * geometry of a composite, then the body settings. TransferRecordBody alone fixes the order of
 * those settings, and the callable it is given decides whether a pass measures, checks, reads or
 * writes them. Load runs the first three passes in turn, so settings that are cut short or not
 * finite leave the held values alone. It makes no library body itself but raises the change flags
 * that RebuildBody acts on.
 */
#include "EngineCore/HighLevel/Dynamics/DYNController.h"

#include "EngineCore/HighLevel/Dynamics/DYNInputCheck.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <algorithm>

namespace Quorin::EngineCore
{
namespace
{
// Compared with "above", so 31 is the first version whose shape and settings are read.
constexpr uint32 kShapeVersion = 30;
// Version 50 is the first with collision bits; older records leave the held ones.
constexpr uint32 kCollisionBitsVersion = 49;
constexpr uint32 kNewestVersion = 52;
constexpr uint32 kSectionHeaderSize = sizeof(uint32);
// Where the reserved floats stand among the body settings, after the offset.
constexpr uint32 kReservedFieldIndex = 1;

// Bytes a field takes in a record: vectors are stored as their three floats.
template <typename T>
constexpr uint64 FieldSize(const T&)
{
    if constexpr (std::is_same_v<T, Vector3>)
        return 3 * sizeof(float);
    else
        return sizeof(T);
}
}

// Reads every setting into a throwaway local, so the members stay untouched whatever the record
// holds.
bool DYNController::RecordBodyIsFinite(File& file, uint32 version)
{
    const uint32 start = file.GetCursor();
    bool finite = true;
    uint32 index = 0;
    TransferRecordBody(file, version, [&finite, &index](File& f, const auto& field) {
        // Stripping const and reference gives a writable local of the field's own type, which
        // makes the read take the right number of bytes.
        std::remove_cvref_t<decltype(field)> value{};
        f >> value;
        // The reserved floats are never used: what a record holds there does not count.
        if constexpr (std::is_same_v<decltype(value), float> || std::is_same_v<decltype(value), Vector3>)
            finite = finite && (index == kReservedFieldIndex || DYNInputCheck::IsFinite(value));
        // Counts fields of every type, so kReservedFieldIndex must follow the order in
        // TransferRecordBody.
        ++index;
    });
    // Back to the start, since the real read goes over the same bytes.
    file.SetCursor(start);
    return finite;
}

// Reordering or adding a field here changes the record for reading and writing alike, so a new
// field needs a version test like the one at the end.
template <typename Transfer>
void DYNController::TransferRecordBody(File& file, uint32 version, Transfer&& transfer)
{
    // Holds the place of three floats; what is read into it is dropped.
    Vector3 reserved;
    transfer(file, oBodyOffset);
    transfer(file, reserved);
    transfer(file, iState);
    for (float* value : {&fMass, &fFriction, &fSoftness, &fBounce, &fBounceThreshold})
        transfer(file, *value);
    transfer(file, oLinearDamping);
    transfer(file, oAngularDamping);
    transfer(file, fLinearSpeedLimit);
    for (float* value : {&fAutoIdleLinearThreshold, &fAutoIdleAngularThreshold, &fAutoIdleTime})
        transfer(file, *value);
    transfer(file, oGuardBoxMin);
    transfer(file, oGuardBoxMax);
    if (version > kCollisionBitsVersion)
    {
        transfer(file, iCategoryBits);
        transfer(file, iMaskBits);
    }
}

// Returns false only when the section cannot be opened. Refused contents are logged and still
// count as loaded, but the old shape is gone either way.
bool DYNController::Load(File& file, uint32 version)
{
    DestroyBody(true, true, true);
    if (!file.BeginReadSection())
        return false;
    // Reads stop at the section's end: past it lie the record's next sections.
    const uint64 end = std::min<uint64>(uint64(file.GetCursor()) + file.GetCurrentSectionSize(), file.GetDataSize());
    if (version > kShapeVersion)
    {
        uint8 kind = kShapeNone;
        Vector3 size;
        file >> kind >> size;
        // Without a size the record leaves the controller shapeless, its geometries read past.
        bool shaped = DYNInputCheck::Accept("recorded body size", size);
        if (const char* fault = shaped && kind != kShapeNone && kind != kShapeComposite ? FindShapeFault(kind, size, true) : nullptr)
        {
            LogRefused("recorded body", fault);
            shaped = false;
        }
        if (shaped)
        {
            iShapeKind = kind;
            oShapeSize = size;
        }
        // Tests the recorded kind, not the one held: even when the size was refused, the
        // geometries must be read past to reach the settings behind them.
        if (kind == kShapeComposite)
        {
            uint16 count = 0;
            file >> count;
            // The count comes from the data: geometries stop where the section can no longer hold the
            // next one's header.
            for (uint16 i = 0; i < count && uint64(file.GetCursor()) + kSectionHeaderSize <= end; ++i)
            {
                if (!file.BeginReadSection())
                    continue;
                Geom geom;
                file >> geom.iKind >> geom.iValue >> geom.oSize >> geom.oOffset;
                if (shaped && DYNInputCheck::Accept("recorded composite geometry", geom.oSize, geom.oOffset))
                {
                    if (const char* fault = FindGeometryFault(geom.iKind, geom.oSize, geom.oOffset))
                        LogRefused("recorded composite geometry", fault);
                    else
                        aGeometries.Add(geom);
                }
                // Closed for a refused geometry too, so the next one starts at its own header.
                file.EndReadSection();
            }
        }
        uint64 bodySize = 0;
        // The measuring pass adds up field sizes without touching the file.
        TransferRecordBody(file, version, [&bodySize](File&, const auto& value) { bodySize += FieldSize(value); });
        if (uint64(file.GetCursor()) + bodySize > end)
            Log::WarningF(LogCategory::kLoadSave, "Dynamics controller section ends before its body settings (%llu bytes short): defaults kept",
                          static_cast<unsigned long long>(uint64(file.GetCursor()) + bodySize - end));
        else if (!RecordBodyIsFinite(file, version))
            DYNInputCheck::LogRefused("recorded body settings", "not finite");
        else
        {
            // The read below overwrites these members before they can be judged, so the old values
            // are kept to fall back on.
            const Vector3 heldMin = oGuardBoxMin, heldMax = oGuardBoxMax;
            const float heldMass = fMass;
            TransferRecordBody(file, version, [](File& f, auto& value) { f >> value; });
            // The library's mass is the total given: one of 0 or below leaves it no inertia.
            if (!(fMass > 0.0f))
            {
                LogRefused("recorded mass", "not above 0");
                fMass = heldMass;
            }
            // Both corners go back together, since a mix of old and new ones could be empty.
            if (const char* fault = DYNInputCheck::FindBoxFault(oGuardBoxMin, oGuardBoxMax))
            {
                DYNInputCheck::LogRefused("recorded guard box", fault);
                oGuardBoxMin = heldMin;
                oGuardBoxMax = heldMax;
            }
        }
        // Keeps the state bit in step with a mass that marks the body kinematic.
        if (fMass == kKinematicMass)
            iState |= kStateKinematic;
        // Has the body built and every setting handed over afresh.
        iChangeFlags = kChangeAll;
    }
    file.EndReadSection();
    return true;
}

// Must write in the order Load reads: kind and size are written for every shape, the geometry
// count for composites alone.
bool DYNController::Save(File& file)
{
    if (!file.BeginWriteSection())
        return false;
    file << iShapeKind << oShapeSize;
    if (iShapeKind == kShapeComposite)
    {
        file << uint16(aGeometries.GetCount());
        for (const Geom& geom : aGeometries)
        {
            file.BeginWriteSection();
            file << geom.iKind << geom.iValue << geom.oSize << geom.oOffset;
            file.EndWriteSection();
        }
    }
    // Passing the newest version makes the collision bits part of each saved record.
    TransferRecordBody(file, kNewestVersion, [](File& f, const auto& value) { f << value; });
    return file.EndWriteSection();
}
}
