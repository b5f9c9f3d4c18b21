// Matrix, quaternion and transform work against the same operations written with GLM, on the same data in
// the same run. Each engine benchmark is followed by its GLM baseline; the figure that matters is the ratio.
#include "EngineCore/LowLevel/Foundation/Matrix44.h"
#include "EngineCore/LowLevel/Foundation/Quaternion.h"
#include "EngineCore/LowLevel/Foundation/Transform.h"

#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

// Elements per pass, and also the number of nodes in the trees below.
constexpr size_t kCount = 1024;

// The engine's row-vector matrices and GLM's column-major ones share their memory layout, and
// Multiply(A, B) is GLM's A * B.
glm::mat4 ToGlm(const Matrix44& m) { return glm::make_mat4(m.m); }
// v·R(q) is q⁻¹·v·q; GLM's q * v is q·v·q⁻¹.
glm::quat ToGlmInverse(const Quaternion& q) { return glm::quat(q.w, -q.x, -q.y, -q.z); }

// Element i of each GLM array is converted from element i of the engine array, so both sides work
// on the same values. The output arrays are sized in the constructor, which keeps allocation out
// of the timed loops.
struct Data
{
    std::vector<Matrix44> aLeft, aRight, aOut;
    std::vector<glm::mat4> aGlmLeft, aGlmRight, aGlmOut;
    std::vector<Quaternion> aRotations;
    std::vector<glm::quat> aGlmRotations;
    std::vector<Vector3> aVectors, aVectorsOut;
    std::vector<glm::vec3> aGlmVectors, aGlmVectorsOut;

    Data()
    {
        std::mt19937 engine(42);
        std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
        for (size_t i = 0; i < kCount; ++i)
        {
            // The order in which the four arguments are drawn is up to the compiler, so the values
            // may differ between builds. The comparison is unaffected, because the GLM copies are
            // made from the finished engine values.
            Quaternion q(uniform(engine), uniform(engine), uniform(engine), uniform(engine));
            // Scaled to length 1, so that the conjugate taken by ToGlmInverse really is the
            // inverse.
            q = q * (1.0f / std::sqrt(q.GetSquaredLength()));
            const Vector3 t(uniform(engine) * 10, uniform(engine) * 10, uniform(engine) * 10);
            // Each factor lies between 0.5 and 2.5. None is zero, so the placement matrices can be
            // inverted.
            const Vector3 s(1.5f + uniform(engine), 1.5f + uniform(engine), 1.5f + uniform(engine));
            Matrix44 a, b;
            a.CreateTransfo(t, q, s, Vector3());
            // All sixteen elements are random, so these are general matrices and not affine
            // placements.
            for (float& e : b.m)
                e = uniform(engine);
            aLeft.push_back(a);
            aRight.push_back(b);
            aGlmLeft.push_back(ToGlm(a));
            aGlmRight.push_back(ToGlm(b));
            aRotations.push_back(q);
            aGlmRotations.push_back(ToGlmInverse(q));
            aVectors.push_back(t);
            aGlmVectors.push_back(glm::vec3(t.x, t.y, t.z));
        }
        aOut.resize(kCount);
        aGlmOut.resize(kCount);
        aVectorsOut.resize(kCount);
        aGlmVectorsOut.resize(kCount);
        // Has to come after the arrays are filled, since the check reads them.
        bAgrees = CheckAgreement();
    }

    // Both sides compute the same thing, or the comparison means nothing.
    bool CheckAgreement() const
    {
        for (size_t i = 0; i < kCount; ++i)
        {
            Matrix44 product, inverse;
            product.Multiply(aLeft[i], aRight[i]);
            // A matrix the engine cannot invert counts as a disagreement, which also means the
            // timed inversions of `aRight` need not look at the result.
            if (!inverse.Invert(aRight[i]))
                return false;
            const glm::mat4 glmMatrixProduct = aGlmLeft[i] * aGlmRight[i];
            const glm::mat4 glmInverse = glm::inverse(aGlmRight[i]);
            for (int e = 0; e < 16; ++e)
            {
                if (std::fabs(product.m[e] - glm::value_ptr(glmMatrixProduct)[e]) > 1e-3f)
                    return false;
                // The tolerance grows with the element, because a nearly singular random matrix
                // has a large inverse: an element of 0 may differ by 0.01, one of 50 by 0.51.
                if (std::fabs(inverse.m[e] - glm::value_ptr(glmInverse)[e]) > 1e-2f * (1.0f + std::fabs(inverse.m[e])))
                    return false;
            }
            const Vector3 turned = aVectors[i] * aRotations[i];
            const glm::vec3 glmTurned = aGlmRotations[i] * aGlmVectors[i];
            if (std::fabs(turned.x - glmTurned.x) + std::fabs(turned.y - glmTurned.y) + std::fabs(turned.z - glmTurned.z) > 1e-3f)
                return false;
            // Pairs each rotation with the one at the opposite end, 0 with 1023. The GLM operands
            // are swapped because the inverse of a product is the product of the inverses in
            // reverse order.
            const Quaternion turns = aRotations[i] * aRotations[kCount - 1 - i];
            const glm::quat glmTurns = aGlmRotations[kCount - 1 - i] * aGlmRotations[i];
            // GLM holds the inverse rotations: its product is the engine's with x, y and z negated.
            if (std::fabs(turns.x + glmTurns.x) + std::fabs(turns.y + glmTurns.y) + std::fabs(turns.z + glmTurns.z) + std::fabs(turns.w - glmTurns.w) >
                1e-5f)
                return false;
        }
        return true;
    }

    bool bAgrees = false;

    // Built and checked on the first call, which each benchmark makes before its timed loop.
    static Data& Get()
    {
        static Data data;
        return data;
    }
};

void SetItems(benchmark::State& state) { state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount)); }

// Returns true when the benchmark must stop. SkipWithError only marks the run, so the caller has
// to return by itself.
bool Refuse(benchmark::State& state, bool agrees)
{
    if (!agrees)
        state.SkipWithError("the engine and GLM results differ");
    return !agrees;
}

// One pass over the data per iteration.
template <typename Body>
void TimeOverData(benchmark::State& state, bool agrees, Body body)
{
    if (Refuse(state, agrees))
        return;
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
            body(i);
        // Makes the compiler assume that memory is read here, so the results of a pass have to be
        // stored.
        benchmark::ClobberMemory();
    }
    SetItems(state);
}

void Matrix44Multiply(benchmark::State& state)
{
    // Only the engine side passes `bAgrees`. The GLM baselines pass true and still run when the
    // results differ.
    Data& d = Data::Get();
    TimeOverData(state, d.bAgrees, [&d](size_t i) { d.aOut[i].Multiply(d.aLeft[i], d.aRight[i]); });
}
BENCHMARK(Matrix44Multiply);

void GlmMat4Multiply(benchmark::State& state)
{
    Data& d = Data::Get();
    TimeOverData(state, true, [&d](size_t i) { d.aGlmOut[i] = d.aGlmLeft[i] * d.aGlmRight[i]; });
}
BENCHMARK(GlmMat4Multiply);

// Random matrices: their pivots fall any way.
void Matrix44Invert(benchmark::State& state)
{
    Data& d = Data::Get();
    TimeOverData(state, d.bAgrees, [&d](size_t i) { d.aOut[i].Invert(d.aRight[i]); });
}
BENCHMARK(Matrix44Invert);

void GlmMat4Inverse(benchmark::State& state)
{
    Data& d = Data::Get();
    TimeOverData(state, true, [&d](size_t i) { d.aGlmOut[i] = glm::inverse(d.aGlmRight[i]); });
}
BENCHMARK(GlmMat4Inverse);

// Placement matrices, the engine's usual case.
void Matrix44InvertPlacement(benchmark::State& state)
{
    Data& d = Data::Get();
    TimeOverData(state, d.bAgrees, [&d](size_t i) { d.aOut[i].Invert(d.aLeft[i]); });
}
BENCHMARK(Matrix44InvertPlacement);

void GlmMat4InversePlacement(benchmark::State& state)
{
    // This uses the general inverse, though the matrices are affine; GlmTree uses affineInverse.
    Data& d = Data::Get();
    TimeOverData(state, true, [&d](size_t i) { d.aGlmOut[i] = glm::inverse(d.aGlmLeft[i]); });
}
BENCHMARK(GlmMat4InversePlacement);

void QuaternionRotateVector(benchmark::State& state)
{
    Data& d = Data::Get();
    TimeOverData(state, d.bAgrees, [&d](size_t i) { d.aVectorsOut[i] = d.aVectors[i] * d.aRotations[i]; });
}
BENCHMARK(QuaternionRotateVector);

void GlmQuatRotateVector(benchmark::State& state)
{
    Data& d = Data::Get();
    TimeOverData(state, true, [&d](size_t i) { d.aGlmVectorsOut[i] = d.aGlmRotations[i] * d.aGlmVectors[i]; });
}
BENCHMARK(GlmQuatRotateVector);

void QuaternionProduct(benchmark::State& state)
{
    Data& d = Data::Get();
    // Allocated before timing starts; Data has no output array for quaternions.
    std::vector<Quaternion> out(kCount);
    TimeOverData(state, d.bAgrees, [&d, &out](size_t i) { out[i] = d.aRotations[i] * d.aRotations[kCount - 1 - i]; });
}
BENCHMARK(QuaternionProduct);

void GlmQuatProduct(benchmark::State& state)
{
    Data& d = Data::Get();
    std::vector<glm::quat> out(kCount);
    TimeOverData(state, true, [&d, &out](size_t i) { out[i] = d.aGlmRotations[kCount - 1 - i] * d.aGlmRotations[i]; });
}
BENCHMARK(GlmQuatProduct);

// A tree of kCount transforms: a root, 31 children, and the rest spread under the children. Each
// update turns the root (which dirties everything) and refreshes every transform.
constexpr size_t kBranches = 31;

// Nodes 1 to 31 hang from the root, and later ones go round the children: 32 gets parent 1, 62
// gets 31, 63 gets 1 again. The 992 remaining nodes give each child 32. A parent's index is below
// its child's, so an ascending loop meets parents first. The root yields 0, itself, so callers
// must test for it.
size_t ParentIndex(size_t i) { return i <= kBranches ? 0 : 1 + (i - kBranches - 1) % kBranches; }

// The z factor cycles through 1.0, 1.1 and 1.2, so most nodes are scaled unevenly; the root, at
// index 0, is not scaled.
Vector3 NodeScale(size_t i) { return Vector3(1.0f, 1.0f, 1.0f + 0.1f * float(i % 3)); }

class EngineTree
{
public:
    EngineTree() : aNodes(new Transform[kCount])
    {
        const Data& d = Data::Get();
        for (size_t i = 0; i < kCount; ++i)
        {
            aNodes[i].SetTranslation(d.aVectors[i], kParentSpace);
            aNodes[i].SetRotation(d.aRotations[i], kParentSpace);
            aNodes[i].SetScale(NodeScale(i));
            // The parent is given by address, so the array may not be reallocated once the tree is
            // linked.
            if (i)
                aNodes[i].SetParent(&aNodes[ParentIndex(i)], false);
        }
        // A small turn about y. GlmTree uses the opposite angle because it stores inverse
        // rotations.
        oTurn.SetAxisAngle(Vector3(0, 1, 0), 0.01f);
    }

    void Update()
    {
        aNodes[0].Rotate(oTurn, kLocalSpace);
        for (size_t i = 0; i < kCount; ++i)
            aNodes[i].ComputeGlobalMatrix();
    }

    // Elements of an array are destroyed from last to first, so children go before their parents.
    std::unique_ptr<Transform[]> aNodes;
    Quaternion oTurn;
};

// The same tree as plain arrays: local placement from translation, rotation and scale, the global matrix
// from the parent's, its affine inverse, the global rotation and its axes.
class GlmTree
{
public:
    struct Node
    {
        glm::vec3 oTranslation;
        glm::quat oRotation;
        glm::vec3 oScale;
        glm::quat oGlobalRotation;
        glm::mat4 oGlobalMatrix;
        glm::mat4 oInverseGlobalMatrix;
        glm::mat3 oGlobalAxes;
    };

    // Sets the local values only. The global members have no meaning until the first Update.
    GlmTree() : aNodes(kCount)
    {
        const Data& d = Data::Get();
        for (size_t i = 0; i < kCount; ++i)
        {
            const Vector3 scale = NodeScale(i);
            aNodes[i].oTranslation = d.aGlmVectors[i];
            aNodes[i].oRotation = d.aGlmRotations[i];
            aNodes[i].oScale = glm::vec3(scale.x, scale.y, scale.z);
        }
    }

    void Update()
    {
        // As the stored rotations are inverses, the turn is multiplied on the right here.
        aNodes[0].oRotation = aNodes[0].oRotation * oTurn;
        for (size_t i = 0; i < kCount; ++i)
        {
            Node& n = aNodes[i];
            // The root gains another product with every update, so rounding would slowly change
            // its length, and mat4_cast expects a unit quaternion.
            n.oRotation = glm::normalize(n.oRotation);
            glm::mat4 local = glm::mat4_cast(n.oRotation);
            // Scaling the columns gives rotation times scale, so a point is scaled first, then
            // rotated, then translated by the fourth column.
            local[0] *= n.oScale.x;
            local[1] *= n.oScale.y;
            local[2] *= n.oScale.z;
            local[3] = glm::vec4(n.oTranslation, 1.0f);
            if (i)
            {
                // The parent has a lower index, so its global matrix already belongs to this
                // update.
                const Node& p = aNodes[ParentIndex(i)];
                n.oGlobalMatrix = p.oGlobalMatrix * local;
                n.oGlobalRotation = p.oGlobalRotation * n.oRotation;
            }
            else
            {
                n.oGlobalMatrix = local;
                n.oGlobalRotation = n.oRotation;
            }
            // Valid because each local matrix has 0, 0, 0, 1 as its last row and products of such
            // matrices keep it.
            n.oInverseGlobalMatrix = glm::affineInverse(n.oGlobalMatrix);
            // Taken from the rotation alone, so the axes carry no scale.
            n.oGlobalAxes = glm::mat3_cast(n.oGlobalRotation);
        }
    }

    std::vector<Node> aNodes;
    const glm::quat oTurn = glm::angleAxis(-0.01f, glm::vec3(0, 1, 0));
};

// Works on trees of its own. Three updates, a turn of 0.03 radians in all, also check that the
// turns accumulate alike on both sides.
bool TreesAgree()
{
    EngineTree engine;
    GlmTree glmTree;
    for (int i = 0; i < 3; ++i)
    {
        engine.Update();
        glmTree.Update();
    }
    for (size_t i = 0; i < kCount; ++i)
    {
        const float* global = glm::value_ptr(glmTree.aNodes[i].oGlobalMatrix);
        const float* inverse = glm::value_ptr(glmTree.aNodes[i].oInverseGlobalMatrix);
        for (int e = 0; e < 16; ++e)
        {
            if (std::fabs(engine.aNodes[i].GetGlobalMatrix().m[e] - global[e]) > 1e-2f)
                return false;
            if (std::fabs(engine.aNodes[i].GetInverseGlobalMatrix().m[e] - inverse[e]) > 1e-2f)
                return false;
        }
    }
    return true;
}

template <typename Tree>
void TimeTree(benchmark::State& state, bool agrees)
{
    if (Refuse(state, agrees))
        return;
    // Built outside the timed loop. The root keeps turning from one iteration to the next, so each
    // update has new matrices to compute.
    Tree tree;
    for (auto _ : state)
    {
        tree.Update();
        benchmark::ClobberMemory();
    }
    SetItems(state);
}

// The check runs before TimeTree starts its loop, so it is not timed.
void TransformHierarchyUpdate(benchmark::State& state) { TimeTree<EngineTree>(state, TreesAgree()); }
BENCHMARK(TransformHierarchyUpdate);

void GlmHierarchyUpdate(benchmark::State& state) { TimeTree<GlmTree>(state, true); }
BENCHMARK(GlmHierarchyUpdate);
}
