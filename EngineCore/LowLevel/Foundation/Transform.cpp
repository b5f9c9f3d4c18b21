/*
 * Keeps an object's placement in a parent/child tree and converts points, directions and rotations
 * between local, parent and global space. Setters change the local fields, set the matching
 * presence flag and invalidate, which marks the subtree dirty; ComputeGlobalMatrix later refreshes
 * the cached rotation, matrices and axes, parents first. Conversions take the cache where it is
 * clean and otherwise walk the parent chain, so reads work before a refresh. Vectors are rows: v *
 * rotation turns v, and child * parent composes rotations. The walks rely on one rule: whatever
 * lies below a dirty transform is dirty too.
 */
#include "EngineCore/LowLevel/Foundation/Transform.h"

#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
// These bits tell the step functions which local fields have an effect, and UpdatePresenceFlags
// recomputes them from the fields. The parent, dirty and option bits must stay out of this mask.
constexpr uint32 kPresenceFlags = Transform::kFlagTranslation | Transform::kFlagRotation | Transform::kFlagScale | Transform::kFlagShear;

// Indexed by axis number, 0 for x to 2 for z, with no range check.
const Vector3 kUnitAxes[3] = {Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f)};

// Tests each component against 1e-6 rather than the length; LookAt uses it to find an up vector
// parallel to the view.
bool IsNearZero(const Vector3& v) { return std::fabs(v.x) <= 1e-6f && std::fabs(v.y) <= 1e-6f && std::fabs(v.z) <= 1e-6f; }

// The rows of a rotation are the images of the unit axes, so the wanted axis is simply picked from
// them.
Vector3 ParentSpaceAxis(const Quaternion& rotation, bool rotated, uint32 axis)
{
    if (!rotated)
        return kUnitAxes[axis];
    Vector3 rows[3];
    rotation.GetAxes(rows[0], rows[1], rows[2]);
    return rows[axis];
}
}

// The links must be null before the body runs, because Invalidate walks from pFirstChild. The
// flags start without the dirty bit, so that call does set it and the first refresh fills the
// matrices.
Transform::Transform()
    : iFlags(kFlagAllOptions), pParent(nullptr), pFirstChild(nullptr), pNextSibling(nullptr), oScale(1.0f, 1.0f, 1.0f),
      aGlobalAxes{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}
{
    Invalidate();
}

Transform::~Transform()
{
    // Leaves the parent's list first, so that no sibling chain still leads here.
    Unlink();
    for (Transform* child = pFirstChild; child;)
    {
        // The link to the next child is read before it is cleared, or the loop would end after one
        // child.
        Transform* next = child->pNextSibling;
        child->pParent = nullptr;
        child->pNextSibling = nullptr;
        child->iFlags &= ~kFlagHasParent;
        // The child is a root now, so its cached global placement, built under this parent, no
        // longer holds.
        child->Invalidate();
        child = next;
    }
}

// The false goes straight back through CheckSpace, and the calling setter returns before it has
// touched a field.
bool Transform::RefuseSpace(Space space, const char* operation)
{
    Log::WarningF(LogCategory::kDebug, "Transform::%s: unknown space %u ignored", operation, uint32(space));
    return false;
}

bool Transform::SetOption(uint32 option, bool enabled)
{
    if (option > kTransformOptionTranslationAffectedByParentScale)
    {
        Log::WarningF(LogCategory::kDebug, "Transform::SetOption: unknown option %u", option);
        return false;
    }
    // Scale inheritance needs the other two, so options come off from the top. With all set,
    // clearing option 1 (rotation) is refused because scale is on; clearing option 2 first makes
    // it possible. Setting them goes the other way, translation before rotation before scale.
    const bool translation = Has(kFlagInheritsParentTranslation);
    const bool rotation = Has(kFlagInheritsParentRotation);
    const bool scale = Has(kFlagInheritsParentScale);
    bool allowed = true;
    if (option == kTransformOptionInheritsParentTranslation)
        allowed = enabled || !(rotation && scale);
    else if (option == kTransformOptionInheritsParentRotation)
        allowed = enabled ? translation : !scale;
    else if (option == kTransformOptionInheritsParentScale)
        allowed = !enabled || (translation && rotation);
    if (!allowed)
    {
        Log::WarningF(LogCategory::kDebug, "Transform::SetOption: option %u cannot be %s with the current options", option,
                      enabled ? "set" : "cleared");
        return false;
    }
    // Option 2, for example, gives 0x40000, the flag for inheriting the parent's scale.
    const uint32 flag = 0x10000u << option;
    const uint32 flags = enabled ? (iFlags | flag) : (iFlags & ~flag);
    // Setting an option to the value it already has leaves the cache clean.
    if (flags != iFlags)
    {
        iFlags = flags;
        Invalidate();
    }
    return true;
}

void Transform::SetScale(const Vector3& scale)
{
    oScale = scale;
    // The flag is set even for a unit scale, since a dirty read skips the scale step without it;
    // the next refresh drops it if the scale turns out to be neutral.
    iFlags |= kFlagScale;
    Invalidate();
}

void Transform::SetShear(const Vector3& shear)
{
    oShear = shear;
    iFlags |= kFlagShear;
    Invalidate();
}

void Transform::RestoreFlags(uint32 flags)
{
    // Taking the parent bit from a stored word could contradict pParent, and taking the dirty bit
    // could make a stale cache look clean. The presence bits do come from the word and hold until
    // the next refresh recomputes them.
    iFlags = (flags & ~(kFlagHasParent | kFlagDirty)) | (iFlags & (kFlagHasParent | kFlagDirty));
    Invalidate();
}

// Walks the subtree depth first through the tree links, without recursion or a stack, so depth
// costs no memory.
void Transform::MarkDirty()
{
    iFlags |= kFlagDirty;
    Transform* node = pFirstChild;
    while (node)
    {
        // A node that is already dirty has a dirty subtree, so the walk goes past it without
        // descending.
        if (!node->IsDirty())
        {
            node->iFlags |= kFlagDirty;
            if (node->pFirstChild)
            {
                node = node->pFirstChild;
                continue;
            }
        }
        // Climbs until a node has a next sibling or the walk is back at its start. Stopping at
        // this transform keeps its own siblings from being marked.
        while (node != this && !node->pNextSibling)
            node = node->pParent;
        if (node == this)
            break;
        node = node->pNextSibling;
    }
}

void Transform::CopyFrom(const Transform& source)
{
    if (&source == this)
        return;
    // The own dirty bit is dropped here, so that the Invalidate at the end does run MarkDirty and
    // reaches the children.
    iFlags = (source.iFlags & ~(kFlagHasParent | kFlagDirty)) | (iFlags & kFlagHasParent);
    oTranslation = source.oTranslation;
    oRotation = source.oRotation;
    oScale = source.oScale;
    oShear = source.oShear;
    oGlobalRotation = source.oGlobalRotation;
    oGlobalMatrix = source.oGlobalMatrix;
    oInverseGlobalMatrix = source.oInverseGlobalMatrix;
    for (uint32 i = 0; i < 9; ++i)
        aGlobalAxes[i] = source.aGlobalAxes[i];
    Invalidate();
}

// Brings the flags in line with the field values, in both directions: setters raise a flag without
// looking at the value, and this takes it away again where the field is neutral.
inline void Transform::UpdatePresenceFlags()
{
    uint32 flags = iFlags & ~kPresenceFlags;
    if (!oTranslation.IsZero())
        flags |= kFlagTranslation;
    if (!oRotation.IsIdentity())
        flags |= kFlagRotation;
    // A scale within 0.001 of one counts as none: 1.0005 on each axis leaves the flag off, 1.002
    // on one axis sets it. The matrices are still built from the exact oScale.
    if (std::fabs(oScale.x - 1.0f) >= 0.001f || std::fabs(oScale.y - 1.0f) >= 0.001f || std::fabs(oScale.z - 1.0f) >= 0.001f)
        flags |= kFlagScale;
    if (!oShear.IsZero())
        flags |= kFlagShear;
    iFlags = flags;
}

void Transform::ComputeGlobalMatrix()
{
    // Dirty while the refresh runs, so that nested reads compute rather than take the cache.
    iFlags |= kFlagDirty;
    // Must come before the rotation test below, which reads the flag.
    UpdatePresenceFlags();
    if (Has(kFlagRotation))
    {
        // A rotation renormalised at the last refresh is still within rounding of unit length, where
        // 1/√n is 1 - (n - 1)/2 to a float's precision.
        const float n = oRotation.GetSquaredLength();
        // A squared length of 1.00008 gives e = 0.00008 and a factor of 0.99996 without a square
        // root. Larger errors take the exact path, and a quaternion with n at or below 1e-6 is
        // left as it is rather than divided by almost nothing.
        const float e = n - 1.0f;
        if (e < 1e-4f && e > -1e-4f)
            oRotation = oRotation * (1.0f - 0.5f * e);
        else if (n > 1e-6f)
            oRotation = oRotation * (1.0f / std::sqrt(n));
        // Renormalising may land on the identity.
        UpdatePresenceFlags();
    }

    if (!pParent)
    {
        // With no parent, the local fields are already the global placement.
        oGlobalMatrix.CreateTransfoWithInverse(oInverseGlobalMatrix, oTranslation, oRotation, oScale, oShear);
        oGlobalRotation = oRotation;
    }
    else
    {
        // Recurses up to the nearest clean ancestor or the root. Siblings on the way stay dirty
        // and refresh when they are asked for.
        if (pParent->IsDirty())
            pParent->ComputeGlobalMatrix();
        // The parent is clean now: carrying the rotation through it is one product with its cache.
        oGlobalRotation = Has(kFlagInheritsParentRotation) ? oRotation * pParent->oGlobalRotation : oRotation;
        if (Has(kFlagInheritsParentScale))
        {
            oGlobalMatrix.CreateTransfoUnder(pParent->oGlobalMatrix, pParent->oInverseGlobalMatrix, oInverseGlobalMatrix, oTranslation, oRotation,
                                             oScale, oShear);
            // The combined matrix has carried the translation through the parent's rotation and
            // scale. If either option is off, the position has to be worked out separately and
            // written over row 3.
            if (!Has(kFlagTranslationAffectedByParentRotation) || !Has(kFlagTranslationAffectedByParentScale))
            {
                const Vector3 p = GetGlobalTranslation();
                oGlobalMatrix.SetRow(3, p);
                // The inverse must send p to the origin. Its linear part does not depend on the
                // position, so its row 3 is p taken through that part and negated.
                oInverseGlobalMatrix.SetRow(3, -oInverseGlobalMatrix.TransformVector(p));
            }
        }
        else
        {
            // Without the parent's scale the matrix cannot be a product with the parent's. It is
            // built afresh from the global position, the global rotation and the own scale and
            // shear; a translation that is not inherited already counts as global.
            const Vector3 p = Has(kFlagInheritsParentTranslation) ? GetGlobalTranslation() : oTranslation;
            oGlobalMatrix.CreateTransfoWithInverse(oInverseGlobalMatrix, p, oGlobalRotation, oScale, oShear);
        }
    }

    const Quaternion& g = oGlobalRotation;
    if (g.IsIdentity())
    {
        // Indices 0, 4 and 8 are the diagonal of the 3x3 table.
        for (uint32 i = 0; i < 9; ++i)
            aGlobalAxes[i] = i % 4 == 0 ? 1.0f : 0.0f;
    }
    else
    {
        // Three floats per axis, x first, the layout GetAxis reads. With z = w = √½ and x = y = 0,
        // the first row is (0, -1, 0): the local x axis points along global -y.
        const float xx = g.x * g.x, yy = g.y * g.y, zz = g.z * g.z, ww = g.w * g.w;
        aGlobalAxes[0] = ww + xx - yy - zz;
        aGlobalAxes[1] = 2.0f * (g.x * g.y - g.w * g.z);
        aGlobalAxes[2] = 2.0f * (g.x * g.z + g.w * g.y);
        aGlobalAxes[3] = 2.0f * (g.x * g.y + g.w * g.z);
        aGlobalAxes[4] = ww - xx + yy - zz;
        aGlobalAxes[5] = 2.0f * (g.y * g.z - g.w * g.x);
        aGlobalAxes[6] = 2.0f * (g.x * g.z - g.w * g.y);
        aGlobalAxes[7] = 2.0f * (g.y * g.z + g.w * g.x);
        aGlobalAxes[8] = ww - xx - yy + zz;
    }
    // Cleared last, once the rotation, both matrices and the axes agree.
    iFlags &= ~kFlagDirty;
}

// Takes this transform out of the singly linked child list. The parent flag and the dirty bit are
// left alone, so a caller that goes on using the transform has to update both.
void Transform::Unlink()
{
    if (!pParent)
        return;
    if (pParent->pFirstChild == this)
    {
        pParent->pFirstChild = pNextSibling;
    }
    else
    {
        // There is no back link, so the previous sibling is found by a walk that grows with the
        // number of children.
        Transform* sibling = pParent->pFirstChild;
        while (sibling && sibling->pNextSibling != this)
            sibling = sibling->pNextSibling;
        if (sibling)
            sibling->pNextSibling = pNextSibling;
    }
    pParent = nullptr;
    pNextSibling = nullptr;
}

bool Transform::SetParent(Transform* newParent, bool keepGlobal)
{
    if (newParent == pParent)
        return true;
    // Starting at the new parent itself also catches a transform placed under itself. A cycle
    // would make the walks up the tree endless. A null parent skips the loop.
    for (const Transform* ancestor = newParent; ancestor; ancestor = ancestor->pParent)
    {
        if (ancestor == this)
        {
            Log::Warning(LogCategory::kDebug, "Transform::SetParent: a transform cannot be placed under itself or its descendants");
            return false;
        }
    }

    if (keepGlobal)
    {
        // Remembered because the refresh clears the flag, and the re-marking further down depends
        // on it.
        const bool wasDirty = IsDirty();
        if (wasDirty)
            ComputeGlobalMatrix();
        // A flattened axis leaves no rotation or scale to recover; the global position is still kept.
        if (pParent && !oGlobalMatrix.Decompose(oTranslation, oRotation, oScale, oShear))
            oTranslation = QueryGlobalTranslation();
        if (newParent && Has(kFlagInheritsParentTranslation))
        {
            // Each inherited part is taken back out of the global value in turn, nested because
            // rotation is inherited along with translation and scale along with both. A part that
            // is not inherited keeps its global value as the local one.
            CarryIntoParent(*newParent, oTranslation, true);
            if (Has(kFlagInheritsParentRotation))
            {
                newParent->GlobalToLocal(oRotation);
                if (Has(kFlagInheritsParentScale))
                {
                    // Divides by the scales the new parent passes down: a global scale of 6 under
                    // a root scaled by 2 is stored as 3.
                    newParent->GlobalToLocal(oScale, false, false, true, true);
                    newParent->GlobalToLocal(oShear, false, false, true, true);
                }
            }
        }
        // The fields were rewritten behind the setters' backs: the step functions must see what they hold now.
        UpdatePresenceFlags();
        if (pParent && wasDirty)
        {
            // The refresh above left the ancestors clean, so invalidating the root takes effect
            // and marks the whole old tree. It must happen before Unlink, while pParent still
            // leads there.
            Transform* root = pParent;
            while (root->pParent)
                root = root->pParent;
            root->Invalidate();
        }
    }

    Unlink();
    if (newParent)
    {
        pParent = newParent;
        // New children go to the front of the list, so the latest one attached is visited first.
        pNextSibling = newParent->pFirstChild;
        newParent->pFirstChild = this;
        iFlags |= kFlagHasParent;
    }
    else
    {
        iFlags &= ~kFlagHasParent;
    }
    // The global placement now depends on another parent, or on none, even if the local fields did
    // not change.
    Invalidate();
    return true;
}

// Applies the chosen steps in the order scale, shear, rotation, translation. Directions and
// offsets pass translation as false.
void Transform::LocalToParent(Vector3& v, bool translation, bool rotation, bool scale, bool shear) const
{
    if (!v.IsZero())
    {
        if (scale && Has(kFlagScale))
            v = MultiplyComponents(v, oScale);
        // y before x, so that the step matches the rows of the placement matrix.
        if (shear && Has(kFlagShear))
        {
            // With shear (1, 0, 1) the vector (0, 0, 2) becomes (2, 2, 2), because x takes in the
            // y that has just been changed.
            v.y += v.z * oShear.z;
            v.x += v.y * oShear.x + v.z * oShear.y;
        }
        if (rotation && Has(kFlagRotation))
            v = v * oRotation;
    }
    if (translation && Has(kFlagTranslation))
        v += oTranslation;
}

// Undoes the steps of LocalToParent in reverse, translation first and scale last.
void Transform::ParentToLocal(Vector3& v, bool translation, bool rotation, bool scale) const
{
    if (translation && Has(kFlagTranslation))
        v -= oTranslation;
    // A zero vector stays zero under rotation and scaling, and returning here also avoids 0/0 when
    // a scale component is zero.
    if (v.IsZero())
        return;
    if (rotation && Has(kFlagRotation))
        v = v * oRotation.GetInverse();
    if (scale && Has(kFlagScale))
        v = Vector3(v.x / oScale.x, v.y / oScale.y, v.z / oScale.z);
}

void Transform::LocalToGlobal(Vector3& v, bool translation, bool rotation, bool scale, bool shear) const
{
    // The cached matrix holds rotation, scale and shear together, so it serves just the calls that
    // want all three. Any other combination is put together step by step along the parent chain.
    if (rotation && scale && shear && !IsDirty())
    {
        v = translation ? oGlobalMatrix.TransformPoint(v) : oGlobalMatrix.TransformVector(v);
        return;
    }
    if (!pParent)
    {
        LocalToParent(v, translation, rotation, scale, shear);
        return;
    }
    // The own translation never goes through the parent's rotation: the global translation replaces it,
    // carried by the parent or not as the options say, the same way the global matrix is built.
    LocalToParent(v, false, rotation, scale, shear);
    // The scale goes on to the parent only if it is inherited, and once an ancestor breaks that
    // inheritance it stays off for the rest of the climb.
    if (Has(kFlagInheritsParentRotation))
        pParent->LocalToGlobal(v, false, rotation, scale && Has(kFlagInheritsParentScale), shear);
    if (translation)
        v += QueryGlobalTranslation();
}

void Transform::GlobalToLocal(Vector3& v, bool translation, bool rotation, bool scale, bool shear) const
{
    // With the scale inherited, the recursion undoes the root first and works down to this
    // transform, the reverse of the way out.
    if (pParent && Has(kFlagInheritsParentScale))
    {
        pParent->GlobalToLocal(v, translation, rotation, scale, shear);
        ParentToLocal(v, translation, rotation, scale);
        return;
    }
    if (!pParent)
    {
        ParentToLocal(v, translation, rotation, scale);
        return;
    }
    // Subtracting the global position here removes the own translation and the ancestors'
    // together, so the calls below pass translation as false.
    if (translation)
        v -= QueryGlobalTranslation();
    // Scale is false because this transform does not inherit it; only the parent's rotation is
    // left to undo.
    if (Has(kFlagInheritsParentRotation))
        pParent->GlobalToLocal(v, false, rotation, false, true);
    ParentToLocal(v, false, rotation, scale);
}

void Transform::GlobalToParent(Vector3& v, bool translation, bool rotation, bool scale, bool shear) const
{
    // A root's parent space is global space, so v stays as it is.
    if (pParent)
        pParent->GlobalToLocal(v, translation, rotation, scale, shear);
}

void Transform::LocalToGlobal(Quaternion& q) const
{
    const Transform* node = this;
    // Collects local rotations upwards until a clean node, whose cached global rotation already
    // covers everything above it. A root, or a node that does not inherit rotation, ends the chain
    // early.
    while (node->IsDirty())
    {
        if (node->Has(kFlagRotation))
            q = q * node->oRotation;
        if (!node->pParent || !node->Has(kFlagInheritsParentRotation))
            return;
        node = node->pParent;
    }
    q = q * node->oGlobalRotation;
}

void Transform::GlobalToLocal(Quaternion& q) const
{
    // The ancestors come first: a global rotation is own * parent * root, so the inverses are
    // multiplied on from the root inwards.
    if (pParent && Has(kFlagInheritsParentRotation))
        pParent->GlobalToLocal(q);
    // The conjugate equals the inverse for a unit quaternion, which is what the rotations here are
    // expected to be.
    if (Has(kFlagRotation))
        q = q * oRotation.GetConjugate();
}

Vector3 Transform::GetGlobalTranslation() const
{
    Vector3 t = oTranslation;
    // The own translation is a point in the parent's local space. The two options decide whether
    // the parent's rotation and scale act on it.
    if (pParent && Has(kFlagInheritsParentTranslation))
        pParent->LocalToGlobal(t, true, Has(kFlagTranslationAffectedByParentRotation), Has(kFlagTranslationAffectedByParentScale), true);
    return t;
}

Quaternion Transform::GetGlobalRotation() const
{
    Quaternion r = oRotation;
    if (pParent && Has(kFlagInheritsParentRotation))
        pParent->LocalToGlobal(r);
    return r;
}

// Multiplies the mean scale of each node up to the first one that does not inherit scale. A scale
// of (1, 2, 3) under a root of (3, 3, 3) gives 2 * 3 = 6. It reads the local fields, so a dirty
// cache does not matter.
float Transform::GetGlobalUniformScale() const
{
    float scale = 1.0f;
    const Transform* node = this;
    while (true)
    {
        scale *= (node->oScale.x + node->oScale.y + node->oScale.z) / 3.0f;
        if (!node->pParent || !node->Has(kFlagInheritsParentScale))
            return scale;
        node = node->pParent;
    }
}

Vector3 Transform::GetAxis(Space space, uint32 axis) const
{
    if (space == kParentSpace)
        return ParentSpaceAxis(oRotation, Has(kFlagRotation), axis);
    if (space != kGlobalSpace)
        return kUnitAxes[axis];
    // A dirty root needs nothing but its own rotation; a dirty child has to go through its
    // ancestors.
    if (IsDirty())
        return pParent ? GetGlobalAxis(axis) : ParentSpaceAxis(oRotation, Has(kFlagRotation), axis);
    return Vector3(aGlobalAxes[3 * axis], aGlobalAxes[3 * axis + 1], aGlobalAxes[3 * axis + 2]);
}

Vector3 Transform::GetGlobalAxis(uint32 axis) const
{
    Vector3 v = kUnitAxes[axis];
    LocalToGlobal(v, false, true, false, true);
    return v;
}

// The parent is an argument because SetParent calls this for a new parent before linking to it.
void Transform::CarryIntoParent(const Transform& parent, Vector3& v, bool translation) const
{
    parent.GlobalToLocal(v, translation, Has(kFlagTranslationAffectedByParentRotation), Has(kFlagTranslationAffectedByParentScale), true);
}

void Transform::SetTranslation(const Vector3& v, Space space)
{
    if (!CheckSpace(space, "SetTranslation"))
        return;
    if (space == kLocalSpace)
    {
        // Setting in local space moves from the current place: from (1, 0, 0) without rotation, v
        // = (0, 2, 0) leads to (1, 2, 0).
        Translate(v, kLocalSpace);
        return;
    }
    oTranslation = v;
    // In global space: the inverse of the way the global translation is formed, so that it reads back as v
    // whichever way the parent's rotation and scale affect it.
    if (space == kGlobalSpace && pParent && Has(kFlagInheritsParentTranslation))
        CarryIntoParent(*pParent, oTranslation, true);
    iFlags |= kFlagTranslation;
    Invalidate();
}

void Transform::Translate(const Vector3& v, Space space)
{
    if (!CheckSpace(space, "Translate"))
        return;
    Vector3 step = v;
    // The translation is kept in parent space, so a step along the own axes is turned by the own
    // rotation first. A step in parent space is added unchanged.
    if (space == kLocalSpace && Has(kFlagRotation))
        step = v * oRotation;
    else if (space == kGlobalSpace && pParent)
        CarryIntoParent(*pParent, step, false);
    oTranslation += step;
    iFlags |= kFlagTranslation;
    Invalidate();
}

void Transform::SetRotation(const Quaternion& q, Space space)
{
    if (!CheckSpace(space, "SetRotation"))
        return;
    if (space == kLocalSpace)
    {
        // As with the translation, a rotation given in local space is added to the present one
        // instead of replacing it.
        Rotate(q, kLocalSpace);
        return;
    }
    oRotation = q;
    // Strips the inherited rotation, so that composing with the parent again gives q.
    if (space == kGlobalSpace && pParent && Has(kFlagInheritsParentRotation))
        pParent->GlobalToLocal(oRotation);
    iFlags |= kFlagRotation;
    Invalidate();
}

void Transform::Rotate(const Quaternion& q, Space space)
{
    if (!CheckSpace(space, "Rotate"))
        return;
    if (space == kLocalSpace)
    {
        // The left factor acts first, so q turns about the own axes; the products with q on the
        // right turn about the parent's.
        oRotation = q * oRotation;
    }
    else if (space == kGlobalSpace && pParent && Has(kFlagInheritsParentRotation))
    {
        // q about the global axes is P·q·P⁻¹ about the parent's, P being the parent's global rotation.
        Quaternion carried = pParent->QueryGlobalRotation() * q;
        // Multiplies P⁻¹ on the right. The new global rotation is then oRotation·P·q·P⁻¹·P, the
        // old global one followed by q.
        pParent->GlobalToLocal(carried);
        oRotation = oRotation * carried;
    }
    else
    {
        oRotation = oRotation * q;
    }
    iFlags |= kFlagRotation;
    Invalidate();
}

void Transform::RotateAround(const Vector3& pivot, const Quaternion& q, Space space)
{
    if (!CheckSpace(space, "RotateAround"))
        return;
    Quaternion turn = q;
    if (space == kLocalSpace)
    {
        // q·R equals R·(R⁻¹·q·R), so this is the same local turn expressed about the parent's
        // axes, where the pivot and the translation are given.
        turn = oRotation.GetConjugate() * q * oRotation;
    }
    else if (space == kGlobalSpace && pParent)
    {
        // A global axis seen from the parent is the axis turned back by the parent's global rotation P.
        const Quaternion P = pParent->QueryGlobalRotation();
        turn = P * q * P.GetConjugate();
    }
    // p·v·p⁻¹ is v·R(p⁻¹).
    SetTranslation(pivot + (oTranslation - pivot) * turn.GetInverse(), kParentSpace);
}

void Transform::LookAt(const Vector3& target, const Vector3& up, Space space, float factor)
{
    if (!CheckSpace(space, "LookAt"))
        return;
    const Vector3 position = QueryGlobalTranslation();
    Vector3 globalTarget = target;
    Vector3 globalUp = up;
    // Null stands for global space, and a root asked for parent space ends up there too.
    const Transform* frame = space == kLocalSpace ? this : (space == kParentSpace ? pParent : nullptr);
    if (frame)
    {
        // The target is a point and takes the full placement; up is a direction, so translation
        // and scale stay out of it.
        frame->LocalToGlobal(globalTarget, true, true, true, true);
        frame->LocalToGlobal(globalUp, false, true, false, true);
    }
    // Without a direction or an up vector no aim exists. Written this way, the factor test also
    // turns away NaN along with negative values.
    if (globalTarget == position || globalUp.IsZero() || !(factor >= 0.0f))
        return;

    Vector3 u = globalUp.GetNormalized();
    const Vector3 d = (globalTarget - position).GetNormalized();
    // If up runs along the view, in either sense, its cross product with d vanishes, so a
    // replacement across the view is made from an own axis.
    if (IsNearZero(d - u) || IsNearZero(d + u))
    {
        u = Cross(GetXAxis(kGlobalSpace), d).Normalize();
        // The x axis itself may point at the target; the z axis is then across the view.
        if (u.IsZero())
            u = Cross(GetZAxis(kGlobalSpace), d).Normalize();
    }
    // Up need not be perpendicular to d, since Y is rebuilt from X and d. For d = (0, 0, -1) and u
    // = (0, 1, 0) this gives X = (1, 0, 0) and Y = (0, 1, 0), the unrotated axes.
    const Vector3 X = Cross(d, u).Normalize();
    const Vector3 Y = Cross(X, d).Normalize();
    Quaternion aim;
    aim.SetFromAxes(X, Y, -d);
    if (factor >= 1.0f)
    {
        SetRotation(aim, kGlobalSpace);
        return;
    }

    // The factor is not clamped here: a factor between 0 and 1 was asked for.
    SetRotation(Slerp(QueryGlobalRotation(), aim, factor), kGlobalSpace);
}

void Transform::InterpolateRotation(const Quaternion& a, const Quaternion& b, Space space, float factor)
{
    // The negated comparison sends NaN to 0 as well, so the result is then a.
    SetRotation(Slerp(a, b, !(factor > 0.0f) ? 0.0f : (factor > 1.0f ? 1.0f : factor)), space);
}
}
