#pragma once

#include "EngineCore/LowLevel/Foundation/Matrix44.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXParticle.h"

#include <cmath>

namespace Quorin::EngineCore
{
// The quad of each particle of one draw: the axes are chosen once (the camera's, or a fixed axis,
// carried into the emitter's space for local systems), then each particle's four corners BL, BR, TR
// and TL come from its position, size, angle or velocity. Everything that does not depend on the
// particle is worked out here, once per draw.
class GFXParticleQuads
{
public:
    enum Mode : uint8
    {
        kModePlain,
        kModeRotating,
        kModeVelocityAligned,
    };
    using Particle = GFXParticle;

    // `cameraAxes` are the camera's X, Y and Z axes in world space; `inverseModel` serves local systems.
    GFXParticleQuads(const Vector3 (&cameraAxes)[3], bool fixedAxis, const Vector3& axis, bool localSpace, const Matrix44& inverseModel,
                     float aspect, bool rotating, bool velocityAligned, bool stretch, float maxStretch)
    {
        X = cameraAxes[0];
        Y = cameraAxes[1];
        Vector3 Z = cameraAxes[2];
        if (fixedAxis)
        {
            Z = axis;
            if (std::fabs(axis.y) > 0.99f)
            {
                X = Vector3(0.0f, 0.0f, 1.0f);
                Y = Vector3(1.0f, 0.0f, 0.0f);
                Z = Vector3(0.0f, 1.0f, 0.0f);
            }
            else
            {
                const float L = std::sqrt(axis.x * axis.x + axis.z * axis.z);
                const float inverse = L > 0.0f ? 1.0f / L : 0.0f;
                X = Vector3(axis.z * inverse, 0.0f, -axis.x * inverse);
                Y = Vector3(-axis.x * axis.y * inverse, L, -axis.y * axis.z * inverse);
            }
        }
        if (localSpace)
        {
            X = inverseModel.TransformVector(X);
            Y = inverseModel.TransformVector(Y);
            Z = inverseModel.TransformVector(Z);
        }
        const float length = Z.GetLength();
        n = length > 0.0f ? Z * (1.0f / length) : Vector3();
        w = aspect < 1.0f ? aspect : 1.0f;
        h = aspect > 1.0f ? 1.0f / aspect : 1.0f;
        const Vector3 axes[2] = {X, Y};
        for (uint32 a = 0; a < 2; ++a)
        {
            aParallel[a] = n * Dot(n, axes[a]);
            aPerpendicular[a] = axes[a] - aParallel[a];
            aCross[a] = Cross(n, axes[a]);
        }
        bStretch = stretch;
        fMaxStretch = maxStretch;
        iMode = rotating ? kModeRotating : (velocityAligned ? kModeVelocityAligned : kModePlain);
    }

    [[nodiscard]] Mode GetMode() const { return iMode; }

    // BL, BR, TR, TL of one particle in the mode `kMode`.
    template <Mode kMode>
    void GetCorners(const Particle& p, Vector3 (&corners)[4]) const
    {
        Vector3 a, b;
        if constexpr (kMode == kModeRotating)
        {
            const float theta = float(p.iRotation) * (6.28318530717959f / 65536.0f);
            const float c = std::cos(theta), s = std::sin(theta);
            a = (aParallel[0] + aPerpendicular[0] * c + aCross[0] * s) * w;
            b = (aParallel[1] + aPerpendicular[1] * c + aCross[1] * s) * h;
        }
        else if constexpr (kMode == kModeVelocityAligned)
        {
            const float speed = p.vVelocity.GetLength();
            float k = 1.0f;
            Vector3 e;
            if (bStretch)
            {
                k = speed < fMaxStretch ? speed : fMaxStretch;
                if (speed >= 1e-6f)
                    e = p.vVelocity * (1.0f / speed);
            }
            else if (speed > 0.0f)
                e = p.vVelocity * (1.0f / speed);
            a = e * (w * k);
            b = Cross(n, e) * h;
        }
        else
        {
            a = X * w;
            b = Y * h;
        }
        const float s = p.fSize;
        corners[0] = p.vPosition - (a + b) * s;
        corners[1] = p.vPosition + (a - b) * s;
        corners[2] = p.vPosition + (a + b) * s;
        corners[3] = p.vPosition - (a - b) * s;
    }

    // The same, for the mode of the draw; the device's loops call the specialised form.
    void GetCorners(const Particle& p, Vector3 (&corners)[4]) const
    {
        if (iMode == kModeRotating)
            GetCorners<kModeRotating>(p, corners);
        else if (iMode == kModeVelocityAligned)
            GetCorners<kModeVelocityAligned>(p, corners);
        else
            GetCorners<kModePlain>(p, corners);
    }

private:
    Vector3 X, Y, n;
    float w = 1.0f, h = 1.0f;
    Vector3 aParallel[2], aPerpendicular[2], aCross[2];
    bool bStretch = false;
    float fMaxStretch = 8.0f;
    Mode iMode = kModePlain;
};
}
