/*
 * Drives the graphics device context against a recording GL and checks exactly which GL calls it
 * sends. A test starts a context for one API, changes state words, stages, lights, matrices or
 * streams, and then applies; the fixture's Apply hands back the calls of that one apply, which are
 * compared as strings with the expected ones. The context keeps a current value, an applied copy
 * and a dirty mark per word, so the tests check both that a change reaches GL and that nothing
 * goes out twice. Steps within a test share one context and build on what earlier steps left
 * applied, so their order matters. Tests of the parameterised suite run on GLES2 and on GLES1, the
 * others on the one API they start.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXBufferObject.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXStageCodes.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXProgramUniforms.h"
#include "Tests/EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContextFixture.h"
#include "Tests/Support/RecordingGL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace Quorin::EngineCore
{
namespace
{
using Testing::GFXDeviceContextTest;
using Testing::kWindowHeight;
using Testing::kWindowWidth;
using Testing::RecordingGL;
using Testing::RecordingGLHost;
using Context = GFXDeviceContext;

// The calls of `calls` left when `baseline` is taken out in its order; empty when `baseline` is not all there.
std::vector<std::string> Extra(const std::vector<std::string>& calls, const std::vector<std::string>& baseline)
{
    // One pass with a cursor into the baseline: a call equal to the next baseline entry uses that
    // entry up, anything else is extra. Calls {A, X, B} with baseline {A, B} give {X}; calls {A,
    // A} with baseline {A} give the second A.
    std::vector<std::string> extra;
    size_t next = 0;
    for (const std::string& call : calls)
        if (next < baseline.size() && call == baseline[next])
            ++next;
        else
            extra.push_back(call);
    // A baseline that was not used up adds a marker string that equals no GL call, so a comparison
    // with expected calls fails instead of hiding a call that went missing.
    if (next != baseline.size())
        extra.push_back("baseline incomplete");
    return extra;
}

// One table row: a word, the value to set, and the calls the next apply must send for it on either
// back end. An empty list is itself an expectation, namely that the change sends nothing.
struct StateCase
{
    uint32 iWord;
    uint32 iValue;
    // Empty where the back end has no such state.
    std::vector<std::string> aProgramCalls;
    // Compared when the fixture reports a fixed-function context, otherwise the program list is.
    std::vector<std::string> aFixedFunctionCalls;
};

// State words are uint32, so a float state travels as its bit pattern and not as a converted
// number: 2.0f becomes 0x40000000, where a cast would give 2.
uint32 Bits(float value) { return std::bit_cast<uint32>(value); }

// One step of a call-sequence table: what it changes, and the calls the next apply then sends.
struct ChangeStep
{
    const char* pName;
    // Captures the test's locals by reference, so it may run only while they live, and it sees
    // whatever the steps before it left behind.
    std::function<void()> fChange;
    // Whole recorded calls with arguments in the light and texture tests, bare function names in
    // the draw test.
    std::vector<std::string> aCalls;
};

// The parameter is the context API handed to Start, so each test of this suite states behaviour
// that both back ends must share.
class GFXDeviceContextBackEndTest : public GFXDeviceContextTest, public ::testing::WithParamInterface<uint32>
{
};

// Each row goes through the full life of a word: set to the same value (clean), set to another
// (dirty), applied (sent, clean again), applied once more (silent), and put back.
TEST_P(GFXDeviceContextBackEndTest, EachChangedWordSendsExactlyItsCallAndUnchangedWordsNothing)
{
    using R = RecordingGL;
    // Switching blending on sends the enable alone; the blend factors have not changed, so no
    // glBlendFunc goes with it.
    const std::vector<std::string> blend = {R::Call("glEnable", GL_BLEND)};
    // Where one GL call takes several words, the unchanged ones appear with their starting values,
    // as GL_ONE_MINUS_SRC_ALPHA does beside a new source factor. The colour mask holds one bit per
    // channel from red up: 5 is binary 0101, so red and blue are on. Calls ending in x take 16.16
    // fixed point: 0.5 * 65536 = 32768, and a line width of 2 gives 131072. Colours have red in
    // the top byte: 0xFF800000 gives 1, 128/255, 0, 0. Two rows use a code their word has no
    // translation for and expect silence.
    const StateCase cases[] = {
        {Context::kBlendEnabled, 1, blend, blend},
        {Context::kBlendSrcFactor, Context::kOne, {R::Call("glBlendFunc", GL_ONE, GL_ONE_MINUS_SRC_ALPHA)}, {R::Call("glBlendFunc", GL_ONE, GL_ONE_MINUS_SRC_ALPHA)}},
        {Context::kBlendDstFactor, Context::kZero, {R::Call("glBlendFunc", GL_SRC_ALPHA, GL_ZERO)}, {R::Call("glBlendFunc", GL_SRC_ALPHA, GL_ZERO)}},
        {Context::kColorWriteMask, 5, {R::Call("glColorMask", 1, 0, 1, 0)}, {R::Call("glColorMask", 1, 0, 1, 0)}},
        {Context::kCullFaceEnabled, 1, {R::Call("glEnable", GL_CULL_FACE)}, {R::Call("glEnable", GL_CULL_FACE)}},
        {Context::kCullFace, Context::kFaceFront, {R::Call("glCullFace", GL_FRONT)}, {R::Call("glCullFace", GL_FRONT)}},
        {Context::kCullFace, Context::kNever, {}, {}},
        {Context::kDepthTestEnabled, 1, {R::Call("glEnable", GL_DEPTH_TEST)}, {R::Call("glEnable", GL_DEPTH_TEST)}},
        {Context::kDepthFunc, Context::kAlways, {R::Call("glDepthFunc", GL_ALWAYS)}, {R::Call("glDepthFunc", GL_ALWAYS)}},
        {Context::kDepthFunc, Context::kEqual, {}, {}},
        {Context::kDepthWriteEnabled, 1, {R::Call("glDepthMask", 1)}, {R::Call("glDepthMask", 1)}},
        {Context::kPolygonOffsetEnabled, 1, {R::Call("glEnable", GL_POLYGON_OFFSET_FILL)}, {R::Call("glEnable", GL_POLYGON_OFFSET_FILL)}},
        {Context::kPolygonOffset, Bits(2.0f), {R::Call("glPolygonOffset", 2.0f, 2.0f)}, {R::Call("glPolygonOffset", 2.0f, 2.0f)}},
        {Context::kStencilTestEnabled, 1, {R::Call("glEnable", GL_STENCIL_TEST)}, {R::Call("glEnable", GL_STENCIL_TEST)}},
        {Context::kStencilWriteMask, 15, {R::Call("glStencilMask", 15u)}, {R::Call("glStencilMask", 15u)}},
        {Context::kStencilFunc, Context::kEqual, {R::Call("glStencilFunc", GL_EQUAL, 0, ~0u)}, {R::Call("glStencilFunc", GL_EQUAL, 0, ~0u)}},
        {Context::kStencilRef, 3, {R::Call("glStencilFunc", GL_ALWAYS, 3, ~0u)}, {R::Call("glStencilFunc", GL_ALWAYS, 3, ~0u)}},
        {Context::kStencilPassOp, Context::kReplace, {R::Call("glStencilOp", GL_KEEP, GL_KEEP, GL_REPLACE)}, {R::Call("glStencilOp", GL_KEEP, GL_KEEP, GL_REPLACE)}},
        {Context::kStencilDepthFailOp, Context::kIncrement, {R::Call("glStencilOp", GL_KEEP, GL_INCR, GL_KEEP)}, {R::Call("glStencilOp", GL_KEEP, GL_INCR, GL_KEEP)}},
        {Context::kViewportWidth, 10, {R::Call("glViewport", 0, 0, 10, kWindowHeight)}, {R::Call("glViewport", 0, 0, 10, kWindowHeight)}},
        {Context::kScissorX, 4, {R::Call("glScissor", 4, 0, kWindowWidth, kWindowHeight), R::Call("glEnable", GL_SCISSOR_TEST)},
         {R::Call("glScissor", 4, 0, kWindowWidth, kWindowHeight), R::Call("glEnable", GL_SCISSOR_TEST)}},
        {Context::kAlphaTestEnabled, 1, {}, {R::Call("glEnable", GL_ALPHA_TEST)}},
        {Context::kAlphaFunc, Context::kLessEqual, {}, {R::Call("glAlphaFuncx", GL_LEQUAL, 0)}},
        {Context::kAlphaRef, Bits(0.5f), {}, {R::Call("glAlphaFuncx", GL_GREATER, 32768)}},
        {Context::kColorMaterialEnabled, 1, {}, {R::Call("glEnable", GL_COLOR_MATERIAL)}},
        {Context::kFogEnabled, 1, {}, {R::Call("glEnable", GL_FOG)}},
        {Context::kFogDensity, Bits(0.25f), {}, {R::Call("glFogx", GL_FOG_DENSITY, 16384)}},
        {Context::kFogColor, 0xFF0000FF, {}, {R::Call("glFogfv", GL_FOG_COLOR, 1.0f, 0.0f, 0.0f, 1.0f)}},
        {Context::kNormalizeEnabled, 1, {}, {R::Call("glEnable", GL_NORMALIZE)}},
        {Context::kLineWidth, Bits(2.0f), {}, {R::Call("glLineWidthx", 131072)}},
        {Context::kLineSmoothEnabled, 1, {}, {R::Call("glEnable", GL_LINE_SMOOTH)}},
        {Context::kShadeModel, Context::kShadeSmooth, {}, {R::Call("glShadeModel", GL_SMOOTH)}},
        {Context::kMaterialEmissive, 0xFF800000, {}, {R::Call("glMaterialfv", GL_FRONT_AND_BACK, GL_EMISSION, 1.0f, 128.0f / 255.0f, 0.0f, 0.0f)}},
        {Context::kMaterialSpecular, 0x00FF0000, {}, {R::Call("glMaterialfv", GL_FRONT_AND_BACK, GL_SPECULAR, 0.0f, 1.0f, 0.0f, 0.0f)}},
        {Context::kMaterialShininess, 10, {}, {R::Call("glMaterialf", GL_FRONT_AND_BACK, GL_SHININESS, 10.0f)}},
        // Words no apply reads.
        {Context::kFillMode, 512, {}, {}},
        {Context::kSeparateAlphaBlend, 1, {}, {}},
    };
    // Start leaves the context applied, which is why the first apply here is expected to send
    // nothing.
    Context& context = Start(GetParam());
    const std::vector<std::string> unchanged = Apply(context);
    // Nothing changed: nothing sent, the fixed-function matrices and colours included.
    EXPECT_TRUE(Apply(context).empty());
    // With an empty baseline Extra returns its input as it is, so the comparisons below cover the
    // complete output of an apply, and an unexpected call fails the row.
    EXPECT_TRUE(unchanged.empty());
    for (const StateCase& test : cases)
    {
        SCOPED_TRACE(testing::Message() << "word " << test.iWord);
        // Kept so the row can undo itself, and used first to show that setting a word to the value
        // it already has leaves no mark.
        const uint32 before = context.GetState(test.iWord);
        context.SetState(test.iWord, before);
        EXPECT_FALSE(context.IsStateDirty(test.iWord));
        context.SetState(test.iWord, test.iValue);
        EXPECT_TRUE(context.IsStateDirty(test.iWord));
        EXPECT_EQ(Extra(Apply(context), unchanged), IsFixedFunction() ? test.aFixedFunctionCalls : test.aProgramCalls);
        // The apply must drop the mark even for rows that send nothing; otherwise the word would
        // be looked at again on each later apply.
        EXPECT_FALSE(context.IsStateDirty(test.iWord));
        EXPECT_EQ(Extra(Apply(context), unchanged), std::vector<std::string>{});
        // Put back and applied, so the next row starts from the same state. Without this the
        // source factor GL_ONE of one row would turn up in the glBlendFunc expected by the next.
        context.SetState(test.iWord, before);
        Apply(context);
    }
}

// The mark records that a word was changed, not that it still differs, so a round trip costs one
// redundant call but never loses a change.
TEST_P(GFXDeviceContextBackEndTest, AWordSetAwayAndBackIsSentOnceWithTheFinalValue)
{
    Context& context = Start(GetParam());
    const std::vector<std::string> unchanged = Apply(context);
    context.SetState(Context::kDepthFunc, Context::kAlways);
    // Less-or-equal is what GL holds already. The first set marked the word and the second does
    // not unmark it, so GL_LEQUAL goes out once more.
    context.SetState(Context::kDepthFunc, Context::kLessEqual);
    EXPECT_EQ(Extra(Apply(context), unchanged), std::vector<std::string>{RecordingGL::Call("glDepthFunc", GL_LEQUAL)});
    // Set to what was applied while clean: stays clean.
    context.SetState(Context::kDepthFunc, Context::kLessEqual);
    EXPECT_EQ(Extra(Apply(context), unchanged), std::vector<std::string>{});
    // Three changes before an apply: one call, the last value.
    context.SetState(Context::kDepthFunc, Context::kAlways);
    // The value in between must not show up: an apply reads the word as it stands then and keeps
    // no queue of the changes made to it.
    context.SetState(Context::kDepthFunc, Context::kNever);
    context.SetState(Context::kDepthFunc, Context::kGreater);
    EXPECT_EQ(Extra(Apply(context), unchanged), std::vector<std::string>{RecordingGL::Call("glDepthFunc", GL_GREATER)});
}

// Codes are single bits, so zero and combinations of bits name nothing. The test fixes what
// happens then: the words are accepted and recorded as applied, and GL is spared a made-up enum,
// except for blend factors.
TEST_P(GFXDeviceContextBackEndTest, CodesOfNoBitOrOfSeveralBitsAreNotTranslated)
{
    using R = RecordingGL;
    // One list of calls serves both back ends, because they must treat a code without a
    // translation alike.
    struct CodeCase
    {
        uint32 iWord;
        uint32 iValue;
        std::vector<std::string> aCalls;
    };
    // A blend factor outside the table is passed on as it is; other words send nothing.
    const CodeCase cases[] = {
        {Context::kDepthFunc, 0, {}},
        {Context::kDepthFunc, Context::kLessEqual | Context::kAlways, {}},
        {Context::kCullFace, Context::kFaceFront | Context::kFaceBack, {}},
        {Context::kCullFace, 1, {}},
        {Context::kBlendSrcFactor, 0, {R::Call("glBlendFunc", 0, GL_ONE_MINUS_SRC_ALPHA)}},
        {Context::kBlendSrcFactor, Context::kOne | Context::kSrcAlpha, {R::Call("glBlendFunc", Context::kOne | Context::kSrcAlpha, GL_ONE_MINUS_SRC_ALPHA)}},
        {Context::kBlendDstFactor, 0x80000000, {R::Call("glBlendFunc", GL_SRC_ALPHA, 0x80000000u)}},
        {Context::kStencilFailOp, Context::kKeep | Context::kInvert, {}},
        {Context::kStencilFunc, 0xFFFFFFFF, {}},
    };
    Context& context = Start(GetParam());
    const std::vector<std::string> unchanged = Apply(context);
    for (const CodeCase& test : cases)
    {
        SCOPED_TRACE(testing::Message() << "word " << test.iWord << " value " << test.iValue);
        const uint32 before = context.GetState(test.iWord);
        context.SetState(test.iWord, test.iValue);
        EXPECT_EQ(Extra(Apply(context), unchanged), test.aCalls);
        // The applied copy takes the raw value although no call went out for it. If it did not,
        // the word would go on differing from its copy and be marked again by the next comparison.
        EXPECT_EQ(context.GetAppliedState(test.iWord), test.iValue);
        context.SetState(test.iWord, before);
        Apply(context);
    }
}

// glClear obeys the colour, depth and stencil write masks, so a clear has to change them behind
// the state words. The next apply must bring GL back to what the words say, although no word was
// set in between.
TEST_P(GFXDeviceContextBackEndTest, TheMasksAClearNeedsAreRestoredByTheNextApply)
{
    Context& context = Start(GetParam());
    const std::vector<std::string> unchanged = Apply(context);
    // The channels the clear may write, in the order red, green, blue, alpha; they become the
    // arguments 1, 0, 0, 1 of glColorMask.
    const bool redAndAlpha[4] = {true, false, false, true};
    RecordingGL::Calls().clear();
    context.Clear(true, true, true, 0x00000000, redAndAlpha);
    EXPECT_EQ(RecordingGL::CallsOf("glColorMask"), std::vector<std::string>{RecordingGL::Call("glColorMask", 1, 0, 0, 1)});
    // Colour, depth and stencil are cleared by a single glClear with the bits combined, not by one
    // call per buffer.
    EXPECT_EQ(RecordingGL::CallsOf("glClear").size(), 1u);
    // The stencil mask is sent again though the clear left the state's value: the clear marks what it touched.
    EXPECT_EQ(Extra(Apply(context), unchanged),
              (std::vector<std::string>{RecordingGL::Call("glColorMask", 1, 1, 1, 1), RecordingGL::Call("glDepthMask", 0),
                                        RecordingGL::Call("glStencilMask", ~0u)}));
}

// The four numbers of a rectangle are separate words, each compared with its applied copy, while
// GL takes them in a single call. One differing number is therefore enough to send the whole
// rectangle.
TEST_F(GFXDeviceContextTest, ARectangleMarksOnlyTheWordsThatDifferFromTheAppliedOnes)
{
    using R = RecordingGL;
    Context& context = Start(RecordingGLHost::kContextAPIGLES2);
    Apply(context);
    // The same rectangles that are already applied, so the dirty mask stays zero.
    context.SetViewport(0, 0, kWindowWidth, kWindowHeight);
    context.SetScissor(0, 0, kWindowWidth, kWindowHeight);
    EXPECT_EQ(context.GetDirtyMask(), 0u);
    // X and width stay as they were; only Y and height move. In the scissor box only X does.
    context.SetViewport(0, 5, kWindowWidth, 7);
    context.SetScissor(1, 0, kWindowWidth, kWindowHeight);
    // Bit n of the mask stands for word n. The one is widened to 64 bits before the shift, as a
    // word number of 32 or more would overflow a 32-bit shift.
    EXPECT_EQ(context.GetDirtyMask(), uint64(1) << Context::kViewportY | uint64(1) << Context::kViewportHeight | uint64(1) << Context::kScissorX);
    EXPECT_EQ(Apply(context), (std::vector<std::string>{R::Call("glViewport", 0, 5, kWindowWidth, 7), R::Call("glScissor", 1, 0, kWindowWidth, kWindowHeight),
                                                        R::Call("glEnable", GL_SCISSOR_TEST)}));
    // Away and back before an apply: sent once, with the final value.
    context.SetViewport(9, 9, 9, 9);
    // Two calls have marked all four viewport words by now, and the values are those GL holds
    // already. The marks stay, so one glViewport goes out.
    context.SetViewport(0, 5, kWindowWidth, 7);
    EXPECT_EQ(Apply(context), std::vector<std::string>{R::Call("glViewport", 0, 5, kWindowWidth, 7)});
    EXPECT_EQ(Apply(context), std::vector<std::string>{});
}

// A scissor over the whole target clips nothing: the test goes off. The same box over a larger
// target clips again, and is sent again when only the target changed.
TEST_F(GFXDeviceContextTest, AScissorOverTheWholeTargetTurnsTheTestOff)
{
    using R = RecordingGL;
    Context& context = Start(RecordingGLHost::kContextAPIGLES2);
    Apply(context);
    // The box already covers 0, 0 to the window size. Telling the context that the target has that
    // size too is what lets it see that nothing is clipped.
    context.SetScissorTarget(kWindowWidth, kWindowHeight);
    EXPECT_EQ(Apply(context), std::vector<std::string>{R::Call("glDisable", GL_SCISSOR_TEST)});
    context.SetScissorTarget(kWindowWidth, kWindowHeight);
    EXPECT_EQ(Apply(context), std::vector<std::string>{});
    // No scissor word changes here. The target has grown by one row that the box leaves out, so
    // the test is needed again and the box is sent along with the enable.
    context.SetScissorTarget(kWindowWidth, kWindowHeight + 1);
    EXPECT_EQ(Apply(context),
              (std::vector<std::string>{R::Call("glScissor", 0, 0, kWindowWidth, kWindowHeight), R::Call("glEnable", GL_SCISSOR_TEST)}));
    // The box reaches the right and top edges but leaves out column 0, so it still clips. Covering
    // the target depends on the origin as well as on the size.
    context.SetScissor(1, 0, kWindowWidth - 1, kWindowHeight + 1);
    EXPECT_EQ(Apply(context),
              (std::vector<std::string>{R::Call("glScissor", 1, 0, kWindowWidth - 1, kWindowHeight + 1), R::Call("glEnable", GL_SCISSOR_TEST)}));
    // A box larger than the target counts as covering it. The box itself is not sent, since GL
    // ignores it while the test is off.
    context.SetScissor(0, 0, kWindowWidth + 5, kWindowHeight + 1);
    EXPECT_EQ(Apply(context), std::vector<std::string>{R::Call("glDisable", GL_SCISSOR_TEST)});
}

// StoreState writes a word without comparing or marking it, and CollectDirtyWords later finds all
// differences in one run. Code that stores words this way must collect before it applies, or the
// changes carry no mark.
TEST_F(GFXDeviceContextTest, CollectingMarksEveryStoredWordThatDiffersFromItsAppliedCopyAndNoOther)
{
    Context& context = Start(RecordingGLHost::kContextAPIGLES2);
    Apply(context);
    ASSERT_EQ(context.GetDirtyMask(), 0u);
    // Each word alone, then every word at once: every collected word is compared, the last one included.
    uint64 all = 0;
    // The number of collected words must stay within 64, the width of the mask, for these shifts
    // to be valid.
    for (uint32 word = 0; word < Context::kCollectedWordCount; ++word)
    {
        SCOPED_TRACE(testing::Message() << "word " << word);
        const uint32 before = context.GetState(word);
        // Flipping the top bit gives a value that differs from the applied one whatever that was.
        // It need not be a meaningful code, since this test looks at the marks and not at the
        // calls.
        context.StoreState(word, before ^ 0x80000000u);
        EXPECT_EQ(context.GetDirtyMask(), 0u);
        context.CollectDirtyWords();
        EXPECT_EQ(context.GetDirtyMask(), uint64(1) << word);
        Apply(context);
        // The apply above took the flipped value as the applied copy, so the original value is now
        // the one that differs and is marked in turn.
        context.StoreState(word, before);
        context.CollectDirtyWords();
        EXPECT_EQ(context.GetDirtyMask(), uint64(1) << word);
        Apply(context);
        // Collecting with nothing changed must mark nothing, which also shows that the last apply
        // brought the copy up to date.
        context.CollectDirtyWords();
        EXPECT_EQ(context.GetDirtyMask(), 0u);
        all |= uint64(1) << word;
    }
    // Adding one changes a word for any value, as unsigned arithmetic wraps from 0xFFFFFFFF to 0.
    // With all words changed in one run, a comparison that works on groups of words cannot skip
    // one unnoticed.
    for (uint32 word = 0; word < Context::kCollectedWordCount; ++word)
        context.StoreState(word, context.GetState(word) + 1);
    context.CollectDirtyWords();
    EXPECT_EQ(context.GetDirtyMask(), all);
}

// Setter and store can meet on one word between two applies. Collecting may add marks but must not
// take any away, so the outcome is the same as with two setter calls.
TEST_P(GFXDeviceContextBackEndTest, AStoreBackToTheAppliedValueKeepsTheMarkOfAnEarlierSet)
{
    Context& context = Start(GetParam());
    const std::vector<std::string> unchanged = Apply(context);
    // Marked by the setter on its way away; the stored run that brings it back does not clear it.
    context.SetState(Context::kDepthFunc, Context::kAlways);
    context.StoreState(Context::kDepthFunc, Context::kLessEqual);
    // Word and applied copy are equal again at this point, so the comparison finds nothing; the
    // call expected below comes from the mark of the setter alone.
    context.CollectDirtyWords();
    EXPECT_EQ(Extra(Apply(context), unchanged), std::vector<std::string>{RecordingGL::Call("glDepthFunc", GL_LEQUAL)});
    // The same store without an earlier setter call: no difference and no mark, hence no call.
    context.StoreState(Context::kDepthFunc, Context::kLessEqual);
    context.CollectDirtyWords();
    EXPECT_EQ(Extra(Apply(context), unchanged), std::vector<std::string>{});
}

// A clear that asks for stencil on a surface without stencil bits must drop that part and still
// clear the depth.
TEST_F(GFXDeviceContextTest, WithoutStencilBitsTheProgramClearLeavesTheStencilAlone)
{
    // Set before Start, so the context meets a surface with zero stencil bits from its first query
    // on.
    RecordingGL::Integers()[GL_STENCIL_BITS] = {0};
    Context& context = Start(RecordingGLHost::kContextAPIGLES2);
    const bool all[4] = {true, true, true, true};
    context.SetState(Context::kStencilTestEnabled, 1);
    RecordingGL::Calls().clear();
    // Colour is not asked for, depth and stencil are. Of the two, only the depth bit may reach
    // glClear.
    context.Clear(false, true, true, 0, all);
    EXPECT_TRUE(RecordingGL::CallsOf("glStencilMask").empty());
    EXPECT_TRUE(RecordingGL::CallsOf("glClearStencil").empty());
    EXPECT_EQ(RecordingGL::CallsOf("glClear"), std::vector<std::string>{RecordingGL::Call("glClear", GL_DEPTH_BUFFER_BIT)});
    // The stencil words never reach GL on that surface.
    EXPECT_EQ(Apply(context), std::vector<std::string>{RecordingGL::Call("glDepthMask", 0)});
}

// A stage is looked at when it was touched or when a state shared by the stages changed, and its
// combiner fields are sent by their own dirty bits. This keeps an apply from walking through all
// texture units for each draw.
TEST_F(GFXDeviceContextTest, TheFixedFunctionApplyVisitsOnlyTouchedStagesAndDirtyCombiners)
{
    Context& context = Start(RecordingGLHost::kContextAPIGLES1);
    Apply(context);
    // The setter takes a pointer to the member to write. Combiner fields also name the dirty bit
    // to raise, while the texture has none and merely counts as touching the stage.
    context.SetStage(1, &Context::Stage::iTexture, 7u);
    context.SetStage(1, &Context::Stage::iColorOp, GFXStageCodes::kCombineModulate2, Context::Stage::kDirtyColorOp);
    context.SetStage(1, &Context::Stage::iColorSource0, GFXStageCodes::kSourceTexture, Context::Stage::kDirtyColorSource0);
    // The bits of the three colour sources lie next to each other, so source n is the bit of
    // source 0 shifted left by n.
    context.SetStage(1, &Context::Stage::iColorSource1, GFXStageCodes::kSourcePrimary, Context::Stage::kDirtyColorSource0 << 1);
    context.SetStage(1, &Context::Stage::iColorSource2, GFXStageCodes::kSourceConstant, Context::Stage::kDirtyColorSource0 << 2);
    // The count runs up to the highest touched stage: touching stage 1 alone gives 2, stage 0
    // included. The apply sets it back to 0.
    EXPECT_EQ(context.GetTouchedStageCount(), 2u);
    const std::vector<std::string> calls = Apply(context);
    EXPECT_EQ(context.GetTouchedStageCount(), 0u);
    // The first unit is active and holds no texture already: only the second is selected and bound.
    const std::vector<std::string> units = RecordingGL::CallsOf("glActiveTexture");
    // The second unit is selected for its changes and the first one is made active again
    // afterwards, so later code can rely on unit 0 being current.
    EXPECT_EQ(units, (std::vector<std::string>{RecordingGL::Call("glActiveTexture", GL_TEXTURE1), RecordingGL::Call("glActiveTexture", GL_TEXTURE0)}));
    const std::vector<std::string> env = RecordingGL::CallsOf("glTexEnvi");
    // After the first apply every combiner bit of a stage is set: each field is sent once.
    EXPECT_EQ(env, (std::vector<std::string>{RecordingGL::Call("glTexEnvi", GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE),
                                             RecordingGL::Call("glTexEnvi", GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE),
                                             RecordingGL::Call("glTexEnvi", GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE),
                                             RecordingGL::Call("glTexEnvi", GL_TEXTURE_ENV, GL_SRC0_RGB, GL_TEXTURE),
                                             RecordingGL::Call("glTexEnvi", GL_TEXTURE_ENV, GL_SRC0_ALPHA, GL_PREVIOUS),
                                             RecordingGL::Call("glTexEnvi", GL_TEXTURE_ENV, GL_SRC1_RGB, GL_PRIMARY_COLOR),
                                             RecordingGL::Call("glTexEnvi", GL_TEXTURE_ENV, GL_SRC1_ALPHA, GL_PREVIOUS),
                                             RecordingGL::Call("glTexEnvi", GL_TEXTURE_ENV, GL_SRC2_RGB, GL_CONSTANT),
                                             RecordingGL::Call("glTexEnvi", GL_TEXTURE_ENV, GL_SRC2_ALPHA, GL_PREVIOUS)}));
    // GL has no combiner that multiplies and doubles. The code is split into GL_MODULATE, seen
    // above, and an RGB scale of 2.
    EXPECT_EQ(RecordingGL::CallsOf("glTexEnvf").front(), RecordingGL::Call("glTexEnvf", GL_TEXTURE_ENV, GL_RGB_SCALE, 2.0f));
    EXPECT_EQ(RecordingGL::CallsOf("glBindTexture"), std::vector<std::string>{RecordingGL::Call("glBindTexture", GL_TEXTURE_2D, 7)});
    // The combiners are clean and the unit keeps its environment: touching the stage again sends of
    // the texture's settings only those that changed (a linear magnification makes the minification linear).
    context.SetStage(1, &Context::Stage::iMagFilter, 30u);
    Apply(context);
    EXPECT_TRUE(RecordingGL::CallsOf("glTexEnvi").empty());
    EXPECT_TRUE(RecordingGL::CallsOf("glTexEnvfv").empty());
    EXPECT_EQ(RecordingGL::CallsOf("glTexParameteri"),
              (std::vector<std::string>{RecordingGL::Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR),
                                        RecordingGL::Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR)}));
    EXPECT_TRUE(RecordingGL::CallsOf("glBindTexture").empty());
    // Untouched, no unit is visited; a new environment colour visits them all (the device has four):
    // the three past the active first one, and back.
    Apply(context);
    EXPECT_TRUE(RecordingGL::CallsOf("glActiveTexture").empty());
    // The environment colour is a plain state word but belongs to each unit in GL, so changing it
    // has to reach units whose stages were not touched.
    context.SetState(Context::kTextureEnvColor, 0xFFFFFFFF);
    Apply(context);
    EXPECT_EQ(RecordingGL::CallsOf("glActiveTexture").size(), 4u);
    // Four selections but a single colour call: stage 1 is the one stage that this test gave a
    // texture and a combiner.
    EXPECT_EQ(RecordingGL::CallsOf("glTexEnvfv"), std::vector<std::string>{RecordingGL::Call("glTexEnvfv", GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, 1.0f, 1.0f, 1.0f, 1.0f)});
}

// Each unit keeps a record of the matrix it was last given. The stage's matrix counts only while
// it is switched on, and GL is called when the resulting matrix differs from the record.
TEST_F(GFXDeviceContextTest, TheFixedFunctionTextureMatrixIsSentOnlyWhenTheUnitHoldsAnother)
{
    Context& context = Start(RecordingGLHost::kContextAPIGLES1);
    Apply(context);
    context.SetStage(0, &Context::Stage::iTexture, 7u);
    // Spells out the sixteen elements in storage order, so an expected load can be written as a
    // matrix and compared as a string.
    const auto load = [](const Matrix44& m)
    {
        return RecordingGL::Call("glLoadMatrixf", m.m[0], m.m[1], m.m[2], m.m[3], m.m[4], m.m[5], m.m[6], m.m[7], m.m[8], m.m[9], m.m[10], m.m[11],
                                 m.m[12], m.m[13], m.m[14], m.m[15]);
    };
    // Scales by 2 in both directions and moves by 0.5 in the first: the offset sits in element 12,
    // where GL's column order expects the translation.
    const Matrix44 scaled(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1);
    struct Step
    {
        const char* pName;
        bool bEnabled;
        std::vector<std::string> aLoads;
    };
    // A switched-off matrix is the identity, whatever the stage's matrix holds.
    const Step steps[] = {{"off at first", false, {load(Matrix44())}}, {"off again", false, {}}, {"on", true, {load(scaled)}},
                          {"on again", true, {}},                      {"off", false, {load(Matrix44())}}};
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.pName);
        // The same matrix is passed at every step, also when switched off, so the loads can differ
        // only because of the flag.
        context.SetStageTextureMatrix(0, step.bEnabled, scaled);
        Apply(context);
        EXPECT_EQ(RecordingGL::CallsOf("glLoadMatrixf"), step.aLoads);
    }
}

// Follows the pattern of a draw, which clears a stage's coordinates and then sets them and the
// sampler anew. Going through the default on the way must not cost a call when the final values
// are the ones GL has.
TEST_F(GFXDeviceContextTest, ClearedCoordinatesAndAnUnchangedBiasSendNothingAndAChangeIsSent)
{
    // The bias goes through an extension, so its name has to be in the extension string before the
    // context starts.
    RecordingGL::Strings()[GL_EXTENSIONS] = "GL_EXT_texture_lod_bias";
    Context& context = Start(RecordingGLHost::kContextAPIGLES1);
    // Texture first, then an apply: unit 0 has its default matrix before the steps begin, and the
    // first step then shows nothing but its own load.
    context.SetStage(0, &Context::Stage::iTexture, 7u);
    Apply(context);
    const Matrix44 scaled(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1);
    const std::string identity = RecordingGL::Call("glLoadMatrixf", 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f,
                                                   0.0f, 1.0f);
    const auto bias = [](float value) { return RecordingGL::Call("glTexEnvf", GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, value); };
    struct Step
    {
        const char* pName;
        bool bMatrix;
        float fBias;
        std::vector<std::string> aLoads;
        std::vector<std::string> aBiases;
    };
    // Every step clears the coordinates (a matrix step sets its matrix after) and sets the bias, as
    // a draw does.
    const Step steps[] = {{"a matrix and a bias", true, 1.0f, {RecordingGL::Call("glLoadMatrixf", 2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f,
                                                                                 0.0f, 1.0f, 0.0f, 0.5f, 0.0f, 0.0f, 1.0f)},
                           {bias(1.0f)}},
                          {"cleared after the matrix", false, 1.0f, {identity}, {}},
                          {"cleared again", false, 1.0f, {}, {}},
                          {"a new bias", false, 0.5f, {}, {bias(0.5f)}},
                          {"the bias back", false, 1.0f, {}, {bias(1.0f)}}};
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.pName);
        // The clear has to come before the matrix, because it switches the matrix off. In the
        // first step both happen before one apply, and a single load of the final matrix is
        // expected with no identity ahead of it.
        context.ClearStageCoordinates(0);
        if (step.bMatrix)
            context.SetStageTextureMatrix(0, true, scaled);
        context.SetStageSampler(0, {.iWrapS = 0, .iWrapT = 0, .iMinFilter = 0, .iMagFilter = 0, .iMaxAnisotropy = 1, .fLodBias = step.fBias});
        Apply(context);
        EXPECT_EQ(RecordingGL::CallsOf("glLoadMatrixf"), step.aLoads);
        // Cutting the call for a bias of 0 at its last comma leaves the function, target and
        // parameter name, which match a bias call of any value.
        const std::string zero = bias(0.0f), prefix = zero.substr(0, zero.rfind(','));
        std::vector<std::string> biases;
        // glTexEnvf also carries other settings, such as the RGB scale, so the bias calls are
        // picked out before comparing.
        for (const std::string& call : RecordingGL::CallsOf("glTexEnvf"))
            if (call.compare(0, prefix.size(), prefix) == 0)
                biases.push_back(call);
        EXPECT_EQ(biases, step.aBiases);
    }
}

// The fixed-function path multiplies light and material colour itself and sends the product as the
// light's diffuse colour. With material 0x80FF00FF, which is (128/255, 1, 0), a white light gives
// (half, 1, 0), and the light 0xFF00FFFF, which is (1, 0, 1), gives (half, 0, 0).
TEST_F(GFXDeviceContextTest, TheFixedFunctionLightsTakeTheirColourTimesTheMaterial)
{
    Context& context = StartLit(0x80FF00FF);
    context.EditDirLights().Add({0xFFFFFFFF, Vector3(0.0f, 0.0f, 1.0f)});
    context.EditPntLights().Add({0xFF00FFFF, Vector3(1.0f, 2.0f, 3.0f), 0.5f});
    Apply(context);
    const float half = 128.0f / 255.0f;
    // Directional lights take the first GL lights and point lights follow. The last number of
    // GL_POSITION tells them apart: 0 makes the vector a direction, 1 a place.
    EXPECT_EQ(RecordingGL::CallsOf("glLightfv"),
              (std::vector<std::string>{RecordingGL::Call("glLightfv", GL_LIGHT0, GL_AMBIENT, 0.0f, 0.0f, 0.0f, 0.0f),
                                        RecordingGL::Call("glLightfv", GL_LIGHT0, GL_DIFFUSE, half, 1.0f, 0.0f, 0.0f),
                                        RecordingGL::Call("glLightfv", GL_LIGHT0, GL_SPECULAR, 1.0f, 1.0f, 1.0f, 0.0f),
                                        RecordingGL::Call("glLightfv", GL_LIGHT0, GL_POSITION, 0.0f, 0.0f, 1.0f, 0.0f),
                                        RecordingGL::Call("glLightfv", GL_LIGHT1, GL_AMBIENT, 0.0f, 0.0f, 0.0f, 0.0f),
                                        RecordingGL::Call("glLightfv", GL_LIGHT1, GL_DIFFUSE, half, 0.0f, 0.0f, 0.0f),
                                        RecordingGL::Call("glLightfv", GL_LIGHT1, GL_SPECULAR, 1.0f, 1.0f, 1.0f, 0.0f),
                                        RecordingGL::Call("glLightfv", GL_LIGHT1, GL_POSITION, 1.0f, 2.0f, 3.0f, 1.0f)}));
    // Each light sends three attenuation values, so index 4 is the middle one of the second light:
    // its linear term, equal to the inverse range of 0.5.
    EXPECT_EQ(RecordingGL::CallsOf("glLightf")[4], RecordingGL::Call("glLightf", GL_LIGHT1, GL_LINEAR_ATTENUATION, 0.5f));
    // The lights above the two in use are switched off.
    const std::vector<std::string> disabled = RecordingGL::CallsOf("glDisable");
    // Relies on the eight light names being consecutive numbers. The disable must appear exactly
    // once for lights 2 to 7 and not at all for the two in use.
    for (GLenum light = GL_LIGHT0; light <= GL_LIGHT7; ++light)
        EXPECT_EQ(std::count(disabled.begin(), disabled.end(), RecordingGL::Call("glDisable", light)), light >= GL_LIGHT2 ? 1 : 0);
}

// Callers edit the light lists through references, so no setter can mark a change. The apply has
// to compare each light's resulting values with those it last sent.
TEST_F(GFXDeviceContextTest, TheFixedFunctionLightsAreSentAgainWhenTheirInputsChangeInPlace)
{
    using R = RecordingGL;
    Context& context = StartLit(0x80FF00FF);
    context.EditDirLights().Add({0xFF0000FF, Vector3(0.0f, 0.0f, 1.0f)});
    // Red only: its product stays while the material's green and blue change.
    context.EditPntLights().Add({0xFF0000FF, Vector3(1.0f, 2.0f, 3.0f), 0.5f});
    Apply(context);
    const float half = 128.0f / 255.0f;
    // The light calls of an apply: its own, and the switches of GL_LIGHT0 to GL_LIGHT7.
    const auto lightCalls = [](const std::vector<std::string>& calls)
    {
        std::vector<std::string> lights;
        for (const std::string& call : calls)
        {
            const bool switched = call.rfind("glEnable(", 0) == 0 || call.rfind("glDisable(", 0) == 0;
            // Reads the first argument after the bracket as a decimal number, the form in which
            // the recorder writes an enum. Calls that are not switches get 0, which lies outside
            // the light range.
            const long light = switched ? std::strtol(call.c_str() + call.find('(') + 1, nullptr, 10) : 0;
            if (call.rfind("glLight", 0) == 0 || (light >= GL_LIGHT0 && light <= GL_LIGHT7))
                lights.push_back(call);
        }
        return lights;
    };
    // The names sent when one light is set up whole: the enable, then ambient, diffuse, specular
    // and position, then three attenuation values.
    const std::vector<std::string> all = {"glEnable", "glLightfv", "glLightfv", "glLightfv", "glLightfv", "glLightf", "glLightf", "glLightf"};
    // The steps run in order on one context. With material 0x8080FFFF the yellow directional light
    // 0xFFFF00FF gives (half, half, 0), so its diffuse colour is sent; the red point light gives
    // (half, 0, 0) as before and stays silent.
    const ChangeStep steps[] = {
        {"nothing changed", [] {}, {}},
        {"the colour edited in place", [&] { context.EditDirLights()[0].iColor = 0xFFFF00FF; },
         {R::Call("glLightfv", GL_LIGHT0, GL_DIFFUSE, half, 1.0f, 0.0f, 0.0f)}},
        {"the material diffuse", [&] { context.SetState(Context::kMaterialDiffuse, 0x8080FFFF); },
         {R::Call("glLightfv", GL_LIGHT0, GL_DIFFUSE, half, half, 0.0f, 0.0f)}},
        // Other colours whose product GL holds already send nothing.
        {"other colours, the same product",
         [&]
         {
             // Green is now half from the light and full from the material, the other way round
             // from the step before. The product is (half, half, 0) again, so nothing is sent: the
             // comparison is on the product, not on its inputs.
             context.EditDirLights()[0].iColor = 0xFF80FFFF;
             context.SetState(Context::kMaterialDiffuse, 0x80FF00FF);
         },
         {}},
        {"the range edited in place", [&] { context.EditPntLights()[0].fInverseRange = 0.25f; },
         {R::Call("glLightf", GL_LIGHT1, GL_LINEAR_ATTENUATION, 0.25f), R::Call("glLightf", GL_LIGHT1, GL_QUADRATIC_ATTENUATION, 0.25f)}},
        {"the point light off", [&] { context.EditPntLights().RemoveAll(); }, {R::Call("glDisable", GL_LIGHT1)}},
        // GL keeps a switched-off light's settings.
        {"the point light on again as it was", [&] { context.EditPntLights().Add({0xFF0000FF, Vector3(1.0f, 2.0f, 3.0f), 0.25f}); },
         {R::Call("glEnable", GL_LIGHT1)}},
        {"the point light off and on again moved",
         [&]
         {
             // The apply inside the step sends the disable, and the loop's own apply records
             // afresh. The expected list therefore starts with the enable, followed by the
             // position, the one setting that changed while the light was off.
             context.EditPntLights().RemoveAll();
             Apply(context);
             context.EditPntLights().Add({0xFF0000FF, Vector3(1.0f, 2.0f, 4.0f), 0.25f});
         },
         {R::Call("glEnable", GL_LIGHT1), R::Call("glLightfv", GL_LIGHT1, GL_POSITION, 1.0f, 2.0f, 4.0f, 1.0f)}},
    };
    for (const ChangeStep& step : steps)
    {
        SCOPED_TRACE(step.pName);
        step.fChange();
        EXPECT_EQ(lightCalls(Apply(context)), step.aCalls);
    }
    // After a reset GL may hold anything: each light is set up whole again.
    context.Reset();
    context.SetState(Context::kLightingEnabled, 1);
    std::vector<std::string> names;
    // The disables of the unused lights are left out and arguments are cut off, leaving the set-up
    // sequence by name.
    for (const std::string& call : lightCalls(Apply(context)))
        if (call.rfind("glDisable(", 0) != 0)
            names.push_back(call.substr(0, call.find('(')));
    // Two lights are in use, and each is finished before the next begins, so the sequence simply
    // appears twice.
    std::vector<std::string> twice = all;
    twice.insert(twice.end(), all.begin(), all.end());
    EXPECT_EQ(names, twice);
}

// In GL these parameters belong to the texture object, not to the unit. A unit's record of what it
// sent is valid only as long as nobody else has bound or changed that texture.
TEST_F(GFXDeviceContextTest, TheFixedFunctionTextureParametersAreSentAgainWhereTheTextureMayHoldOthers)
{
    using R = RecordingGL;
    Context& context = Start(RecordingGLHost::kContextAPIGLES1);
    // Selects the same texture name on any unit, so the steps can differ in unit and wrap code
    // alone.
    const auto stage = [&context](uint32 unit, uint32 wrap)
    {
        context.SetStage(unit, &Context::Stage::iTexture, 7u);
        context.SetStage(unit, &Context::Stage::iWrapS, wrap);
    };
    const auto wrapS = [](GLint value) { return R::Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, value); };
    // The full set of four parameters, expected whenever the record cannot be relied on; only the
    // S wrap varies between the steps.
    const auto every = [&wrapS](GLint wrap)
    {
        return std::vector<std::string>{wrapS(wrap), R::Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT),
                                        R::Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST),
                                        R::Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST)};
    };
    // Codes 21 and 22 both translate to GL_CLAMP_TO_EDGE, so going from one to the other changes
    // the stage but not GL. The last two steps belong together: unit 1 leaves the texture on
    // GL_REPEAT, and unit 0, whose own code did not change, must send its settings again.
    const ChangeStep steps[] = {
        {"first", [&] { stage(0, 19); }, every(GL_REPEAT)},
        {"the same codes", [&] { stage(0, 19); }, {}},
        // An upload binds the texture elsewhere and may set its parameters: the unit sends them all again.
        {"after an upload",
         [&]
         {
             // Called on the class and not on a context: it drops what is remembered about texture
             // bindings, so the same codes are no longer taken as already set.
             Context::ForgetTextureBindings();
             stage(0, 19);
         },
         every(GL_REPEAT)},
        {"a code changed in place", [&] { stage(0, 21); }, {wrapS(GL_CLAMP_TO_EDGE)}},
        {"a code of the same translation", [&] { stage(0, 22); }, {}},
        // Another unit gives the same texture its own settings: the first unit's record of it is stale,
        // and its unchanged codes send them all again.
        {"the texture on a second unit", [&] { stage(1, 19); }, every(GL_REPEAT)},
        {"the first unit again", [&] { stage(0, 22); }, every(GL_CLAMP_TO_EDGE)},
    };
    for (const ChangeStep& step : steps)
    {
        SCOPED_TRACE(step.pName);
        step.fChange();
        Apply(context);
        EXPECT_EQ(R::CallsOf("glTexParameteri"), step.aCalls);
    }
}

// Covers apply and draw together, since matrices, lights, arrays and the current colour depend on
// each other in fixed-function GL and some of them are settled only when drawing.
TEST_F(GFXDeviceContextTest, TheFixedFunctionDrawSendsOnlyWhatGLDoesNotHoldAlready)
{
    // Client memory for three vertices: 12 bytes each for position and normal, 4 for a colour. The
    // contents do not matter, but the addresses must stay the same, or the pointers would count as
    // changed.
    static const float vertices[9] = {};
    static const uint32 colors[3] = {};
    Context& context = StartLit(0xFFFFFFFF);
    context.EditDirLights().Add({0xFF8040FF, Vector3(0.0f, 0.0f, 1.0f)});
    // Clears all streams and sets the wanted ones, as a draw does, so a stream left out is one
    // that must be switched off. Position is set in all cases.
    const auto streams = [&context](bool normals, bool colours)
    {
        context.ClearStreams();
        context.SetStream(Context::kStreamPosition, nullptr, vertices, 12, 0);
        if (normals)
            context.SetStream(Context::kStreamNormal, nullptr, vertices, 12, 0);
        if (colours)
            context.SetStream(Context::kStreamColor, nullptr, colors, 4, 0);
    };
    // Starts as the identity and moves by 2 along the first axis. It serves as both the model and
    // the projection matrix.
    Matrix44 moved;
    moved.m[12] = 2.0f;
    // Each step changes one input and draws; the calls are named without their arguments.
    const ChangeStep steps[] = {
        {"nothing changed", [] {}, {}},
        {"a new model matrix", [&] { context.SetModelMatrix(moved); }, {"glLoadMatrixf", "glMultMatrixf", "glLightfv"}},
        {"a new light colour", [&] { context.SetState(Context::kMaterialDiffuse, 0x808080FF); }, {"glLightfv"}},
        {"a new projection", [&] { context.SetProjectionMatrix(moved); }, {"glMatrixMode", "glLoadMatrixf", "glMatrixMode"}},
        {"no normals", [&] { streams(false, false); }, {"glDisableClientState"}},
        // An array switched off keeps its pointer.
        {"normals and colours", [&] { streams(true, true); }, {"glEnableClientState", "glBindBuffer", "glColorPointer", "glEnableClientState"}},
        // The colour array left the current colour undefined.
        {"after a colour array", [&] { streams(true, false); }, {"glColor4x", "glDisableClientState"}},
        {"a second light", [&] { context.EditPntLights().Add({0xFFFFFFFF, Vector3(1.0f, 2.0f, 3.0f), 0.5f}); },
         {"glEnable", "glLightfv", "glLightfv", "glLightfv", "glLightfv", "glLightf", "glLightf", "glLightf"}},
        {"the second light gone", [&] { context.EditPntLights().RemoveAll(); }, {"glDisable"}},
        {"colour material on", [&] { context.SetState(Context::kColorMaterialEnabled, 1); }, {"glEnable"}},
        // The current colour stood for the ambient and diffuse material meanwhile.
        {"colour material off", [&] { context.SetState(Context::kColorMaterialEnabled, 0); }, {"glDisable", "glMaterialfv", "glMaterialfv"}},
    };
    // A first draw outside the table hands GL everything it needs, so the steps after it show
    // differences only.
    streams(true, false);
    context.ApplyRenderStates();
    EXPECT_TRUE(context.DrawArrays(GL_TRIANGLES, 0, 3));
    for (const ChangeStep& step : steps)
    {
        SCOPED_TRACE(step.pName);
        step.fChange();
        // Cleared after the change and before the apply, so the recording holds the calls of both
        // the apply and the draw.
        RecordingGL::Calls().clear();
        context.ApplyRenderStates();
        EXPECT_TRUE(context.DrawArrays(GL_TRIANGLES, 0, 3));
        std::vector<std::string> names;
        for (const std::string& call : RecordingGL::Calls())
            names.push_back(call.substr(0, call.find('(')));
        // An assertion that stops the test, because taking the last element of an empty list is
        // undefined.
        ASSERT_FALSE(names.empty());
        // The draw call must come last, after all its set-up, and is removed so that the table
        // lists the set-up alone.
        EXPECT_EQ(names.back(), "glDrawArrays");
        names.pop_back();
        EXPECT_EQ(names, step.aCalls);
    }
    // After a reset GL may hold anything: everything is sent again.
    context.Reset();
    context.SetState(Context::kLightingEnabled, 1);
    // Streams are given again after the reset, with normals and without colours, the same choice
    // as for the first draw.
    streams(true, false);
    RecordingGL::Calls().clear();
    context.ApplyRenderStates();
    EXPECT_TRUE(context.DrawArrays(GL_TRIANGLES, 0, 3));
    for (const char* name : {"glMatrixMode", "glColor4x", "glMaterialfv", "glEnableClientState", "glVertexPointer", "glClientActiveTexture"})
        EXPECT_FALSE(RecordingGL::CallsOf(name).empty()) << name;
    // One light is left, the second having been removed by a step above: ambient, diffuse,
    // specular and position make four calls.
    EXPECT_EQ(RecordingGL::CallsOf("glLightfv").size(), 4u);
}

// Runs the parameterised suite once per API and gives each run a readable suffix, so a failure
// shows at once which back end it came from.
INSTANTIATE_TEST_SUITE_P(BackEnds, GFXDeviceContextBackEndTest, ::testing::Values(RecordingGLHost::kContextAPIGLES2, RecordingGLHost::kContextAPIGLES1),
                         [](const ::testing::TestParamInfo<uint32>& info) { return info.param == RecordingGLHost::kContextAPIGLES1 ? "GLES1" : "GLES2"; });
}
}
