/*
 * Checks the effect attributes of an object: particle emitters, polygon trails and the force
 * fields that act on the emitters. Effects come from records, from calls on the attributes, or
 * from option texts that fill a record description. Emitters and trails are instances of shared
 * resources, which records refer to by name, while fields are made by the attributes and shared
 * with the emitters by reference. OnObjectRunOneFrame then carries the object's placement to
 * fields and emitters and advances the particles by the scene's time factor.
 */
#include "EngineCore/HighLevel/Object/ObjectSfxAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleAttractorField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleTurbulenceField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleVortexField.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"
#include "Tests/Support/ObjectRecordTestSupport.h"
#include "Tools/Object/ObjectRecordOptions.h"

#include <utility>

namespace Quorin::EngineCore
{
namespace
{
using Testing::ExpectBox;
using Tools::ObjectRecordDescription;

// Fixture with one particle system and one trail, known by the names Sparks and Blade, and an
// effect object that starts without emitters.
class ObjectSfxAttributesTest : public Testing::ObjectRecordTest
{
protected:
    void SetUp() override
    {
        ObjectRecordTest::SetUp();
        // Both resources are made before a record is loaded, so that its names can be resolved.
        // The casts rely on NewResource giving an object of the type asked for.
        pSystem = static_cast<GFXParticleSystem*>(NewResource(GFXParticleSystem::kResourceType, "Sparks"));
        pTrail = static_cast<GFXPolygonTrail*>(NewResource(GFXPolygonTrail::kResourceType, "Blade"));
        pObject = New(Object::kTypeSfx);
        pSfx = pObject->GetSfxAttributes();
    }

    GFXParticleSystem* pSystem = nullptr;
    GFXPolygonTrail* pTrail = nullptr;
    Object* pObject = nullptr;
    ObjectSfxAttributes* pSfx = nullptr;
};

TEST_F(ObjectSfxAttributesTest, RecordsOfEveryVersionHoldTheEmittersAndFromVersion25TheTrails)
{
    ASSERT_NE(pSfx, nullptr);
    Array<ObjectRecordDescription::SfxEmitter> emitters;
    emitters.Add({String("Sparks"), Vector3(1.0f, 2.0f, 3.0f), Quaternion(0.0f, 1.0f, 0.0f, 0.0f)});
    // A system that does not load is left out; the next block still reads.
    emitters.Add({String("Missing"), Vector3(), Quaternion()});
    emitters.Add({String("Sparks"), Vector3(0.0f, 5.0f, 0.0f), Quaternion()});
    Array<ObjectRecordDescription::SfxTrail> trails;
    trails.Add({String("Blade"), Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 2.0f, 0.0f)});
    // 24 and 25 lie on either side of the trail gate, 8 and 52 far from it.
    for (const uint8 version : {uint8(8), uint8(24), uint8(25), uint8(52)})
    {
        SCOPED_TRACE(testing::Message() << "version " << int(version));
        ObjectRecordDescription record;
        record.iVersion = version;
        record.iTypeFlags = Object::kTypeSfx;
        // The trails are handed over for all versions; below 25 none may turn up on the object.
        record.AddSfx(emitters, trails);
        // Something after the section, so a reader that overran it would be caught.
        record.AddReferencedResource(GFXParticleSystem::kResourceType, "Sparks");
        Object* object = nullptr;
        ASSERT_TRUE(LoadRecord(WriteRecord(record), object));
        const ObjectSfxAttributes* loaded = object->GetSfxAttributes();
        ASSERT_NE(loaded, nullptr);
        // Three emitters were written and the middle one cannot be loaded, so the third is now at
        // index 1.
        ASSERT_EQ(loaded->GetParticleSystemCount(), 2u);
        EXPECT_EQ(loaded->GetParticleSystemAt(0)->GetParticleSystem(), pSystem);
        EXPECT_EQ(loaded->GetParticleSystemAt(0)->vTranslation, Vector3(1.0f, 2.0f, 3.0f));
        EXPECT_EQ(loaded->GetParticleSystemAt(0)->oRotation.y, 1.0f);
        EXPECT_EQ(loaded->GetParticleSystemAt(1)->vTranslation, Vector3(0.0f, 5.0f, 0.0f));
        EXPECT_EQ(loaded->GetPolygonTrailCount(), version >= ObjectSfxAttributes::kVersionTrails ? 1u : 0u);

        // Written back by the attributes themselves, the section reads the same.
        if (version == 52)
        {
            File file;
            file.OpenInMemory(true);
            ASSERT_TRUE(object->GetSfxAttributes()->Save(file));
            Array<ResourceRef> references;
            EXPECT_TRUE(loaded->SearchReferencedResources(0x7FFFFFFF, references, false, false));
            // The two emitters share one system, which is listed once; the trail's resource is the
            // second entry.
            EXPECT_EQ(references.GetCount(), 2u);
            EXPECT_EQ(loaded->GetPolygonTrailAt(0)->vAnchor1, Vector3(0.0f, 2.0f, 0.0f));
        }
    }
}

TEST_F(ObjectSfxAttributesTest, FieldsReachTheEmittersPresentAndAreClampedAndPlacedInTheWorld)
{
    // Without emitters the field is still made.
    EXPECT_EQ(pSfx->AddParticleVortexField(), 0);
    // Taken out again so that the field added after the emitters gets index 0.
    pSfx->RemoveParticleVortexField(0);
    ASSERT_NE(pSfx->AddParticleSystem(pSystem), nullptr);
    ASSERT_NE(pSfx->AddParticleSystem(pSystem), nullptr);
    ASSERT_EQ(pSfx->AddParticleVortexField(), 0);
    GFXParticleVortexField* vortex = pSfx->GetParticleVortexFieldAt(0);
    vortex->AddRef();
    // One reference each for the attributes, the two emitters and the test. The test's own keeps
    // the field readable after it is removed below.
    EXPECT_EQ(vortex->GetReferenceCount(), 4u);
    EXPECT_EQ(pSfx->GetParticleSystemAt(1)->GetFieldCount(), 1u);

    // Damping outside 0 to 1 is brought to the nearer end: 1.5 gives 1, and the -1 on the next
    // line gives 0.
    pSfx->SetParticleVortexFieldRadialPullDamping(0, 1.5f);
    pSfx->SetParticleVortexFieldAxialDropDamping(0, -1.0f);
    pSfx->SetParticleVortexFieldPosition(0, Vector3(1.0f, 0.0f, 0.0f));
    // There is no field 5. The call must do nothing, and field 0 keeps its x of 1, as its world
    // position shows later.
    pSfx->SetParticleVortexFieldPosition(5, Vector3(9.0f, 9.0f, 9.0f));
    EXPECT_EQ(vortex->fRadialPullDamping, 1.0f);
    EXPECT_EQ(vortex->fAxialDropDamping, 0.0f);
    ASSERT_EQ(pSfx->AddParticleTurbulenceField(), 0);
    pSfx->SetParticleTurbulenceFieldFrequency(0, 0.0f);
    // A frequency of 0 is raised to a tiny positive value.
    EXPECT_EQ(pSfx->GetParticleTurbulenceFieldAt(0)->fFrequency, 1e-6f);

    Place(pObject, Vector3(0.0f, 10.0f, 0.0f));
    pSfx->OnObjectRunOneFrame(0.02f);
    // The field's own (1, 0, 0) plus the object's (0, 10, 0). The axis checked next is a
    // direction, so the move leaves it as it is.
    EXPECT_EQ(vortex->vWorldPosition, Vector3(1.0f, 10.0f, 0.0f));
    EXPECT_EQ(vortex->vWorldAxis, Vector3(0.0f, 1.0f, 0.0f));

    pSfx->RemoveParticleVortexField(0);
    // The attributes and both emitters have let go, so the count falls from 4 to the test's own 1.
    EXPECT_EQ(vortex->GetReferenceCount(), 1u);
    // The turbulence field stays.
    EXPECT_EQ(pSfx->GetParticleSystemAt(0)->GetFieldCount(), 1u);
    vortex->Release();

    // Removing the middle of three closes the gap.
    for (uint8 i = 0; i < 3; ++i)
        pSfx->AddParticleAttractorField(GFXParticleAttractorField::kShapeTypePoint);
    // Kept to tell the third field from the second: after the removal it must be found at index 1.
    GFXParticleAttractorField* last = pSfx->GetParticleAttractorFieldAt(2);
    pSfx->RemoveParticleAttractorField(1);
    EXPECT_EQ(pSfx->GetParticleAttractorFieldAt(1), last);
    pSfx->RemoveAllParticleAttractorFields();
    EXPECT_EQ(pSfx->GetParticleAttractorFieldCount(), 0u);
}

TEST_F(ObjectSfxAttributesTest, EmittersRunByTheScenesFactorAndGiveTheBox)
{
    Box box;
    EXPECT_FALSE(pSfx->ComputeBoundingBox(box));

    // One particle with nothing left to chance: the limit of 1 cuts the burst of 255, the
    // variations are 0 and so is the emitter's radius. Position and velocity can then be compared
    // exactly.
    GFXParticleSystemSettings& s = *pSystem;
    s.iEmitterShape = GFXParticleSystem::kShapeLine;
    s.fEmitterRadius = 0.0f;
    s.iParticleLimit = 1;
    s.iInitialBurst = 255;
    s.iSpeed = 255;
    s.iSpeedVariation = s.iLifeVariation = s.iSizeVariation = 0;
    s.iFlags = GFXParticleSystem::kFlagAutoStart | GFXParticleSystem::kFlagMainThread;
    GFXParticleSystemInstance* emitter = pSfx->AddParticleSystem(pSystem);
    ASSERT_NE(emitter, nullptr);
    emitter->vTranslation = Vector3(0.0f, 1.0f, 0.0f);
    Scene* scene = NewScene("Effects");
    ASSERT_TRUE(scene->AddObject(pObject));
    // The factor belongs to the scene, so the object has to be in it for the factor to reach the
    // emitter.
    scene->SetParticlesFrameTimeFactor(0.5f);
    Place(pObject, Vector3(2.0f, 0.0f, 0.0f));
    // A frame of no length comes first, so that the age and the distance checked below come from
    // the next frame alone.
    pSfx->OnObjectRunOneFrame(0.0f);
    // A quarter second at half speed: one unit of age.
    pSfx->OnObjectRunOneFrame(0.25f);
    EXPECT_TRUE(pSfx->HasChanged());
    ASSERT_EQ(emitter->GetParticleCount(), 1);
    EXPECT_FLOAT_EQ(emitter->GetParticles()[0].fAge, 1.0f);
    // Spawned at the emitter in the world, one unit down -z.
    EXPECT_EQ(emitter->GetParticles()[0].vPosition, Vector3(2.0f, 1.0f, -1.0f));
    EXPECT_EQ(emitter->GetParticles()[0].vVelocity, Vector3(0.0f, 0.0f, -8.0f));
    EXPECT_TRUE(pSfx->ComputeBoundingBox(box));
    // There is one emitter, so the box of the attributes is that emitter's box.
    ExpectBox(box, emitter->GetBoundsMin(), emitter->GetBoundsMax());

    // A copy takes the emitters and their placement, not the fields.
    pSfx->AddParticleVortexField();
    Object* copy = New(Object::kTypeSfx);
    ASSERT_TRUE(copy->GetSfxAttributes()->Copy(pObject));
    ASSERT_EQ(copy->GetSfxAttributes()->GetParticleSystemCount(), 1u);
    EXPECT_EQ(copy->GetSfxAttributes()->GetParticleSystemAt(0)->vTranslation, Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(copy->GetSfxAttributes()->GetParticleVortexFieldCount(), 0u);
}

TEST_F(ObjectSfxAttributesTest, TheToolsOptionsGiveAnObjectItsEmittersAndTrails)
{
    ObjectRecordDescription record;
    // A value is a name, then optional parts set off by colons: a position for particles, two
    // anchors for a trail. All four go into one record, so an option adds to it and does not
    // replace what came before.
    for (const auto& [option, value] : {std::pair{"--particles", "Sparks"}, std::pair{"--particles", "Sparks:0,2,0"},
                                        std::pair{"--trail", "Blade:0,1,0:0,-1,0"}, std::pair{"--trail", "Blade"}})
        ASSERT_TRUE(Tools::ObjectRecordOptions::Apply(option, value, record)) << option << " " << value;
    Object* object = nullptr;
    ASSERT_TRUE(LoadRecord(WriteRecord(record), object));
    const ObjectSfxAttributes* loaded = object->GetSfxAttributes();
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetParticleSystemCount(), 2u);
    EXPECT_EQ(loaded->GetParticleSystemAt(1)->GetParticleSystem(), pSystem);
    EXPECT_EQ(loaded->GetParticleSystemAt(1)->vTranslation, Vector3(0.0f, 2.0f, 0.0f));
    ASSERT_EQ(loaded->GetPolygonTrailCount(), 2u);
    EXPECT_EQ(loaded->GetPolygonTrailAt(0)->vAnchor1, Vector3(0.0f, -1.0f, 0.0f));
    // Without anchors in the text, the second one comes out as (0, 0, -1).
    EXPECT_EQ(loaded->GetPolygonTrailAt(1)->vAnchor1, Vector3(0.0f, 0.0f, -1.0f));

    // In turn: no name at all, a position with two numbers instead of three, a trail with one
    // anchor instead of two, and a trail whose name is empty.
    for (const auto& [option, value] : {std::pair{"--particles", ""}, std::pair{"--particles", "Sparks:1,2"}, std::pair{"--trail", "Blade:0,1,0"},
                                        std::pair{"--trail", ":0,1,0:0,0,0"}})
    {
        // A new description for each case, so that nothing from an earlier attempt can play a
        // part.
        ObjectRecordDescription refused;
        EXPECT_FALSE(Tools::ObjectRecordOptions::Apply(option, value, refused)) << option << " " << value;
    }
}
}
}
