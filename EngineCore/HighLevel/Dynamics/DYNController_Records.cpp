#include "EngineCore/HighLevel/Dynamics/DYNController.h"

#include "EngineCore/LowLevel/Core/File.h"

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kShapeVersion = 30;
constexpr uint32 kCollisionBitsVersion = 49;
constexpr uint32 kNewestVersion = 52;
constexpr uint32 kSectionHeaderSize = sizeof(uint32);
}

template <typename Transfer>
void DYNController::TransferRecordBody(File& file, uint32 version, Transfer&& transfer)
{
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

bool DYNController::Load(File& file, uint32 version)
{
    DestroyBody(true, true, true);
    if (!file.BeginReadSection())
        return false;
    if (version > kShapeVersion)
    {
        file >> iShapeKind >> oShapeSize;
        if (iShapeKind == kShapeComposite)
        {
            uint16 count = 0;
            file >> count;
            // The count comes from the data: geometries stop where the data can no longer hold the
            // next one's section.
            for (uint16 i = 0; i < count && uint64(file.GetCursor()) + kSectionHeaderSize <= file.GetDataSize(); ++i)
            {
                if (!file.BeginReadSection())
                    continue;
                Geom geom;
                file >> geom.iKind >> geom.iValue >> geom.oSize >> geom.oOffset;
                aGeometries.Add(geom);
                file.EndReadSection();
            }
        }
        TransferRecordBody(file, version, [](File& f, auto& value) { f >> value; });
        if (fMass == kKinematicMass)
            iState |= kStateKinematic;
        iChangeFlags = kChangeAll;
    }
    file.EndReadSection();
    return true;
}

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
    TransferRecordBody(file, kNewestVersion, [](File& f, const auto& value) { f << value; });
    return file.EndWriteSection();
}
}
