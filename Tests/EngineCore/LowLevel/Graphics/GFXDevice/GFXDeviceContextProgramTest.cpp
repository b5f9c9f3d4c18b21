/*
 * Drives a graphics context on the GLES2 path against a recording GL and checks the text of the
 * calls it makes. The fixture gives the uniform names locations, looks these up into member arrays
 * and hands the arrays to the context as program 9. A test then changes state, clears the record,
 * applies or draws, and compares what was recorded. Order matters: states are applied before a
 * draw, and the record is cleared right before the step being measured, so that earlier calls do
 * not count. Several tests repeat a step to show that unchanged state sends nothing.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXBufferObject.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXProgramUniforms.h"
#include "Tests/EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContextFixture.h"
#include "Tests/Support/RecordingGL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::ExpectNear;
using Testing::GFXDeviceContextTest;
using Testing::RecordingGL;
using Testing::RecordingGLHost;
using Context = GFXDeviceContext;

// The program back end with every uniform of the tables in the program, at a location of its own.
class GFXDeviceContextProgramTest : public GFXDeviceContextTest
{
protected:
    // The locations must be in place before StartWithProgram, which asks for them through LookUp.
    void SetUp() override
    {
        GFXDeviceContextTest::SetUp();
        for (uint32 i = 0; i < GFXProgramUniforms::kVertexCount; ++i)
            RecordingGL::UniformLocations()[GFXProgramUniforms::GetVertexName(i)] = GLint(i);
        // The three ranges must not overlap, because UniformsByName turns a location back into a
        // single name. With 70 vertex and 144 fragment slots the locations end at 69 and 243,
        // below the next range's start at 100 and 300.
        for (uint32 i = 0; i < GFXProgramUniforms::kFragmentCount; ++i)
            RecordingGL::UniformLocations()[GFXProgramUniforms::GetFragmentName(i)] = GLint(100 + i);
        for (uint32 i = 0; i < GFXProgramUniforms::kSamplerCount; ++i)
            RecordingGL::UniformLocations()[GFXProgramUniforms::GetSamplerName(i)] = GLint(300 + i);
    }

    // Starts the context and puts program 9 in use. The context goes on reading the three member
    // arrays after this: tests that set an entry of aSampler to -1 afterwards see that sampler
    // skipped at the next apply. The arrays therefore have to outlive their use as the current
    // program's tables.
    Context& StartWithProgram()
    {
        Context& context = Start(RecordingGLHost::kContextAPIGLES2);
        GFXProgramUniforms::LookUp(9, aVertex, aFragment, aSampler);
        context.SetProgram(9, aVertex, aFragment, aSampler);
        return context;
    }

    // The values each uniform received by name, from the recorded calls.
    static std::map<std::string, std::vector<float>> UniformsByName()
    {
        // The recorded calls carry locations, so the name table is inverted first. Two names at
        // one location would leave just one of them here.
        std::map<GLint, std::string> names;
        for (const auto& [name, location] : RecordingGL::UniformLocations())
            names[location] = name;
        std::map<std::string, std::vector<float>> values;
        // Parses the text of each call. For example "glUniform4fv(69, 9, 10, ..." gives location
        // 69, skips the count 9 and collects the floats from 10 on. The opening parenthesis in the
        // prefixes keeps glUniform4f apart from glUniform4fv; other calls, glUniform1i among them,
        // are passed over.
        for (const std::string& call : RecordingGL::Calls())
        {
            // Arrays and matrices give their count (and matrices their transpose flag) before the values.
            const bool array = call.rfind("glUniform4fv(", 0) == 0, matrix = call.rfind("glUniformMatrix4fv(", 0) == 0;
            if (!array && !matrix && call.rfind("glUniform4f(", 0) != 0)
                continue;
            const char* text = call.c_str() + call.find('(') + 1;
            char* end = nullptr;
            const GLint location = GLint(std::strtol(text, &end, 10));
            // One number is skipped for an array (the count) and two for a matrix (count and
            // transpose flag). Each strtol starts behind the comma at `end` and moves `end` to the
            // next one.
            for (int skipped = 0; skipped < int(array) + 2 * int(matrix); ++skipped)
                std::strtol(end + 1, &end, 10);
            // Values are appended, not replaced: a uniform sent twice within one record ends up
            // with both sets in a row, which the size and value checks of the callers then notice.
            std::vector<float>& value = values[names[location]];
            while (*end == ',')
                value.push_back(std::strtof(end + 1, &end));
        }
        return values;
    }

    // The binding calls of an indexed draw from `indices`: what it sends besides uniforms, program and the draw.
    static std::vector<std::string> DrawBindings(Context& context, const GFXBufferObject& indices)
    {
        // Clearing here means that whatever ApplyRenderStates sent before is not part of the
        // result. Callers that change render states have to apply them before calling this.
        RecordingGL::Calls().clear();
        EXPECT_TRUE(context.DrawIndexed(GL_TRIANGLES, 0, 3, GL_UNSIGNED_SHORT, &indices));
        std::vector<std::string> calls;
        // Leaves the glBindBuffer, glEnableVertexAttribArray, glDisableVertexAttribArray and
        // glVertexAttribPointer calls that the stream tests compare, in the order they were made.
        for (const std::string& call : RecordingGL::Calls())
            if (call.find("Uniform") == std::string::npos && call.rfind("glDrawElements", 0) != 0 && call.rfind("glUseProgram", 0) != 0)
                calls.push_back(call);
        return calls;
    }

    // Location by table slot, as LookUp fills them; -1 stands for a uniform the program does not
    // have.
    int32 aVertex[GFXProgramUniforms::kVertexCount] = {};
    int32 aFragment[GFXProgramUniforms::kFragmentCount] = {};
    int32 aSampler[GFXProgramUniforms::kSamplerCount] = {};
};

// Looks up a second program into local arrays, so that the fixture's own tables stay intact for
// the draw at the end.
TEST_F(GFXDeviceContextProgramTest, TheLocationsAreLookedUpOnceInTableOrder)
{
    Context& context = StartWithProgram();
    RecordingGL::Calls().clear();
    int32 vertex[GFXProgramUniforms::kVertexCount], fragment[GFXProgramUniforms::kFragmentCount], sampler[GFXProgramUniforms::kSamplerCount];
    // With the name gone from the recorder, the lookup of this uniform has to come back as -1,
    // while the slots after it keep their places.
    RecordingGL::UniformLocations().erase("uVPLight3Pos");
    GFXProgramUniforms::LookUp(4, vertex, fragment, sampler);
    const std::vector<std::string> lookups = RecordingGL::CallsOf("glGetUniformLocation");
    ASSERT_EQ(lookups.size(), size_t(GFXProgramUniforms::kVertexCount + GFXProgramUniforms::kFragmentCount + GFXProgramUniforms::kSamplerCount));
    // The index is the position in one run of lookups: vertex slots from 0, fragment slots from
    // 70, samplers from 214. Lights take four slots each with the position last, so vertex light 5
    // has its position at 40 + 4 * 5 = 60 and fragment light 31 at 70 + 15 + 4 * 31 + 3 = 70 +
    // 142.
    const std::pair<uint32, const char*> names[] = {{0, "uVPModelViewRow0"},   {7, "uVPModelViewProj"},     {8, "uVPModelMatrixRow1"},
                                                    {10, "uVPTexGen1Row0"},    {13, "uVPTexGen0Row1"},      {25, "uVPTexMod0Row0"},
                                                    {32, "uVPTexMod3Row1"},    {36, "uVPSpecular"},         {40, "uVPLight0Pos"},
                                                    {60, "uVPLight5Pos"},      {69, "uVPSkinMatrices"},     {70 + 2, "uFPAlphaParams"},
                                                    {70 + 15, "uFPLight0Dir"}, {70 + 142, "uFPLight31Pos"}, {70 + 143, "uFPKernel"},
                                                    {70 + 144 + 7, "uFPTexture7"}};
    for (const auto& [index, name] : names)
        EXPECT_EQ(lookups[index], "glGetUniformLocation(4, " + std::string(name) + ")");
    // Slot 3 of light 3 is the erased uVPLight3Pos. The next two checks show that slots behind it
    // still got their own locations: 69 for the skinning array, and 300 + 7 for the last sampler.
    EXPECT_EQ(vertex[GFXProgramUniforms::kLight + 4 * 3 + 3], -1);
    EXPECT_EQ(vertex[GFXProgramUniforms::kSkinMatrices], 69);
    EXPECT_EQ(sampler[7], 307);

    // Drawing never asks for a location.
    RecordingGL::Calls().clear();
    context.ApplyRenderStates();
    EXPECT_TRUE(context.DrawArrays(GL_TRIANGLES, 0, 3));
    EXPECT_TRUE(RecordingGL::CallsOf("glGetUniformLocation").empty());
}

// Sets one of each kind of input, draws once and compares the values by uniform name. Afterwards a
// second draw shows which of them were good for one draw only.
TEST_F(GFXDeviceContextProgramTest, UniformsArriveByNameWithTheStateValues)
{
    Context& context = StartWithProgram();
    // The projection scales by 2 and the view moves by (1, 2, 3), so row 0 of their product is {2,
    // 0, 0, 2} and row 1 is {0, 2, 0, 4}. The matrices are given column by column, which puts the
    // translation in the last four arguments.
    context.SetProjectionMatrix(Matrix44(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1));
    context.SetViewMatrix(Matrix44(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1));
    // Colours hold red in the highest byte: 0xFF800000 arrives as red 1, green 128/255 and blue 0.
    context.SetState(Context::kMaterialEmissive, 0xFF800000);
    // The alpha byte FF does not arrive; the fourth component of uVPSpecular carries the
    // shininess, 20, instead.
    context.SetState(Context::kMaterialSpecular, 0x00FF00FF);
    context.SetState(Context::kMaterialShininess, 20);
    context.SetState(Context::kLightingEnabled, 1);
    context.SetState(Context::kMaterialDiffuse, 0x80FF00FF);
    // The reference value lands in x of uFPAlphaParams. The register named for that uniform below
    // is filled with nines, and its x must give way to 0.25 while the other three stay 9.
    context.SetStateFloat(Context::kAlphaRef, 0.25f);
    // Five directional lights and a point light fill the six slots.
    for (uint32 i = 0; i < 5; ++i)
        context.EditDirLights().Add({0xFFFFFFFF, Vector3(0.0f, 0.0f, -2.0f)});
    // Directional lights take the slots first, so this one ends up in slot 5. Its position is sent
    // in view space, (1, 0, 0) + (1, 2, 3) = (2, 2, 3), with the inverse range 0.5 as the fourth
    // component.
    context.EditPntLights().Add({0xFFFFFFFF, Vector3(1.0f, 0.0f, 0.0f), 0.5f});
    const float planes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    context.SetStageTexGen(1, 35, planes);
    // The rows sent gather every fourth element of the arguments: {1, 5, 9, 13} for the first and
    // {2, 6, 10, 14} for the second.
    context.SetStageTextureMatrix(0, true, Matrix44(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16));
    // Skinning rows in registers 10 to 18; the first names the array, the last ends it.
    for (uint32 r = 10; r <= 18; ++r)
    {
        const float row[4] = {float(r), 0.0f, 0.0f, 1.0f};
        // The last argument names the uniform a register belongs to. Consecutive registers with
        // names counting up from kSkinMatrices form one array, although the table has a single
        // slot for it.
        context.SetVertexConstant(r, row, uint8(GFXProgramUniforms::kSkinMatrices + (r - 10)));
    }
    const float custom[4] = {7, 6, 5, 4};
    context.SetVertexConstant(30, custom, GFXProgramUniforms::kCustom0 + 1);
    // Past the last register: ignored.
    context.SetVertexConstant(Context::kConstantRegisters, custom, GFXProgramUniforms::kCustom0);
    const float alpha[4] = {9, 9, 9, 9};
    context.SetFragmentConstant(0, alpha, GFXProgramUniforms::kAlphaParams);
    const float fresnel[4] = {1, 2, 3, 4};
    context.SetFragmentConstant(5, fresnel, 4);
    // Kernel vectors in registers 9 to 11, and a register after them that names something else.
    for (uint32 r = 9; r <= 11; ++r)
    {
        const float vector[4] = {float(r), 0.5f, 0.25f, 0.0f};
        context.SetFragmentConstant(r, vector, uint8(GFXProgramUniforms::kKernel + (r - 9)));
    }
    // The name 5 + 7 is the slot of uFPCustom7. It is not the number that would follow kKernel +
    // 2, so the kernel array ends at register 11 and this register is sent by itself.
    context.SetFragmentConstant(12, fresnel, 5 + 7);
    // The apply comes before the clear, so the values checked below are those that the draw itself
    // sends.
    context.ApplyRenderStates();
    RecordingGL::Calls().clear();
    ASSERT_TRUE(context.DrawArrays(GL_TRIANGLES, 0, 3));
    std::map<std::string, std::vector<float>> values = UniformsByName();

    using V = std::vector<float>;
    // 128/255 is the byte 0x80, which occurs as the green of the emissive colour and as the red of
    // the material diffuse.
    const float red = 128.0f / 255.0f;
    // The matrix's column i is the product's row i.
    const V clip = values["uVPModelViewProj"];
    ASSERT_EQ(clip.size(), 16u);
    ExpectNear(V(clip.begin(), clip.begin() + 4), V{2, 0, 0, 2});
    ExpectNear(V(clip.begin() + 4, clip.begin() + 8), V{0, 2, 0, 4});
    ExpectNear(V(clip.begin() + 12, clip.end()), V{0, 0, 0, 1});
    ExpectNear(values["uVPModelViewRow2"], V{0, 0, 1, 3});
    ExpectNear(values["uVPModelViewITRow0"], V{1, 0, 0, 0});
    ExpectNear(values["uVPEmissive"], V{1, red, 0, 0});
    ExpectNear(values["uVPSpecular"], V{0, 1, 0, 20});
    ExpectNear(values["uVPShininess"], V{20, 0, 0, 0});
    ExpectNear(values["uVPTexGen1Row2"], V{0, 0, 1, 0});
    EXPECT_EQ(values.count("uVPTexGen0Row0"), 0u);
    // Stage 0 was given a texture matrix but no texture generation, hence these rows without any
    // uVPTexGen0 row.
    ExpectNear(values["uVPTexMod0Row0"], V{1, 5, 9, 13});
    ExpectNear(values["uVPTexMod0Row1"], V{2, 6, 10, 14});
    // The direction (0, 0, -2) arrives negated and brought to length 1. The view only translates,
    // so it does not turn it.
    ExpectNear(values["uVPLight0Dir"], V{0, 0, 1, 0});
    ExpectNear(values["uVPLight4Half"], V{0, 0, 1, 0});
    // The fourth component of a light colour tells the kinds apart: 0 for a directional light, the
    // inverse range for a point light. The rest is the white light times the material diffuse
    // 0x80FF00FF.
    ExpectNear(values["uVPLight4Color"], V{red, 1, 0, 0});
    EXPECT_EQ(values.count("uVPLight5Dir"), 0u);
    ExpectNear(values["uVPLight5Color"], V{red, 1, 0, 0.5f});
    ExpectNear(values["uVPLight5Pos"], V{2, 2, 3, 0.5f});
    ExpectNear(values["uVPCustom1"], V{7, 6, 5, 4});
    EXPECT_EQ(values.count("uVPCustom0"), 0u);
    // Nine rows from register 10, as one array.
    ASSERT_EQ(values["uVPSkinMatrices"].size(), 36u);
    // Element 32 is x of the ninth row (8 * 4), which was filled with its register number, 18.
    EXPECT_EQ(values["uVPSkinMatrices"][32], 18.0f);
    ExpectNear(values["uFPAlphaParams"], V{0.25f, 9, 9, 9});
    ExpectNear(values["uFPFresnel"], V{1, 2, 3, 4});
    // Three vectors from register 9, as one array; the register after them goes to its own uniform.
    ExpectNear(values["uFPKernel"], V{9, 0.5f, 0.25f, 0, 10, 0.5f, 0.25f, 0, 11, 0.5f, 0.25f, 0});
    ExpectNear(values["uFPCustom7"], V{1, 2, 3, 4});
    EXPECT_EQ(RecordingGL::CallsOf("glDrawArrays"), std::vector<std::string>{RecordingGL::Call("glDrawArrays", GL_TRIANGLES, 0, 3)});

    // No register value survives into the next draw.
    for (uint32 r = 0; r < Context::kConstantRegisters; ++r)
    {
        ASSERT_EQ(context.GetVertexConstantUniform(r), Context::kNoUniform);
        ASSERT_EQ(context.GetFragmentConstantUniform(r), Context::kNoUniform);
    }
    RecordingGL::Calls().clear();
    ASSERT_TRUE(context.DrawArrays(GL_TRIANGLES, 0, 3));
    values = UniformsByName();
    // The sum of four counts is 0 only if none of the four names was sent.
    EXPECT_EQ(values.count("uVPSkinMatrices") + values.count("uVPCustom1") + values.count("uFPAlphaParams") + values.count("uFPKernel"), 0u);
    // The program stayed in use: it is not sent again.
    EXPECT_TRUE(RecordingGL::CallsOf("glUseProgram").empty());
}

// Light terms are kept in view space, so they depend on the view and on the lights but not on the
// model. The steps build on each other: each starts from the matrices and lights the one before
// left behind.
TEST_F(GFXDeviceContextProgramTest, LightTermsFollowAMovedViewOrLightAndAreNotSentAgainOtherwise)
{
    Context& context = StartWithProgram();
    context.SetState(Context::kLightingEnabled, 1);
    context.SetState(Context::kMaterialDiffuse, 0xFFFFFFFF);
    context.EditDirLights().Add({0xFFFFFFFF, Vector3(0.0f, 0.0f, -2.0f)});
    context.EditPntLights().Add({0xFFFFFFFF, Vector3(1.0f, 0.0f, 0.0f), 0.5f});
    context.ApplyRenderStates();
    ASSERT_TRUE(context.DrawArrays(GL_TRIANGLES, 0, 3));
    // The half vector is the light direction plus (0, 0, 1), brought to length 1. For the
    // direction (1, 0, 0) that is (s, 0, s).
    const float s = 1.0f / std::sqrt(2.0f);
    using V = std::vector<float>;
    struct Step
    {
        const char* pName;
        std::function<void()> fChange;
        // What the light slots receive; empty where nothing is to be sent.
        V aDir, aHalf, aPos;
    };
    // The first view change is a pure move, so the direction and half vector stay and only the
    // position is sent. The second takes x to -z and z to x and drops the move: the direction (0,
    // 0, 1) becomes (1, 0, 0) and the position (1, 0, 0) becomes (0, 0, -1). Under that same view
    // the last point light position (0, 0, 4) becomes (4, 0, 0).
    const Step steps[] = {
        {"nothing changed", [] {}, {}, {}, {}},
        {"the model moved", [&] { context.SetModelMatrix(Matrix44(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1)); }, {}, {}, {}},
        {"the view moved",
         [&] { context.SetViewMatrix(Matrix44(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1)); },
         {},
         {},
         V{2, 2, 3, 0.5f}},
        {"the view turned",
         [&] { context.SetViewMatrix(Matrix44(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1)); },
         V{1, 0, 0, 0},
         V{s, 0, s, 0},
         V{0, 0, -1, 0.5f}},
        {"the directional light turned",
         [&] { context.EditDirLights()[0].vDirection = Vector3(0.0f, 3.0f, 0.0f); },
         V{0, -1, 0, 0},
         V{0, -s, s, 0},
         {}},
        {"the point light moved", [&] { context.EditPntLights()[0].vPosition = Vector3(0.0f, 0.0f, 4.0f); }, {}, {}, V{4, 0, 0, 0.5f}},
        {"the lights came again", [] {}, {}, {}, {}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.pName);
        step.fChange();
        // Cleared after the change and before the apply, so a light uniform counts whether the
        // apply or the draw sends it.
        RecordingGL::Calls().clear();
        context.ApplyRenderStates();
        ASSERT_TRUE(context.DrawArrays(GL_TRIANGLES, 0, 3));
        std::map<std::string, std::vector<float>> values = UniformsByName();
        for (const auto& [name, expected] : {std::pair{"uVPLight0Dir", step.aDir}, std::pair{"uVPLight0Half", step.aHalf}, std::pair{"uVPLight1Pos", step.aPos}})
        {
            SCOPED_TRACE(name);
            if (expected.empty())
                EXPECT_EQ(values.count(name), 0u);
            else
                ExpectNear(values[name], expected);
        }
    }
}

// Groups of uniforms are resent when a value they were computed from differs, even if it was
// edited through a reference without a setter call. Each step names exactly the uniforms its input
// feeds.
TEST_F(GFXDeviceContextProgramTest, UniformFamiliesAreSentAgainWhenTheirInputsChangeInPlaceOrTheProgramIsAnother)
{
    Context& context = StartWithProgram();
    // A second program without texture-generation slots.
    int32 vertex[GFXProgramUniforms::kVertexCount];
    std::copy(std::begin(aVertex), std::end(aVertex), vertex);
    // The range runs on through the texture matrix rows, four stages with two rows each, so
    // program 10 lacks those as well. Its other locations equal those of program 9, which lets
    // UniformsByName read the calls of both programs.
    std::fill(vertex + GFXProgramUniforms::kTexGen, vertex + GFXProgramUniforms::kTexMod + 8, -1);
    const float planes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    // Puts back what the reset step loses. Matters of the lights are left out: they are added once
    // below, and the reset step expects their uniforms again without adding them anew.
    const auto setUp = [&]
    {
        context.SetProgram(9, aVertex, aFragment, aSampler);
        context.SetState(Context::kMaterialEmissive, 0x10203040);
        context.SetState(Context::kMaterialSpecular, 0x40404040);
        context.SetState(Context::kMaterialShininess, 8);
        context.SetState(Context::kLightingEnabled, 1);
        context.SetState(Context::kMaterialDiffuse, 0xFFFFFFFF);
        context.SetStageTexGen(1, 35, planes);
    };
    context.EditDirLights().Add({0xFFFFFFFF, Vector3(0.0f, 0.0f, -1.0f)});
    context.EditPntLights().Add({0xFFFFFFFF, Vector3(1.0f, 0.0f, 0.0f), 0.5f});
    setUp();
    // The watched uniforms one draw sends.
    const auto draw = [&]
    {
        RecordingGL::Calls().clear();
        context.ApplyRenderStates();
        EXPECT_TRUE(context.DrawArrays(GL_TRIANGLES, 0, 3));
        std::set<std::string> sent;
        // The model-view and projection uniforms are left out of the comparison; this test watches
        // materials, lights and texture generation.
        for (const auto& [name, value] : UniformsByName())
            if (name.rfind("uVPModelView", 0) != 0)
                sent.insert(name);
        return sent;
    };
    using Names = std::set<std::string>;
    // Light 0 is directional and sends a direction, half vector and colour; light 1 is a point
    // light and sends a colour and position. Texture generation is on for stage 1 alone.
    const Names all = {"uVPEmissive",  "uVPSpecular", "uVPShininess", "uVPLight0Dir", "uVPLight0Half", "uVPLight0Color", "uVPLight1Color",
                       "uVPLight1Pos", "uVPTexGen1Row0", "uVPTexGen1Row1", "uVPTexGen1Row2", "uVPTexGen1Row3"};
    EXPECT_EQ(draw(), all);
    struct Step
    {
        const char* pName;
        std::function<void()> fChange;
        Names aSent;
    };
    // Some inputs feed two uniforms: the shininess is also the fourth component of uVPSpecular,
    // and a point light's inverse range is the fourth component of both its colour and its
    // position. The material diffuse is multiplied into each light's colour. Switching lighting
    // off and on changes no value, so nothing is sent again. After another program has drawn, or
    // after a reset, the whole set goes out once more.
    const Step steps[] = {
        {"nothing changed", [] {}, {}},
        {"the emissive colour", [&] { context.SetState(Context::kMaterialEmissive, 0x10203041); }, {"uVPEmissive"}},
        {"the shininess", [&] { context.SetState(Context::kMaterialShininess, 9); }, {"uVPSpecular", "uVPShininess"}},
        {"the material diffuse", [&] { context.SetState(Context::kMaterialDiffuse, 0x808080FF); }, {"uVPLight0Color", "uVPLight1Color"}},
        {"a light colour edited in place", [&] { context.EditDirLights()[0].iColor = 0xFF0000FF; }, {"uVPLight0Color"}},
        {"a light range edited in place", [&] { context.EditPntLights()[0].fInverseRange = 0.25f; }, {"uVPLight1Color", "uVPLight1Pos"}},
        {"lighting off and on again",
         [&]
         {
             context.SetState(Context::kLightingEnabled, 0);
             draw();
             context.SetState(Context::kLightingEnabled, 1);
         },
         {}},
        {"another program drew between",
         [&]
         {
             context.SetProgram(10, vertex, aFragment, aSampler);
             EXPECT_EQ(draw().count("uVPTexGen1Row0"), 0u);
             context.SetProgram(9, aVertex, aFragment, aSampler);
         },
         all},
        {"a reset",
         [&]
         {
             context.Reset();
             setUp();
         },
         all},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.pName);
        step.fChange();
        EXPECT_EQ(draw(), step.aSent);
    }
}

// Telling a program its sampler units happens once and is forgotten by a reset. The table is
// edited in place between the two rounds to show that it is read afresh.
TEST_F(GFXDeviceContextProgramTest, AProgramsSamplerUnitsAreFoundAgainAfterAReset)
{
    Context& context = StartWithProgram();
    aSampler[2] = -1;
    // Setting a program sends no sampler units by itself; they follow with the first apply.
    EXPECT_EQ(RecordingGL::CallsOf("glUniform1i").size(), 0u);
    Apply(context);
    // Eight samplers less the one at -1. The second apply sends none, as the program has been
    // told.
    EXPECT_EQ(RecordingGL::CallsOf("glUniform1i").size(), 7u);
    Apply(context);
    EXPECT_TRUE(RecordingGL::CallsOf("glUniform1i").empty());
    context.Reset();
    aSampler[5] = -1;
    context.SetProgram(9, aVertex, aFragment, aSampler);
    Apply(context);
    const std::vector<std::string> told = RecordingGL::CallsOf("glUniform1i");
    ASSERT_EQ(told.size(), 6u);
    // With samplers 2 and 5 missing the calls are for units 0, 1, 3, 4, 6 and 7, so the fifth is
    // unit 6 at location 306. A missing sampler leaves a gap; the units after it do not move up.
    EXPECT_EQ(told[4], RecordingGL::Call("glUniform1i", 306, 6));
}

// The recorder's text could hide differences in the last bits, so this test swaps in its own
// receivers for the two uniform calls and compares the raw floats.
TEST_F(GFXDeviceContextProgramTest, MatrixRowsArriveBitForBitAsTheProductsOfTheMatrices)
{
    Context& context = StartWithProgram();
    // Every four-float uniform as sent, by location, at full precision.
    static std::map<GLint, std::vector<float>> sent;
    sent.clear();
    GFXGLFunctions& gl = GL();
    // And the matrix, as its columns.
    static std::vector<float> sentMatrix;
    sentMatrix.clear();
    const auto recorded = gl.pfnUniform4f;
    const auto recordedMatrix = gl.pfnUniformMatrix4fv;
    gl.pfnUniform4f = [](GLint location, GLfloat x, GLfloat y, GLfloat z, GLfloat w) { sent[location] = {x, y, z, w}; };
    gl.pfnUniformMatrix4fv = [](GLint, GLsizei, GLboolean, const GLfloat* value) { sentMatrix.assign(value, value + 16); };
    Matrix44 projection, view, model;
    projection.CreateFrustumProjection(-0.5f, 0.7f, -0.3f, 0.5f, 1.0f, 10.0f);
    view = Matrix44(0.8f, 0.0f, -0.6f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.6f, 0.0f, 0.8f, 0.0f, 1.5f, -2.0f, 3.25f, 1.0f);
    model = Matrix44(0.1f, 0.2f, 0.0f, 0.0f, -0.2f, 0.1f, 0.0f, 0.0f, 0.0f, 0.0f, 0.3f, 0.0f, 4.0f, 5.0f, -6.0f, 1.0f);
    context.SetProjectionMatrix(projection);
    context.SetViewMatrix(view);
    context.SetModelMatrix(model);
    context.ApplyRenderStates();
    const bool drawn = context.DrawArrays(GL_TRIANGLES, 0, 3);
    // The recorder's functions are put back before the first ASSERT, since a failing ASSERT leaves
    // the test at once. The result of the draw is held in `drawn` for that reason.
    gl.pfnUniform4f = recorded;
    gl.pfnUniformMatrix4fv = recordedMatrix;
    ASSERT_TRUE(drawn);

    Matrix44 modelView, product, inverse;
    // The grouping is part of the check: view times model first, then projection times that.
    // Rounding makes (projection * view) * model differ in the last bits, which memcmp would
    // report.
    modelView.Multiply(view, model);
    product.Multiply(projection, modelView);
    ASSERT_TRUE(inverse.Invert(modelView));
    // The count is asserted first, so memcmp never runs on the empty vector of a uniform that was
    // not sent. That ASSERT leaves just this lambda; the other rows are still compared.
    const auto expect = [&](uint32 slot, std::vector<float> value)
    {
        SCOPED_TRACE(GFXProgramUniforms::GetVertexName(slot));
        ASSERT_EQ(sent.count(aVertex[slot]), 1u);
        EXPECT_EQ(std::memcmp(sent[aVertex[slot]].data(), value.data(), 4 * sizeof(float)), 0);
    };
    ASSERT_EQ(sentMatrix.size(), 16u);
    for (uint32 k = 0; k < 4; ++k)
    {
        // Elements k, 4 + k, 8 + k and 12 + k form row k of the product. The sent matrix holds
        // them as its column k, so it is the transpose of how Matrix44 stores the product.
        const float row[4] = {product.m[k], product.m[4 + k], product.m[8 + k], product.m[12 + k]};
        EXPECT_EQ(std::memcmp(sentMatrix.data() + 4 * k, row, sizeof row), 0) << k;
        expect(GFXProgramUniforms::kModelViewRow0 + k, {modelView.m[k], modelView.m[4 + k], modelView.m[8 + k], modelView.m[12 + k]});
    }
    // Four neighbouring elements are a column of the inverse, which is a row of the inverse
    // transpose. The three rows are what turning normals needs.
    for (uint32 row = 0; row < 3; ++row)
        expect(GFXProgramUniforms::kModelViewITRow0 + row, {inverse.m[4 * row], inverse.m[4 * row + 1], inverse.m[4 * row + 2], inverse.m[4 * row + 3]});
}

// Program 0 means no program: both kinds of draw must report false and reach GL with no call at
// all.
TEST_F(GFXDeviceContextProgramTest, ADrawWithoutAProgramDrawsNothing)
{
    Context& context = StartWithProgram();
    context.SetProgram(0, nullptr, nullptr, nullptr);
    RecordingGL::Calls().clear();
    EXPECT_FALSE(context.DrawArrays(GL_TRIANGLES, 0, 3));
    EXPECT_FALSE(context.DrawIndexedFromMemory(GL_TRIANGLES, 0, 3, GL_UNSIGNED_SHORT, "\0\0\1\0\2\0"));
    EXPECT_TRUE(RecordingGL::Calls().empty());
}

// Follows the vertex arrays through a first draw, a draw with fewer streams and a reset, including
// which attribute arrays are on after each.
TEST_F(GFXDeviceContextProgramTest, StreamsBindTheirAttributesAndSkipRedundantBufferBinds)
{
    Context& context = StartWithProgram();
    static const uint8 colors[12] = {};
    // The recorder prints any address as "p".
    const void* someAddress = colors;
    const GFXBufferObject five = {5, 64, GL_STATIC_DRAW}, six = {6, 64, GL_STATIC_DRAW}, eleven = {11, 64, GL_STATIC_DRAW};
    // A stream reads either from a buffer at an offset or, with a null buffer, from client memory.
    // The last two numbers are the stride and the offset.
    context.SetStream(Context::kStreamNormal, &five, nullptr, 24, 12);
    context.SetStream(Context::kStreamTexCoord0, &six, nullptr, 8, 0);
    context.SetStream(Context::kStreamColor, nullptr, colors, 4, 0);
    context.SetStream(Context::kStreamPosition, &five, nullptr, 24, 0);
    context.ApplyRenderStates();
    // The calls of the apply, such as taking the program into use, are dropped here; the list
    // below is what the draw sends.
    RecordingGL::Calls().clear();
    ASSERT_TRUE(context.DrawIndexed(GL_TRIANGLES, 6, 3, GL_UNSIGNED_SHORT, &eleven));
    std::vector<std::string> calls;
    for (const std::string& call : RecordingGL::Calls())
        if (call.find("Uniform") == std::string::npos)
            calls.push_back(call);
    using R = RecordingGL;
    // Attribute 1 is the normal, 5 the first coordinates, 2 the colour and 0 the position. Buffer
    // 5 is bound twice because 6 and 0 were bound in between. An offset of 0 is recorded as a null
    // pointer, the normal's offset of 12 as an address. The colour comes from memory, so buffer 0
    // has to be bound before its pointer is given.
    const std::vector<std::string> expected = {
        R::Call("glBindBuffer", GL_ARRAY_BUFFER, 5),
        R::Call("glEnableVertexAttribArray", 1),
        R::Call("glVertexAttribPointer", 1, 3, GL_FLOAT, 0, 24, someAddress),
        R::Call("glBindBuffer", GL_ARRAY_BUFFER, 6),
        R::Call("glEnableVertexAttribArray", 5),
        R::Call("glVertexAttribPointer", 5, 2, GL_FLOAT, 0, 8, static_cast<const void*>(nullptr)),
        R::Call("glBindBuffer", GL_ARRAY_BUFFER, 0),
        R::Call("glEnableVertexAttribArray", 2),
        R::Call("glVertexAttribPointer", 2, 4, GL_UNSIGNED_BYTE, 1, 4, someAddress),
        R::Call("glBindBuffer", GL_ARRAY_BUFFER, 5),
        R::Call("glEnableVertexAttribArray", 0),
        R::Call("glVertexAttribPointer", 0, 3, GL_FLOAT, 0, 24, static_cast<const void*>(nullptr)),
        R::Call("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 11),
        R::Call("glDrawElements", GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, someAddress)};
    EXPECT_EQ(calls, expected);

    // The arrays stay on for the next draw, which turns off only what it does not read and draws its
    // indices from memory without the buffer; a reset turns the rest off.
    context.SetStream(Context::kStreamColor, nullptr, nullptr, 0, 0);
    context.SetStream(Context::kStreamTexCoord0, nullptr, nullptr, 0, 0);
    RecordingGL::Calls().clear();
    ASSERT_TRUE(context.DrawIndexedFromMemory(GL_TRIANGLES, 0, 3, GL_UNSIGNED_SHORT, "\0\0\1\0\2\0"));
    EXPECT_TRUE(RecordingGL::CallsOf("glEnableVertexAttribArray").empty());
    EXPECT_EQ(RecordingGL::CallsOf("glDisableVertexAttribArray"),
              (std::vector<std::string>{R::Call("glDisableVertexAttribArray", 2), R::Call("glDisableVertexAttribArray", 5)}));
    // With an index buffer bound, GL would take the memory address as an offset into that buffer,
    // so 11 has to be released before this draw.
    EXPECT_EQ(RecordingGL::CallsOf("glBindBuffer").back(), R::Call("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 0));
    RecordingGL::Calls().clear();
    context.Reset();
    // Attributes 2 and 5 went off with the draw before, which leaves the position and normal
    // arrays for the reset.
    EXPECT_EQ(RecordingGL::CallsOf("glDisableVertexAttribArray"),
              (std::vector<std::string>{R::Call("glDisableVertexAttribArray", 0), R::Call("glDisableVertexAttribArray", 1)}));
    EXPECT_TRUE(RecordingGL::CallsOf("glBindBuffer").empty()) << "the index buffer was let go already";
}

// Checks the first apply after a program is set: the program itself, the sampler units, and the
// wrap and filter settings of a texture.
TEST_F(GFXDeviceContextProgramTest, TheApplySetsEachSamplerToItsUnit)
{
    Context& context = StartWithProgram();
    aSampler[2] = -1;
    // The state values arrive as the GL constants expected below: 21 as clamp to edge, 20 as
    // mirrored repeat, 28 as linear mipmap linear and 30 as linear.
    context.SetStage(0, &Context::Stage::iTexture, 3u);
    context.SetStage(0, &Context::Stage::iWrapS, 21u);
    context.SetStage(0, &Context::Stage::iWrapT, 20u);
    context.SetStage(0, &Context::Stage::iMinFilter, 28u);
    context.SetStage(0, &Context::Stage::iMagFilter, 30u);
    RecordingGL::Calls().clear();
    context.ApplyRenderStates();
    EXPECT_EQ(RecordingGL::CallsOf("glUseProgram"), std::vector<std::string>{RecordingGL::Call("glUseProgram", 9)});
    // Eight units on this driver, the one without a sampler skipped.
    EXPECT_EQ(RecordingGL::CallsOf("glUniform1i").size(), 7u);
    EXPECT_EQ(RecordingGL::CallsOf("glUniform1i")[1], RecordingGL::Call("glUniform1i", 301, 1));
    EXPECT_EQ(RecordingGL::CallsOf("glTexParameteri"),
              (std::vector<std::string>{RecordingGL::Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE),
                                        RecordingGL::Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT),
                                        RecordingGL::Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR),
                                        RecordingGL::Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR)}));
    // Whatever units the apply went through, it has to finish on unit 0.
    EXPECT_EQ(RecordingGL::CallsOf("glActiveTexture").back(), RecordingGL::Call("glActiveTexture", GL_TEXTURE0));
}

// Tells apart three things that are remembered separately: the texture bound to a unit, the
// settings a texture object holds, and the sampler units a program was told.
TEST_F(GFXDeviceContextProgramTest, TexturesAndSamplersAreSentOnlyWhereGLHoldsOtherOnes)
{
    Context& context = StartWithProgram();
    // Leaves two units in play, so the exact call lists stay short. This is done before the first
    // apply, which reads the table.
    std::fill(aSampler + 2, std::end(aSampler), -1);
    const auto stage = [&](uint32 unit, uint32 texture, uint32 wrap)
    {
        context.SetStage(unit, &Context::Stage::iTexture, texture);
        context.SetStage(unit, &Context::Stage::iWrapS, wrap);
    };
    stage(0, 3, 19);
    stage(1, 4, 19);
    context.ApplyRenderStates();
    // The wrap-s calls of an apply.
    const auto wrapsSent = [&]
    {
        // The recorder writes GL constants as decimal numbers, so the prefix is built the same
        // way.
        const std::string prefix = "glTexParameteri(" + std::to_string(GL_TEXTURE_2D) + ", " + std::to_string(GL_TEXTURE_WRAP_S) + ",";
        std::vector<std::string> calls;
        for (const std::string& call : Apply(context))
            if (call.rfind(prefix, 0) == 0)
                calls.push_back(call);
        return calls;
    };
    using R = RecordingGL;
    using Calls = std::vector<std::string>;
    // The same textures, settings and program again: nothing.
    EXPECT_EQ(Apply(context), Calls{});

    // One setting of one texture: that call alone, on the unit already active.
    stage(0, 3, 21);
    EXPECT_EQ(Apply(context), Calls{R::Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE)});

    // One texture on two units with two wraps: the texture holds one set, so each apply sends both.
    stage(1, 3, 19);
    // Texture 3 still holds the clamp from the step before, so unit 0 has nothing to send and unit
    // 1 switches it to repeat. From then on each apply finds repeat left over: unit 0 sends clamp
    // and unit 1 sends repeat again.
    EXPECT_EQ(wrapsSent(), Calls{R::Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT)});
    for (int apply = 0; apply < 2; ++apply)
        EXPECT_EQ(wrapsSent(),
                  (Calls{R::Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE),
                         R::Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT)}))
            << "apply " << apply;

    // A bind for an upload elsewhere: both units are bound again, with their settings.
    stage(1, 4, 19);
    // Settles the change of unit 1 first, so that the next apply shows the effect of the forgotten
    // bindings alone.
    context.ApplyRenderStates();
    Context::ForgetTextureBindings();
    Apply(context);
    EXPECT_EQ(R::CallsOf("glBindTexture"), (Calls{R::Call("glBindTexture", GL_TEXTURE_2D, 3), R::Call("glBindTexture", GL_TEXTURE_2D, 4)}));
    // Two textures with two wraps and two filters each. The sampler units belong to the program
    // and are not touched by forgetting the textures.
    EXPECT_EQ(R::CallsOf("glTexParameteri").size(), 8u);
    EXPECT_TRUE(R::CallsOf("glUniform1i").empty());

    // Another program is told its sampler units once; its textures are where they were.
    int32 sampler[GFXProgramUniforms::kSamplerCount];
    std::fill(std::begin(sampler), std::end(sampler), -1);
    sampler[0] = 400;
    context.SetProgram(10, aVertex, aFragment, sampler);
    EXPECT_EQ(Apply(context), (Calls{R::Call("glUseProgram", 10), R::Call("glUniform1i", 400, 0)}));
    EXPECT_EQ(Apply(context), Calls{});
}

// Changes one property of a stream at a time and expects the draw to send that array and nothing
// else.
TEST_F(GFXDeviceContextProgramTest, AttributeSourcesAndTheIndexBufferAreSentOnlyWhenTheyChange)
{
    Context& context = StartWithProgram();
    const GFXBufferObject five = {5, 64, GL_STATIC_DRAW}, six = {6, 64, GL_STATIC_DRAW}, eleven = {11, 64, GL_STATIC_DRAW};
    context.SetStream(Context::kStreamNormal, &five, nullptr, 24, 12);
    context.SetStream(Context::kStreamPosition, &five, nullptr, 24, 0);
    context.SetStream(Context::kStreamTexCoord1, &six, nullptr, 8, 0);
    context.ApplyRenderStates();
    using R = RecordingGL;
    using Calls = std::vector<std::string>;
    const auto draw = [&] { return DrawBindings(context, eleven); };
    // Three times bind, enable and pointer, plus the index buffer. The normal and position share
    // buffer 5, but the second coordinates from buffer 6 are sent between them, although they were
    // set last, so 5 is bound twice.
    EXPECT_EQ(draw().size(), 10u);
    EXPECT_EQ(draw(), Calls{});

    // A new offset sends that array alone, from its buffer.
    context.SetStream(Context::kStreamNormal, &five, nullptr, 24, 16);
    const void* offset16 = reinterpret_cast<const void*>(uintptr_t(16));
    // The array's buffer is bound before its pointer because glVertexAttribPointer takes the
    // buffer bound at that moment. The array is on already and is not enabled again.
    EXPECT_EQ(draw(), (Calls{R::Call("glBindBuffer", GL_ARRAY_BUFFER, 5), R::Call("glVertexAttribPointer", 1, 3, GL_FLOAT, 0, 24, offset16)}));

    // Weights take the location of the second coordinates in another format: sent again.
    context.SetStream(Context::kStreamTexCoord1, nullptr, nullptr, 0, 0);
    // Buffer, stride and offset equal those of the stream just removed; the format alone differs,
    // four normalized bytes in place of two floats. A comparison of the sources without the format
    // would miss this.
    context.SetStream(Context::kStreamWeights, &six, nullptr, 8, 0);
    EXPECT_EQ(draw(), (Calls{R::Call("glBindBuffer", GL_ARRAY_BUFFER, 6),
                             R::Call("glVertexAttribPointer", 6, 4, GL_UNSIGNED_BYTE, 1, 8, static_cast<const void*>(nullptr))}));

    // An upload binds buffers elsewhere: the index buffer is bound again, the arrays keep their sources.
    Context::ForgetBufferBindings(0);
    EXPECT_EQ(draw(), Calls{R::Call("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 11)});
    // A deleted buffer leaves its arrays reading client memory: they are sent again.
    Context::ForgetBufferBindings(5);
    const Calls again = draw();
    // The index buffer and the two pointers leave one call, a single bind of buffer 5 for both
    // arrays. The weights come from buffer 6 and are left alone.
    EXPECT_EQ(again.size(), 4u);
    EXPECT_EQ(std::count(again.begin(), again.end(), R::Call("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 11)), 1);
    EXPECT_EQ(std::count_if(again.begin(), again.end(), [](const std::string& call) { return call.rfind("glVertexAttribPointer", 0) == 0; }), 2);
}

// Binding is skipped only for the very stream records last bound, with nothing else having touched
// the arrays since: each change below, between two draws of the same streams, must reach GL.
TEST_F(GFXDeviceContextProgramTest, TheArraysAreBoundAgainWhenTheirRecordsOrWhatGLHoldsChanged)
{
    Context& context = StartWithProgram();
    const GFXBufferObject five = {5, 64, GL_STATIC_DRAW}, six = {6, 64, GL_STATIC_DRAW}, seven = {7, 64, GL_STATIC_DRAW},
                          eleven = {11, 64, GL_STATIC_DRAW};
    static const float coords[8] = {};
    static const float quad[8] = {};
    // The common starting point of the cases. It replaces these three streams and the base vertex
    // offset but removes no others, so a case that adds a stream needs that stream taken away
    // separately.
    const auto meshStreams = [&]
    {
        context.SetStream(Context::kStreamNormal, &five, nullptr, 24, 12);
        context.SetStream(Context::kStreamTexCoord0, &six, nullptr, 8, 0);
        context.SetStream(Context::kStreamPosition, &five, nullptr, 24, 0);
        context.SetBaseVertexOffset(48);
    };
    using R = RecordingGL;
    using Calls = std::vector<std::string>;
    const auto draw = [&] { return DrawBindings(context, eleven); };
    // Typed pointers for the recorder, which tells a null address from any other but does not
    // print the value of the latter.
    const void* null = nullptr;
    const void* some = coords;
    const std::string bindFive = R::Call("glBindBuffer", GL_ARRAY_BUFFER, 5), bindSix = R::Call("glBindBuffer", GL_ARRAY_BUFFER, 6);
    const std::string normal = R::Call("glVertexAttribPointer", 1, 3, GL_FLOAT, 0, 24, some);
    const std::string position = R::Call("glVertexAttribPointer", 0, 3, GL_FLOAT, 0, 24, some);
    const std::string coordinates = R::Call("glVertexAttribPointer", 5, 2, GL_FLOAT, 0, 8, null);
    // The base vertex offset of 48 is added to the position, whose own offset is 0, so its pointer
    // is recorded as an address. The first coordinates are not displaced and stay null.
    const Calls everything = {bindFive,
                              R::Call("glEnableVertexAttribArray", 1),
                              normal,
                              bindSix,
                              R::Call("glEnableVertexAttribArray", 5),
                              coordinates,
                              bindFive,
                              R::Call("glEnableVertexAttribArray", 0),
                              position,
                              R::Call("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 11)};
    // One change to the streams or to what GL holds, with the exact calls the following draw must
    // make.
    struct Case
    {
        const char* pName;
        std::function<void()> fChange;
        Calls aExpected;
    };
    // Each list is the smallest set of calls for its change. After other drawing the normal array
    // is just switched on again: it was off meanwhile and its pointer was not replaced, while the
    // coordinates and position had been pointed at client memory. The displaced normal has the
    // same text as before, since any non-null address prints alike; that it is sent at all is the
    // check.
    const Case cases[] = {
        {"another buffer at the same offset",
         [&] { context.SetStream(Context::kStreamTexCoord0, &seven, nullptr, 8, 0); },
         {R::Call("glBindBuffer", GL_ARRAY_BUFFER, 7), coordinates}},
        {"another stride", [&] { context.SetStream(Context::kStreamTexCoord0, &six, nullptr, 16, 0); },
         {bindSix, R::Call("glVertexAttribPointer", 5, 2, GL_FLOAT, 0, 16, null)}},
        {"client memory", [&] { context.SetStream(Context::kStreamTexCoord0, nullptr, coords, 8, 0); },
         {R::Call("glBindBuffer", GL_ARRAY_BUFFER, 0), R::Call("glVertexAttribPointer", 5, 2, GL_FLOAT, 0, 8, some)}},
        {"another base vertex offset", [&] { context.SetBaseVertexOffset(96); }, {bindFive, position}},
        {"a stream displaced by the base vertex offset", [&] { context.SetStream(Context::kStreamNormal, &five, nullptr, 24, 12, true); },
         {bindFive, normal}},
        {"a stream more", [&] { context.SetStream(Context::kStreamColor, nullptr, coords, 4, 0); },
         {R::Call("glBindBuffer", GL_ARRAY_BUFFER, 0), R::Call("glEnableVertexAttribArray", 2),
          R::Call("glVertexAttribPointer", 2, 4, GL_UNSIGNED_BYTE, 1, 4, some)}},
        {"a stream less", [&] { context.SetStream(Context::kStreamTexCoord0, nullptr, nullptr, 0, 0); }, {R::Call("glDisableVertexAttribArray", 5)}},
        // A quad from client memory, as flat drawing sends it, then the mesh's own streams again.
        {"other drawing in between",
         [&]
         {
             context.ClearStreams();
             context.SetStream(Context::kStreamPosition, nullptr, quad, 8, 0);
             context.SetStream(Context::kStreamTexCoord0, nullptr, coords, 8, 0);
             EXPECT_TRUE(context.DrawArrays(GL_TRIANGLE_STRIP, 0, 4));
             meshStreams();
         },
         {R::Call("glEnableVertexAttribArray", 1), bindSix, coordinates, bindFive, position}},
        {"a reset",
         [&]
         {
             context.Reset();
             context.SetProgram(9, aVertex, aFragment, aSampler);
             context.ApplyRenderStates();
             meshStreams();
         },
         everything},
        {"a deleted buffer", [] { Context::ForgetBufferBindings(6); },
         {bindSix, coordinates, R::Call("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 11)}},
    };
    meshStreams();
    context.ApplyRenderStates();
    // The first draw sends everything and the second nothing, which is the state each case starts
    // from.
    EXPECT_EQ(draw(), everything);
    EXPECT_EQ(draw(), Calls{});
    for (const Case& test : cases)
    {
        test.fChange();
        EXPECT_EQ(draw(), test.aExpected) << test.pName;
        EXPECT_EQ(draw(), Calls{}) << test.pName << ", drawn again";
        // Back to the mesh's streams as they were for the next case.
        meshStreams();
        // Needed after the case with a stream more, as meshStreams leaves the colour in place. The
        // draw that follows sends whatever the restoring takes; the one after it must send
        // nothing.
        context.SetStream(Context::kStreamColor, nullptr, nullptr, 0, 0);
        draw();
        EXPECT_EQ(draw(), Calls{}) << test.pName << ", put back";
    }

    // Second coordinates and weights share a location: every draw sends both, the weights last, as
    // the records alone cannot tell which of them GL holds.
    context.SetStream(Context::kStreamTexCoord1, &six, nullptr, 8, 0);
    context.SetStream(Context::kStreamWeights, &seven, nullptr, 4, 0);
    // This draw also switches on the shared location and is not compared. The draws after it
    // repeat the two binds and pointers without an enable.
    draw();
    for (int again = 0; again < 2; ++again)
        EXPECT_EQ(draw(), (Calls{bindSix, R::Call("glVertexAttribPointer", 6, 2, GL_FLOAT, 0, 8, null), R::Call("glBindBuffer", GL_ARRAY_BUFFER, 7),
                                 R::Call("glVertexAttribPointer", 6, 4, GL_UNSIGNED_BYTE, 1, 4, null)}))
            << "draw " << again;
}
}
}
