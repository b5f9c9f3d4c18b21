/*
 * Builds, inverts, splits and applies 4 × 4 row-vector transforms. Placements begin with the
 * rotation axes of a quaternion, which WriteTransfo and WriteTransfoInv, or TransfoRows for SSE
 * without shear, turn into a matrix and its inverse; Decompose goes the other way. General
 * inversion is one Gauss-Jordan scheme written twice, for SSE registers and for plain floats, and
 * the matrix is overwritten after the last pivot has passed. Projections fill their elements
 * directly, and the two variants with a moved window go through CreateFrustumProjection. No state
 * is kept between calls, so what needs care is aliasing and the order in which results are stored.
 */
#include "EngineCore/LowLevel/Foundation/Matrix44.h"

#include "EngineCore/LowLevel/Foundation/Plane.h"
#include "EngineCore/LowLevel/Foundation/Quaternion.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace Quorin::EngineCore
{
namespace
{
// Unit scale factors are the common case and need no division.
float ReciprocalOrZero(float value) { return value == 1.0f ? 1.0f : (std::fabs(value) < 1e-6f ? 0.0f : 1.0f / value); }

// R holds the rows of R(q).
void WriteTransfo(Matrix44& m, const Vector3& t, const Vector3* R, const Vector3& scale, const Vector3& shear)
{
    // Local copies, because shearing changes Y and Z while R stays usable:
    // CreateTransfoWithInverse hands the same R to WriteTransfoInv next.
    Vector3 X = R[0], Y = R[1], Z = R[2];
    if (std::fabs(shear.x) >= 1e-6f)
        Y += shear.x * X;
    if (std::fabs(shear.y) >= 1e-6f)
        Z += shear.y * X;
    // Y has already taken its share of X here, so Z gains shear.z·shear.x of X on top of shear.y.
    // Moving this line above the Y step would change the matrix.
    if (std::fabs(shear.z) >= 1e-6f)
        Z += shear.z * Y;
    // Scale multiplies whole rows after the shear, so a row vector meets the scale first. Shear
    // factors are therefore relative to the scaled row, which is why Decompose divides them by the
    // scale.
    m.SetRows(X * scale.x, Y * scale.y, Z * scale.z, t);
}

// The inverse scale and shear block, with the inverse rotation before it. R(q⁻¹) is the transpose of R(q)
// (negating w flips exactly the terms that differ), and the block is lower triangular, so R(q⁻¹)·block is
// written out without its zero products.
void WriteTransfoInv(Matrix44& m, const Vector3& t, const Vector3* R, bool identityRotation, const Vector3& scale, const Vector3& shear)
{
    // A flat axis gives 0 instead of infinity, so the result stays finite: a scale of (2, 0, 1)
    // gives 0.5, 0, 1.
    const float rx = ReciprocalOrZero(scale.x), ry = ReciprocalOrZero(scale.y), rz = ReciprocalOrZero(scale.z);
    const float b10 = -shear.x * ry, b20 = -shear.y * rz, b21 = -shear.z * rz;
    Vector3 rows[3];
    // With no rotation the transposed R is the identity and the product is the block itself.
    if (identityRotation)
    {
        rows[0] = Vector3(rx, 0.0f, 0.0f);
        rows[1] = Vector3(b10, ry, 0.0f);
        rows[2] = Vector3(b20, b21, rz);
    }
    else
    {
        const Vector3 columns[3] = {Vector3(R[0].x, R[1].x, R[2].x), Vector3(R[0].y, R[1].y, R[2].y), Vector3(R[0].z, R[1].z, R[2].z)};
        for (uint32 i = 0; i < 3; ++i)
        {
            const Vector3& c = columns[i];
            rows[i] = Vector3(c.x * rx + c.y * b10 + c.z * b20, c.y * ry + c.z * b21, c.z * rz);
        }
    }
    // The inverse has to undo the translation first, so its own translation is -t carried through
    // the inverse 3 × 3 rows. With scale.x = 2 and t.x = 3, x = 1 goes to 5; back again, rx = 0.5
    // and the translation is -1.5, and 5 · 0.5 - 1.5 = 1.
    m.SetRows(rows[0], rows[1], rows[2], -(t.x * rows[0] + t.y * rows[1] + t.z * rows[2]));
}

#if QUORIN_MATH_SSE
// One row of the 4 × 8 work matrix: the left half holds a column of M, the right half the growing inverse.
struct WorkRow
{
    __m128 oLeft;
    __m128 oRight;
};

// Copies one lane into all four, so that a single element can multiply a whole row.
template <int kLane>
inline __m128 Broadcast(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(kLane, kLane, kLane, kLane));
}

// Swaps the rows when |lower[column]| > |upper[column]|.
template <int kColumn>
inline void PivotRows(WorkRow& upper, WorkRow& lower)
{
    // Clearing the sign bit gives the absolute value. The comparison is strict, so equal
    // magnitudes leave the rows in place.
    const __m128 signMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const int greater = _mm_movemask_ps(_mm_cmpgt_ps(_mm_and_ps(lower.oLeft, signMask), _mm_and_ps(upper.oLeft, signMask)));
    if (greater & (1 << kColumn))
    {
        const WorkRow swapped = upper;
        upper = lower;
        lower = swapped;
    }
}

// The pivot in every lane, or false when it is exactly 0.
template <int kColumn>
inline bool Pivot(const WorkRow& row, __m128& pivot)
{
    // Compared for equality with 0, so -0 is refused as well, while a tiny pivot is accepted
    // however large its reciprocal.
    pivot = Broadcast<kColumn>(row.oLeft);
    return (_mm_movemask_ps(_mm_cmpeq_ps(pivot, _mm_setzero_ps())) & 1) == 0;
}

// row -= (row[column] / pivot) · pivotRow, the quotient taken as a product with the pivot's reciprocal. On
// the right half only where the pivot row is not 0, which keeps the unit entries (and their zero signs)
// exactly as a sparse elimination leaves them.
template <int kColumn>
inline void Eliminate(WorkRow& row, const WorkRow& pivotRow, __m128 reciprocal, __m128 rightMask)
{
    const __m128 factor = _mm_mul_ps(Broadcast<kColumn>(row.oLeft), reciprocal);
    // The eliminated column is left with whatever rounding gives, not set to 0; later steps read
    // only columns further right.
    row.oLeft = _mm_sub_ps(row.oLeft, _mm_mul_ps(factor, pivotRow.oLeft));
    // The mask turns the product into +0 where the pivot row holds 0, and subtracting +0 leaves a
    // value and its sign as they were.
    row.oRight = _mm_sub_ps(row.oRight, _mm_and_ps(_mm_mul_ps(factor, pivotRow.oRight), rightMask));
}

// With a right column of exactly 0, 0, 0, 1 (placements, views) the last work row is 0, 0, 0, 1 | 0, 0, 0, 1
// and stays so: it never wins a pivot and every factor against it is 0. The steps that would leave it
// unchanged are skipped; the result is the same.
template <bool kAffine>
bool InvertWork(float* m)
{
    __m128 c0 = _mm_loadu_ps(m), c1 = _mm_loadu_ps(m + 4), c2 = _mm_loadu_ps(m + 8), c3 = _mm_loadu_ps(m + 12);
    // The work rows are columns of M, so the elimination inverts the transpose. The inverse of a
    // transpose is the transpose of the inverse, and the second transpose before the stores puts
    // it right.
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    WorkRow r0{c0, _mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f)};
    WorkRow r1{c1, _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f)};
    WorkRow r2{c2, _mm_setr_ps(0.0f, 0.0f, 1.0f, 0.0f)};
    WorkRow r3{c3, _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f)};
    __m128 p0, p1, p2, p3;

    // Comparing neighbours from the bottom up carries the largest magnitude to r0. A first column
    // of 1, 3, 2, 5 becomes 1, 3, 5, 2, then 1, 5, 3, 2, then 5, 1, 3, 2.
    if (!kAffine)
        PivotRows<0>(r2, r3);
    PivotRows<0>(r1, r2);
    PivotRows<0>(r0, r1);
    if (!Pivot<0>(r0, p0))
        return false;
    // The reciprocal is kept because back substitution needs it again: pivot rows are not divided
    // during the forward pass.
    const __m128 s0 = _mm_div_ps(one, p0);
    {
        const __m128 mask = _mm_cmpneq_ps(r0.oRight, zero);
        Eliminate<0>(r1, r0, s0, mask);
        Eliminate<0>(r2, r0, s0, mask);
        if (!kAffine)
            Eliminate<0>(r3, r0, s0, mask);
    }

    // r0 is settled and takes no further part in the swaps; the search covers the remaining rows.
    if (!kAffine)
        PivotRows<1>(r2, r3);
    PivotRows<1>(r1, r2);
    if (!Pivot<1>(r1, p1))
        return false;
    const __m128 s1 = _mm_div_ps(one, p1);
    {
        const __m128 mask = _mm_cmpneq_ps(r1.oRight, zero);
        Eliminate<1>(r2, r1, s1, mask);
        if (!kAffine)
            Eliminate<1>(r3, r1, s1, mask);
    }

    if (!kAffine)
        PivotRows<2>(r2, r3);
    if (!Pivot<2>(r2, p2))
        return false;
    const __m128 s2 = _mm_div_ps(one, p2);
    if (!kAffine)
    {
        // All bits set, so the right half is updated without the zero test, as the scalar version
        // does by passing false.
        Eliminate<2>(r3, r2, s2, _mm_castsi128_ps(_mm_set1_epi32(-1)));
        if (!Pivot<3>(r3, p3))
            return false;
        // The affine case needs no such division: its last row already has a pivot of 1 and a
        // right half of 0, 0, 0, 1.
        r3.oRight = _mm_mul_ps(r3.oRight, _mm_div_ps(one, p3));
    }

    // Back substitution from the bottom up. A row may be subtracted from those above only once it
    // is final, so r3 comes first, then r2, r1 and r0, each multiplied by its reciprocal after its
    // last subtraction.
    r2.oRight = _mm_mul_ps(_mm_sub_ps(r2.oRight, _mm_mul_ps(r3.oRight, Broadcast<3>(r2.oLeft))), s2);
    r1.oRight = _mm_sub_ps(r1.oRight, _mm_mul_ps(r3.oRight, Broadcast<3>(r1.oLeft)));
    r0.oRight = _mm_sub_ps(r0.oRight, _mm_mul_ps(r3.oRight, Broadcast<3>(r0.oLeft)));
    r1.oRight = _mm_mul_ps(_mm_sub_ps(r1.oRight, _mm_mul_ps(r2.oRight, Broadcast<2>(r1.oLeft))), s1);
    r0.oRight = _mm_sub_ps(r0.oRight, _mm_mul_ps(r2.oRight, Broadcast<2>(r0.oLeft)));
    r0.oRight = _mm_mul_ps(_mm_sub_ps(r0.oRight, _mm_mul_ps(r1.oRight, Broadcast<1>(r0.oLeft))), s0);

    _MM_TRANSPOSE4_PS(r0.oRight, r1.oRight, r2.oRight, r3.oRight);
    // First write to m. The failing returns all lie above, which is how a singular matrix keeps
    // its contents.
    _mm_storeu_ps(m, r0.oRight);
    _mm_storeu_ps(m + 4, r1.oRight);
    _mm_storeu_ps(m + 8, r2.oRight);
    _mm_storeu_ps(m + 12, r3.oRight);
    return true;
}

bool InvertMatrix(float* m)
{
    const bool affine = m[3] == 0.0f && m[7] == 0.0f && m[11] == 0.0f && m[15] == 1.0f;
    return affine ? InvertWork<true>(m) : InvertWork<false>(m);
}
#else
// Swaps the row pointers and not the eight floats, so after this r0 to r3 name rows in pivot
// order, not in storage order.
void PivotRows(float*& upper, float*& lower, int column)
{
    if (std::fabs(double(lower[column])) > std::fabs(double(upper[column])))
        std::swap(upper, lower);
}

// Columns `from` to 3 always; the right half only where the pivot row is not 0.
void Eliminate(float* row, const float* pivot, float factor, int from, bool sparseRight)
{
    // Columns before `from` keep stale values. That is harmless because the factors were computed
    // beforehand and nothing reads those columns again.
    for (int c = from; c < 4; ++c)
        row[c] -= factor * pivot[c];
    for (int c = 4; c < 8; ++c)
        if (!sparseRight || pivot[c] != 0.0f)
            row[c] -= factor * pivot[c];
}

// The scalar counterpart of InvertWork, with the same pivot order and the same zero tests, but
// dividing by pivots where the SSE code multiplies by reciprocals. It has no affine shortcut.
bool InvertMatrix(float* m)
{
    float work[4][8];
    for (int i = 0; i < 4; ++i)
    {
        for (int c = 0; c < 4; ++c)
        {
            // Loads M transposed beside an identity; the final loop transposes back.
            work[i][c] = m[4 * c + i];
            work[i][4 + c] = c == i ? 1.0f : 0.0f;
        }
    }
    float* r0 = work[0];
    float* r1 = work[1];
    float* r2 = work[2];
    float* r3 = work[3];

    PivotRows(r2, r3, 0);
    PivotRows(r1, r2, 0);
    PivotRows(r0, r1, 0);
    if (r0[0] == 0.0f)
        return false;
    const float f1 = r1[0] / r0[0], f2 = r2[0] / r0[0], f3 = r3[0] / r0[0];
    Eliminate(r1, r0, f1, 1, true);
    Eliminate(r2, r0, f2, 1, true);
    Eliminate(r3, r0, f3, 1, true);

    PivotRows(r2, r3, 1);
    PivotRows(r1, r2, 1);
    if (r1[1] == 0.0f)
        return false;
    const float g2 = r2[1] / r1[1], g3 = r3[1] / r1[1];
    Eliminate(r2, r1, g2, 2, true);
    Eliminate(r3, r1, g3, 2, true);

    PivotRows(r2, r3, 2);
    if (r2[2] == 0.0f)
        return false;
    Eliminate(r3, r2, r3[2] / r2[2], 3, false);
    if (r3[3] == 0.0f)
        return false;

    const float s3 = 1.0f / r3[3];
    for (int c = 4; c < 8; ++c)
        r3[c] *= s3;
    for (int c = 4; c < 8; ++c)
    {
        // r2 is finished in this pass, while r1 and r0 just lose their share of r3. They need the
        // final r2 and r1, hence the two further passes.
        r2[c] = (r2[c] - r3[c] * r2[3]) / r2[2];
        r1[c] -= r3[c] * r1[3];
        r0[c] -= r3[c] * r0[3];
    }
    for (int c = 4; c < 8; ++c)
    {
        r1[c] = (r1[c] - r2[c] * r1[2]) / r1[1];
        r0[c] -= r2[c] * r0[2];
    }
    for (int c = 4; c < 8; ++c)
        r0[c] = (r0[c] - r1[c] * r0[1]) / r0[0];

    // Read through the pointers, since the swaps may have left them out of storage order.
    const float* rows[4] = {r0, r1, r2, r3};
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 4; ++i)
            m[4 * c + i] = rows[i][4 + c];
    return true;
}
#endif

// Each element is copied in whole before its result is written, so source and destination may be
// the same buffer with the same stride. memcpy lets the floats sit at any byte offset, and just 12
// bytes per element are written: with a stride of 32, the other 20 stay as they were. A count of 0
// touches nothing.
template <bool kPoints>
void TransformStrided(const float* m, uint32 count, const void* source, uint32 sourceStride, void* destination, uint32 destinationStride)
{
    const unsigned char* in = static_cast<const unsigned char*>(source);
    unsigned char* out = static_cast<unsigned char*>(destination);
    for (uint32 i = 0; i < count; ++i, in += sourceStride, out += destinationStride)
    {
        float v[3];
        std::memcpy(v, in, sizeof(v));
        float r[3];
        for (int c = 0; c < 3; ++c)
        {
            r[c] = v[0] * m[c] + v[1] * m[4 + c] + v[2] * m[8 + c];
            if constexpr (kPoints)
                r[c] += m[12 + c];
        }
        std::memcpy(out, r, sizeof(r));
    }
}
}

bool Matrix44::Invert()
{
    return InvertMatrix(m);
}

void Matrix44::TransformVectors(uint32 count, const void* source, uint32 sourceStride, void* destination, uint32 destinationStride) const
{
    TransformStrided<false>(m, count, source, sourceStride, destination, destinationStride);
}

void Matrix44::TransformPoints(uint32 count, const void* source, uint32 sourceStride, void* destination, uint32 destinationStride) const
{
    TransformStrided<true>(m, count, source, sourceStride, destination, destinationStride);
}

void Matrix44::CreateTranslationRotation(const Vector3& t, const Quaternion& q)
{
    Vector3 X, Y, Z;
    q.GetAxes(X, Y, Z);
    SetRows(X, Y, Z, t);
}

void Matrix44::Rotate(const Quaternion& q)
{
    // Leaves the matrix bit for bit as it was and saves the product.
    if (q.IsIdentity())
        return;
    Vector3 R[3];
    q.GetAxes(R[0], R[1], R[2]);
    // Copies of the old rows: each new row mixes all three, and SetRow overwrites them one after
    // another.
    const Vector3 B0 = GetRow(0), B1 = GetRow(1), B2 = GetRow(2);
    for (uint32 i = 0; i < 3; ++i)
        SetRow(i, R[i].x * B0 + R[i].y * B1 + R[i].z * B2);
}

void Matrix44::CreateTransfo(const Vector3& t, const Quaternion& q, const Vector3& scale, const Vector3& shear)
{
    Vector3 R[3];
    q.GetAxes(R[0], R[1], R[2]);
    WriteTransfo(*this, t, R, scale, shear);
}

void Matrix44::CreateTransfoInv(const Vector3& t, const Quaternion& q, const Vector3& scale, const Vector3& shear)
{
    Vector3 R[3];
    q.GetAxes(R[0], R[1], R[2]);
    WriteTransfoInv(*this, t, R, q.IsIdentity(), scale, shear);
}

#if QUORIN_MATH_SSE
namespace
{
// Without shear the inverse block is R(q) transposed with its columns scaled: whole rows at a time.
void TransfoRows(__m128* L, __m128* inverse, const Vector3* R, const Vector3& t, const Vector3& scale)
{
    // The fourth lane is 0, so scaling a row keeps the right column at 0.
    __m128 X = _mm_setr_ps(R[0].x, R[0].y, R[0].z, 0.0f);
    __m128 Y = _mm_setr_ps(R[1].x, R[1].y, R[1].z, 0.0f);
    __m128 Z = _mm_setr_ps(R[2].x, R[2].y, R[2].z, 0.0f);
    L[0] = _mm_mul_ps(X, _mm_set1_ps(scale.x));
    L[1] = _mm_mul_ps(Y, _mm_set1_ps(scale.y));
    L[2] = _mm_mul_ps(Z, _mm_set1_ps(scale.z));
    L[3] = _mm_setr_ps(t.x, t.y, t.z, 1.0f);

    const __m128 scales = _mm_setr_ps(scale.x, scale.y, scale.z, 1.0f);
    // and-not with -0 strips the sign, so that mirrored (negative) scales pass the size test
    // below.
    const __m128 magnitudes = _mm_andnot_ps(_mm_set1_ps(-0.0f), scales);
    // All lanes are divided first and the small ones masked to 0 afterwards, with the limit
    // ReciprocalOrZero uses. A scale of 0 yields infinity for a moment, then 0; the fourth lane
    // stays 1.
    const __m128 reciprocals = _mm_and_ps(_mm_div_ps(_mm_set1_ps(1.0f), scales), _mm_cmpge_ps(magnitudes, _mm_set1_ps(1e-6f)));
    __m128 unused = _mm_setzero_ps();
    // X, Y and Z become the columns of R, that is the rows of the inverse rotation. The fourth
    // register only fills up the macro.
    _MM_TRANSPOSE4_PS(X, Y, Z, unused);
    inverse[0] = _mm_mul_ps(X, reciprocals);
    inverse[1] = _mm_mul_ps(Y, reciprocals);
    inverse[2] = _mm_mul_ps(Z, reciprocals);
    const __m128 moved = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(t.x), inverse[0]), _mm_mul_ps(_mm_set1_ps(t.y), inverse[1])),
                                    _mm_mul_ps(_mm_set1_ps(t.z), inverse[2]));
    // Subtracting from 0, 0, 0, 1 negates the translation and sets the last element to 1 in one
    // step.
    inverse[3] = _mm_sub_ps(_mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f), moved);
}
}
#endif

void Matrix44::CreateTransfoWithInverse(Matrix44& inverse, const Vector3& t, const Quaternion& q, const Vector3& scale, const Vector3& shear)
{
    Vector3 R[3];
    q.GetAxes(R[0], R[1], R[2]);
#if QUORIN_MATH_SSE
    // TransfoRows has no shear terms, so any shear takes the scalar pair below.
    if (shear.IsZero())
    {
        __m128 L[4], Li[4];
        TransfoRows(L, Li, R, t, scale);
        for (int r = 0; r < 4; ++r)
        {
            _mm_storeu_ps(m + 4 * r, L[r]);
            _mm_storeu_ps(inverse.m + 4 * r, Li[r]);
        }
        return;
    }
#endif
    WriteTransfo(*this, t, R, scale, shear);
    WriteTransfoInv(inverse, t, R, q.IsIdentity(), scale, shear);
}

void Matrix44::CreateTransfoUnder(const Matrix44& parent, const Matrix44& parentInverse, Matrix44& inverse, const Vector3& t, const Quaternion& q,
                                  const Vector3& scale, const Vector3& shear)
{
#if QUORIN_MATH_SSE
    if (shear.IsZero())
    {
        Vector3 R[3];
        q.GetAxes(R[0], R[1], R[2]);
        __m128 L[4], Li[4];
        TransfoRows(L, Li, R, t, scale);
        // The parent is loaded before the first store, so `this` may be the parent.
        const __m128 p0 = _mm_loadu_ps(parent.m), p1 = _mm_loadu_ps(parent.m + 4), p2 = _mm_loadu_ps(parent.m + 8),
                     p3 = _mm_loadu_ps(parent.m + 12);
        for (int r = 0; r < 4; ++r)
            _mm_storeu_ps(m + 4 * r, Matrix44SSE::RowTimes(L[r], p0, p1, p2, p3));
        // `this` is already written here, so parentInverse must not be the same matrix as `this`.
        // It may be `inverse`: row r is read before row r is stored. The multiplication order is
        // reversed because an inverse undoes the parent first and the local placement second.
        for (int r = 0; r < 4; ++r)
            _mm_storeu_ps(inverse.m + 4 * r, Matrix44SSE::RowTimes(_mm_loadu_ps(parentInverse.m + 4 * r), Li[0], Li[1], Li[2], Li[3]));
        return;
    }
#endif
    Matrix44 local, localInverse;
    local.CreateTransfoWithInverse(localInverse, t, q, scale, shear);
    Multiply(parent, local);
    inverse.Multiply(localInverse, parentInverse);
}

// Gram-Schmidt on the rows, X first, then Y, then Z. Results gather in locals and are copied out
// at the end, so a refusal on a later axis leaves the outputs alone.
bool Matrix44::Decompose(Vector3& t, Quaternion& q, Vector3& scale, Vector3& shear) const
{
    if (std::fabs(m[15]) < 1e-6f)
        return false;
    const float w = 1.0f / m[15];
    Vector3 X = GetRow(0) * w, Y = GetRow(1) * w, Z = GetRow(2) * w;
    Vector3 s, sh;

    // A flat axis has no direction to recover: such a matrix is refused rather than split into NaNs.
    const float minimumLength = 1e-12f;
    s.x = X.GetLength();
    // Written as a negated test so that a NaN length is refused too.
    if (!(s.x > minimumLength))
        return false;
    X *= 1.0f / s.x;

    sh.x = Dot(X, Y);
    Y -= sh.x * X;
    s.y = Y.GetLength();
    if (!(s.y > minimumLength))
        return false;
    Y *= 1.0f / s.y;
    // WriteTransfo shears before it scales, so the factor is taken relative to the scaled row. For
    // X = (1, 0, 0) and a Y row of (1, 2, 0), sh.x is 1, Y becomes (0, 2, 0), s.y is 2 and sh.x
    // ends as 0.5; rebuilding gives ((0, 1, 0) + 0.5·X)·2 = (1, 2, 0).
    sh.x /= s.y;

    sh.y = Dot(X, Z);
    sh.z = Dot(Y, Z);
    Z -= sh.y * X;
    Z -= sh.z * Y;
    s.z = Z.GetLength();
    if (!(s.z > minimumLength))
        return false;
    Z *= 1.0f / s.z;
    sh.y /= s.z;
    sh.z /= s.z;

    // A quaternion can't hold a mirroring, so left-handed axes are all negated and the scales with
    // them, which leaves each product unchanged. A scale of (-1, 1, 1) thus comes back as (-1, -1,
    // -1) with a half turn about x.
    if (Dot(X, Cross(Y, Z)) < 0.0f)
    {
        s = -s;
        X = -X;
        Y = -Y;
        Z = -Z;
    }
    t = GetRow(3) * w;
    q.SetFromAxes(X, Y, Z);
    scale = s;
    shear = sh;
    return true;
}

void Matrix44::CreateLookAt(const Vector3& position, const Vector3& target, const Vector3& up, const Vector3& scale)
{
    const Vector3 Z = (position - target).Normalize();
    const Vector3 X = Cross(up, Z);
    // Z has unit length and is at right angles to X, so Y is as long as X. A unit `up` at 30
    // degrees to Z makes both 0.5 long before scaling.
    const Vector3 Y = Cross(Z, X);
    *this = Matrix44();
    SetRow(0, X * scale.x);
    SetRow(1, Y * scale.y);
    SetRow(2, Z * scale.z);
    SetRow(3, position);
}

void Matrix44::CreateAxisAligned(const Vector3& position, const Vector3& target, const Vector3& axis, const Vector3& scale)
{
    const Vector3 X = Cross(axis, position - target).Normalize();
    // X is a unit vector at right angles to the axis, so Z takes the length of `axis`, as row 1
    // does: pass a unit axis for unscaled rows.
    const Vector3 Z = Cross(X, axis);
    *this = Matrix44();
    SetRow(0, X * scale.x);
    SetRow(1, axis * scale.y);
    SetRow(2, Z * scale.z);
    SetRow(3, position);
}

void Matrix44::CreateFrustumProjection(float left, float right, float bottom, float top, float near, float far)
{
    for (float& e : m)
        e = 0.0f;
    m[0] = 2.0f * near / (right - left);
    m[8] = (right + left) / (right - left);
    m[5] = 2.0f * near / (top - bottom);
    m[9] = (top + bottom) / (top - bottom);
    // Maps z = -near to -1 and z = -far to 1 after the division by w, which m[11] sets to -z. With
    // near 1 and far 3, m[10] is -2 and m[14] is -3: z = -1 gives -1 / 1, z = -3 gives 3 / 3.
    // Opposite planes must differ, or these quotients divide by 0.
    m[10] = -(far + near) / (far - near);
    m[14] = -2.0f * far * near / (far - near);
    m[11] = -1.0f;
}

void Matrix44::CreatePerspectiveProjection(float a, float phi, float near, float far, bool zeroToOneDepth)
{
    for (float& e : m)
        e = 0.0f;
    // phi is in radians, above 0 and below a quarter turn; at 0 both scale factors would divide by
    // 0.
    const float tangent = std::tan(phi);
    m[5] = 1.0f / tangent;
    m[0] = a / (phi * tangent);
    if (zeroToOneDepth)
    {
        // Depth from 0 to 1. With near 1 and far 3 both elements are -1.5, so z = -1 gives 0 and z
        // = -3 gives 3 / 3 = 1.
        m[10] = -far / (far - near);
        m[14] = -far * near / (far - near);
    }
    else
    {
        m[10] = -(far + near) / (far - near);
        m[14] = -2.0f * far * near / (far - near);
    }
    m[11] = -1.0f;
}

void Matrix44::CreatePerspectiveProjectionOffset(float a, float phi, float near, float far, float x0, float y0, float x1, float y1)
{
    const float th = near * std::tan(phi);
    // Half the window's width on the near plane, chosen so that near / tw equals the m[0] of
    // CreatePerspectiveProjection. Fractions run from the left and bottom edges: x0 = 0.5 and x1 =
    // 1 give 0 to tw, the right half. Depth is -1 to 1.
    const float tw = th * phi / a;
    CreateFrustumProjection(-tw + 2.0f * tw * x0, -tw + 2.0f * tw * x1, -th + 2.0f * th * y0, -th + 2.0f * th * y1, near, far);
}

void Matrix44::CreatePerspectiveProjectionShifted(float a, float phi, float near, float far, float shift, float distance)
{
    const float th = near * std::tan(phi);
    const float tw = th * phi / a;
    // Similar triangles: a window moved by s on the near plane has moved by `shift` at `distance`.
    // Near 1, distance 10 and shift 0.5 give s = 0.05. A distance closer than the near plane uses
    // `shift` unscaled.
    const float s = distance >= near ? shift * near / distance : shift;
    CreateFrustumProjection(-tw - s, tw - s, -th, th, near, far);
}

void Matrix44::CreateOrthographicProjection(const Vector2& min, const Vector2& max, float near, float far, bool zeroToOneDepth)
{
    // Negative spans are kept, so swapping min and max flips that axis.
    const float ex = ReciprocalOrZero(max.x - min.x);
    const float ey = ReciprocalOrZero(max.y - min.y);
    const float ez = ReciprocalOrZero(far - near);
    for (float& e : m)
        e = 0.0f;
    m[0] = 2.0f * ex;
    // Moves the middle of the span to 0. For 0 to 800, m[0] is 0.0025 and m[12] is -1, so 0 lands
    // on -1 and 800 on 1.
    m[12] = -(min.x + max.x) * ex;
    m[5] = 2.0f * ey;
    m[13] = -(min.y + max.y) * ey;
    m[10] = -(zeroToOneDepth ? 1.0f : 2.0f) * ez;
    m[14] = -(zeroToOneDepth ? near : near + far) * ez;
    m[15] = 1.0f;
}

void Matrix44::CreateClipPlaneMatrix(const Matrix44& source, const Plane& plane, bool flag)
{
    // A singular source stays as it is.
    Matrix44 inverse = source;
    // Works on a copy, so `source` stays unchanged and may even be this matrix, which is reset
    // further down.
    inverse.Invert();
    // The plane times the transposed inverse: each component is a row of the inverse dotted with the plane.
    float v[4];
    for (int c = 0; c < 4; ++c)
        v[c] = plane.a * inverse.m[4 * c] + plane.b * inverse.m[4 * c + 1] + plane.c * inverse.m[4 * c + 2] + plane.d * inverse.m[4 * c + 3];
    // Scales the plane until its z component is 1 or -1; one that is nearly 0 is left alone, as
    // dividing by it would blow up the rest.
    const float magnitude = std::fabs(v[2]);
    if (magnitude > 1e-6f)
        for (float& e : v)
            e /= magnitude;
    // Makes m[10] come out non-negative. A carried plane of (0, 2, -4, 8) scales to (0, 0.5, -1,
    // 2); with sign -1, m[6] is -0.5, m[10] is 1 and m[14] is -1, which `flag` then raises to 0.
    const float sign = v[2] < 0.0f ? -1.0f : 1.0f;
    *this = Matrix44();
    m[2] = sign * v[0];
    m[6] = sign * v[1];
    m[10] = sign * v[2];
    m[14] = sign * (v[3] - 1.0f);
    if (flag && m[14] < 0.0f)
        m[14] += 1.0f;
}
}
