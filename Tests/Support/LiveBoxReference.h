/*
 * Draws coloured boxes with direct GL calls, so that a test has a picture to compare with that
 * does not come from the renderer. Draw sets the state it depends on, clears, then builds each
 * box's triangles on the CPU and submits them from client memory, either through the fixed
 * pipeline or through a small program linked on first use. FaceNormal uses the same face numbering
 * as Triangles, so a caller can work out a face's lighting and pass the result in as its colour.
 */
#pragma once

#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/LowLevel/Foundation/Matrix44.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "Tests/Support/LiveGLProgram.h"
#include "Tests/Support/RendererTestSupport.h"

#include <array>
#include <vector>

namespace Quorin::EngineCore::Testing
{
// Unit boxes drawn by plain GL calls, each face in one colour, seen by a camera at (0, 0, 10) looking
// down -z: the pictures the live renderer tests compute themselves.
class LiveBoxReference
{
public:
    using Color = std::array<float, 4>;
    // Faces by axis (x, y, z) and side (-, +): index 2 x axis + (side > 0).
    using FaceColors = std::array<Color, 6>;

    struct Box
    {
        // Places the unit box, which spans -0.5 to 0.5 on each axis, in the world.
        Matrix44 oModel;
        FaceColors aColors;
    };

    // The world normal of face `face` of a box placed by `model`.
    static Vector3 FaceNormal(const Matrix44& model, uint32 face)
    {
        // Face 3 has axis 3 / 2 = 1 and is odd, so it gives (0, 1, 0). The indexing needs x, y and
        // z to be adjacent floats.
        Vector3 normal;
        (&normal.x)[face / 2] = face % 2 ? 1.0f : -1.0f;
        return model.TransformVector(normal).GetNormalized();
    }

    // Clears to `background` and draws the boxes, through the fixed pipeline on OpenGL ES 1.1.
    void Draw(bool gles1, const ObjectCameraAttributes* camera, uint16 size, uint32 background, const std::vector<Box>& boxes)
    {
        const GFXGLFunctions& gl = GL();
        Matrix44 projection;
        // One field of view serves both directions because the viewport is square.
        projection.CreatePerspectiveProjection(camera->GetFieldOfView(), camera->GetFieldOfView(), camera->GetNearDistance(), camera->GetFarDistance(),
                                               false);
        Matrix44 view;
        // Element 14 is the z translation of a column-major matrix: the +z face of a box at the
        // origin, at z = 0.5, lands at -9.5 in eye space. The camera's own position is not read.
        view.m[14] = -10.0f;
        gl.pfnViewport(0, 0, size, size);
        // The scissor test would also clip the clear below, just as the colour and depth masks
        // would limit it.
        gl.pfnDisable(GL_SCISSOR_TEST);
        gl.pfnDisable(GL_BLEND);
        // Triangles lists both sides of an axis in the same corner order, so one of them is wound
        // clockwise seen from outside and culling would drop it. The depth test hides the far
        // faces instead.
        gl.pfnDisable(GL_CULL_FACE);
        gl.pfnEnable(GL_DEPTH_TEST);
        gl.pfnDepthFunc(GL_LEQUAL);
        gl.pfnDepthMask(GL_TRUE);
        gl.pfnColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.pfnClearColor(ColorChannel(background, 0), ColorChannel(background, 1), ColorChannel(background, 2), 1.0f);
        gl.pfnClearDepthf(1.0f);
        gl.pfnClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // With a buffer bound, the vertex pointers below would be taken as offsets into it instead
        // of addresses.
        gl.pfnBindBuffer(GL_ARRAY_BUFFER, 0);
        if (gles1)
        {
            gl.pfnDisable(GL_LIGHTING);
            gl.pfnDisable(GL_FOG);
            gl.pfnDisable(GL_ALPHA_TEST);
            // Unit 0 comes last so that it stays the active one.
            for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE0})
            {
                gl.pfnActiveTexture(unit);
                gl.pfnDisable(GL_TEXTURE_2D);
            }
            gl.pfnMatrixMode(GL_PROJECTION);
            gl.pfnLoadMatrixf(projection.m);
            gl.pfnEnableClientState(GL_VERTEX_ARRAY);
            gl.pfnEnableClientState(GL_COLOR_ARRAY);
            gl.pfnDisableClientState(GL_NORMAL_ARRAY);
            gl.pfnDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        else
        {
            // Linked once and kept for later draws, so the object has to stay with the context of
            // its first draw on 2.0. A failed link returns before any box is drawn.
            if (!oProgram.iProgram)
            {
                ASSERT_TRUE(oProgram.LinkSources(kVertex, kFragment, {{0, "aPosition"}, {2, "aColor"}}));
            }
            gl.pfnUseProgram(oProgram.iProgram);
            gl.pfnEnableVertexAttribArray(0);
            gl.pfnEnableVertexAttribArray(2);
        }
        for (const Box& box : boxes)
        {
            // GL reads this client memory during the draw call, so the vector has to live until
            // then.
            const std::vector<Vertex> triangles = Triangles(box.aColors);
            Matrix44 modelView, modelViewProjection;
            modelView.Multiply(view, box.oModel);
            modelViewProjection.Multiply(projection, modelView);
            if (gles1)
            {
                gl.pfnMatrixMode(GL_MODELVIEW);
                gl.pfnLoadMatrixf(modelView.m);
                gl.pfnVertexPointer(3, GL_FLOAT, sizeof(Vertex), triangles[0].aPosition);
                gl.pfnColorPointer(4, GL_FLOAT, sizeof(Vertex), triangles[0].aColor);
            }
            else
            {
                gl.pfnUniformMatrix4fv(gl.pfnGetUniformLocation(oProgram.iProgram, "uModelViewProjection"), 1, GL_FALSE, modelViewProjection.m);
                gl.pfnVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), triangles[0].aPosition);
                gl.pfnVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), triangles[0].aColor);
            }
            gl.pfnDrawArrays(GL_TRIANGLES, 0, GLsizei(triangles.size()));
        }
        if (gles1)
        {
            // The arrays still point into vectors that are gone by now, so they must not stay
            // enabled for the next draw.
            gl.pfnDisableClientState(GL_VERTEX_ARRAY);
            gl.pfnDisableClientState(GL_COLOR_ARRAY);
        }
        else
        {
            gl.pfnDisableVertexAttribArray(0);
            gl.pfnDisableVertexAttribArray(2);
            gl.pfnUseProgram(0);
        }
        gl.pfnFinish();
    }

private:
    // Only three position floats are supplied; GL fills in w = 1. The names must match those given
    // to LinkSources and to the uniform lookup.
    static constexpr const char* kVertex = R"(
attribute vec4 aPosition;
attribute vec4 aColor;
uniform mat4 uModelViewProjection;
varying vec4 vColor;
void main()
{
    gl_Position = uModelViewProjection * aPosition;
    vColor = aColor;
}
)";
    // The precision line is required: OpenGL ES 2.0 fragment shaders have no default precision for
    // floats.
    static constexpr const char* kFragment = R"(
precision mediump float;
varying vec4 vColor;
void main()
{
    gl_FragColor = vColor;
}
)";

    struct Vertex
    {
        float aPosition[3];
        float aColor[4];
    };

    // The box's triangles in its own space, each vertex with its face's colour.
    static std::vector<Vertex> Triangles(const FaceColors& colors)
    {
        std::vector<Vertex> triangles;
        for (uint32 face = 0; face < 6; ++face)
        {
            // The other two axes follow in cyclic order: face 3 has axis 1 (y), u = 2 (z) and v =
            // 0 (x), and its first vertex is (-0.5, 0.5, -0.5).
            const uint32 axis = face / 2, u = (axis + 1) % 3, v = (axis + 2) % 3;
            const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
            // Two triangles sharing the diagonal from corner 0 to corner 2, so a box has 6 x 6 =
            // 36 vertices.
            for (uint32 k : {0u, 1u, 2u, 0u, 2u, 3u})
            {
                Vertex vertex{};
                vertex.aPosition[axis] = face % 2 ? 0.5f : -0.5f;
                vertex.aPosition[u] = corners[k][0];
                vertex.aPosition[v] = corners[k][1];
                for (uint32 c = 0; c < 4; ++c)
                    vertex.aColor[c] = colors[face][c];
                triangles.push_back(vertex);
            }
        }
        return triangles;
    }

    LiveGLProgram oProgram;
};
}
