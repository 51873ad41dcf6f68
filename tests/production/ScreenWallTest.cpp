// The screen wall on real BPG files: decode steps through an animation and
// its loop, placement in the atlas, the double-buffered upload, the uniform
// arrays of the shader effect, the dump, and screens that stay empty.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

#include "support/BpgTestFiles.h"
#include "effects/shaders/fxShader.h"
#include "production/ProductionClasses.h"
#include "production/fxPinvaleScreens.h"
#include "render/Framebuffer.h"
#include "support/DefaultTargetFixture.h"
#include "support/LogCapture.h"
#include "support/TestPack.h"

namespace {

// The picture of a screen as it stands in the atlas, line 0 first.
RgbaPicture SlotPicture(const fxPinvaleScreens& wall, int slot, int width, int height) {
  // Picture line k is read from atlas row p.row - k, so the picture is stored downwards from row
  // p.row. The copy is returned in picture order so it can be compared with a reference image.
  RgbaPicture out;
  out.width = width;
  out.height = height;
  const AtlasPlacement p = PlaceInAtlas(slot, width, height);
  for (int k = 0; k < height; ++k) {
    // Each atlas row is kAtlasRowBytes long, and the slot's column is counted in RGBA pixels,
    // hence * 4.
    const uint8_t* row = wall.Atlas() + size_t(p.row - k) * kAtlasRowBytes + size_t(p.column) * 4;
    out.pixels.insert(out.pixels.end(), row, row + size_t(width) * 4);
  }
  return out;
}

// Scans the whole slot, kSlotWidth pixels wide over every atlas row, not just the picture's
// rectangle. The margin around a centred picture must be zero too. Returns false at the first
// non-zero byte.
bool SlotIsZero(const fxPinvaleScreens& wall, int slot) {
  for (int r = 0; r < kAtlasHeight; ++r) {
    // Slot s starts s * kSlotWidth pixels into each row.
    const uint8_t* row = wall.Atlas() + size_t(r) * kAtlasRowBytes + size_t(slot) * kSlotWidth * 4;
    for (int i = 0; i < kSlotWidth * 4; ++i)
      if (row[i]) return false;
  }
  return true;
}

// Reads back the whole colour texture of one atlas target. The buffer holds kAtlasBytes, the size
// of the in-memory atlas, so the result can be compared byte for byte with Atlas().
std::vector<uint8_t> TextureBytes(RenderTarget& target) {
  std::vector<uint8_t> bytes(kAtlasBytes);
  glBindTexture(GL_TEXTURE_2D, target.m_colorFramebuffer->GL()->m_colorTexture);
  // RGBA rows of four-byte pixels need no padding at alignment 4, so the readback is as tightly
  // packed as the atlas.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return bytes;
}

class ScreenWall : public DefaultTargetTest {
 protected:
  ScreenWall() : DefaultTargetTest(64, 64) {}
  void SetUp() override {
    DefaultTargetTest::SetUp();
    if (HasFatalFailure()) return;
    // Registering again is harmless: the registry test shows that a second call adds nothing.
    RegisterProductionClasses(GetClassRegistry());
    // Three real BPG files, plus broken.bpg, whose content is not a BPG stream;
    // MissingOrBrokenFilesLeaveTheirScreensEmpty relies on it.
    ASSERT_TRUE(BuildPack(m_dir, {{"Data/bpg/anim.bpg", ReadBytesAsString(BpgTestFile("anim420.bpg"))},
                                  {"Data/bpg/still.bpg", ReadBytesAsString(BpgTestFile("still420.bpg"))},
                                  {"Data/bpg/clock.bpg", ReadBytesAsString(BpgTestFile("clock.bpg"))},
                                  {"Data/bpg/broken.bpg", "BPG\xfb not really"}}));
    // Entered before any wall is made, so the wall's "bpg/..." paths are looked up in this pack.
    EnterDir(m_dir);
  }
  fxPinvaleScreens* Wall(const std::string& properties) {
    // Wraps the properties into an item of class fxPinvaleScreens. The static_cast relies on the
    // registry building that class for this name.
    fxBase* fx = AddItem(ParseJson(R"({"Class":"fxPinvaleScreens","Properties":)" + properties + "}"));
    EXPECT_NE(fx, nullptr);
    return static_cast<fxPinvaleScreens*>(fx);
  }
  // One frame of the effect's clock: with the default ScaleTime of 2, a step
  // of 0.05 s moves every countdown by one period of the 10 fps animation.
  static void Frame(fxPinvaleScreens* wall, float step = 0.05f) {
    // m_appliedDelta is set directly rather than advancing a clock, so each Update sees exactly
    // this step.
    wall->m_appliedDelta = step;
    wall->Update();
  }

  TempDir m_dir;
};

}  // namespace

TEST_F(ScreenWall, StepsWalkThroughTheAnimationAndLoopBackToFrameOne) {
  // Runs the same walk with decode workers and without; both paths must show the same frames at
  // the same steps.
  for (bool multiThreaded : {true, false}) {
    SCOPED_TRACE(multiThreaded);
    fxPinvaleScreens* wall = Wall(std::string(R"({"Name":"Wall","Pinvale01/Bpg":"bpg/anim.bpg","MultiThreaded":)") +
                                  (multiThreaded ? "true" : "false") + "}");
    // Entering StateRunning allocates the atlas but decodes nothing yet.
    wall->SetState(StateRunning);
    EXPECT_TRUE(SlotIsZero(*wall, 0)) << "nothing is decoded before the first frame";
    Frame(wall);
    EXPECT_TRUE(CloseToReference(SlotPicture(*wall, 0, 256, 200), LoadReference("anim420", true, 0)));
    // The empty screens are due too: the first frame serves 0 to 7, the
    // second 8 to 15, so screen 0 waits a frame.
    Frame(wall);
    EXPECT_EQ(wall->m_screens[0].m_countdown, 0.0f);
    // Every other step prepares a frame; the one between finds no line left.
    const int expected[] = {1, 2, 3, 4, 5, 6, 7};
    // Two Frames per picture, so pictures 1 to 7 appear on frames 4, 6, …, 16.
    for (int frame : expected) {
      Frame(wall);
      EXPECT_TRUE(wall->m_screens[0].m_restart);
      Frame(wall);
      EXPECT_TRUE(CloseToReference(SlotPicture(*wall, 0, 256, 200), LoadReference("anim420", true, frame)))
          << "frame " << frame;
    }
    Frame(wall);
    // The end of the stream decodes it again and copies nothing; the loop
    // then starts again at frame 1.
    Frame(wall);
    // Still frame 7: the decode at the end of the stream put nothing into the slot.
    EXPECT_TRUE(CloseToReference(SlotPicture(*wall, 0, 256, 200), LoadReference("anim420", true, 7)));
    Frame(wall);
    Frame(wall);
    // Frame 0 is not shown again; after the loop the first picture shown is frame 1.
    EXPECT_TRUE(CloseToReference(SlotPicture(*wall, 0, 256, 200), LoadReference("anim420", true, 1)));
    // A 10 fps animation gives a period of 0.1 s.
    EXPECT_NEAR(wall->m_screens[0].m_frameDuration, 0.1f, 1e-7f);
    // Leaving the running state frees the atlas and stops the workers before the next pass builds
    // a new wall.
    wall->SetState(StateNone);
    EXPECT_EQ(wall->Atlas(), nullptr);
    EXPECT_FALSE(DecodeWorkersRunning());
  }
}

// clock.bpg is 150 x 150, in slot 1; still.bpg fills 256 x 200, in slot 3.
TEST_F(ScreenWall, PicturesSitCentredInTheirSlotsWithAlpha) {
  fxPinvaleScreens* wall = Wall(R"({"Name":"Wall","Pinvale02/Bpg":"bpg/clock.bpg","Pinvale04/Bpg":"bpg/still.bpg"})");
  wall->SetState(StateRunning);
  Frame(wall);
  EXPECT_TRUE(CloseToReference(SlotPicture(*wall, 1, 150, 150), LoadReference("clock", true, 0)));
  EXPECT_TRUE(CloseToReference(SlotPicture(*wall, 3, 256, 200), LoadReference("still420", false, 0)));
  // Around the 150 x 150 picture the slot stays zero.
  const AtlasPlacement p = PlaceInAtlas(1, 150, 150);
  // Matches centring in a 256-pixel slot (4096 / 16): 256 + (256 - 150) / 2 = 309.
  EXPECT_EQ(p.column, 309);
  // Matches a vertical margin of (200 - 150) / 2 = 25. Lines are stored downwards from p.row, so
  // the top row is 25 + 150 - 1 = 174.
  EXPECT_EQ(p.row, 174);
  const uint8_t* above = wall->Atlas() + size_t(p.row + 1) * kAtlasRowBytes + size_t(p.column) * 4;
  for (int i = 0; i < 150 * 4; ++i) ASSERT_EQ(above[i], 0);
}

TEST_F(ScreenWall, AStillImageIsDecodedOnceAndNeverPickedAgain) {
  fxPinvaleScreens* wall = Wall(R"({"Name":"Wall","Pinvale01/Bpg":"bpg/still.bpg"})");
  wall->SetState(StateRunning);
  Frame(wall);
  // A NaN countdown marks a screen that stands after its only picture.
  EXPECT_TRUE(std::isnan(wall->m_screens[0].m_countdown));
  EXPECT_TRUE(CloseToReference(SlotPicture(*wall, 0, 256, 200), LoadReference("still420", false, 0)));
  // Cleared by hand: a pick would copy the picture again.
  std::memset(wall->m_atlas, 0, kAtlasBytes);
  // Five steps of 1 s are far more than any period; a standing screen still gets no pick.
  for (int i = 0; i < 5; ++i) Frame(wall, 1.0f);
  EXPECT_TRUE(SlotIsZero(*wall, 0));
}

TEST_F(ScreenWall, OddFramePeriodsLoopOrStandAndNeverSpin) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    bool stands;       // never picked again after its first frame
    float maxPeriod;   // seconds a frame, as the wall computed it
  };
  // The byte lists are passed as given to AnimationWithPeriodBpg; the label and maxPeriod give the
  // period each file is expected to produce.
  const Case cases[] = {
      {"one picture", OnePictureAnimationBpg(), true, 0.0f},
      {"zero period", AnimationWithPeriodBpg({0x00, 0x01}), true, 0.0f},
      {"65,535 s", AnimationWithPeriodBpg({0x83, 0xFF, 0x7F, 0x01}), true, 65535.0f},
      {"15 microseconds", AnimationWithPeriodBpg({0x01, 0x83, 0xFF, 0x7F}), false, 1.0f / 65535.0f},
  };
  TempDir dir;
  PackFiles files;
  for (size_t i = 0; i < std::size(cases); ++i)
    files["Data/bpg/odd" + std::to_string(i) + ".bpg"] = std::string(cases[i].file.begin(), cases[i].file.end());
  ASSERT_TRUE(BuildPack(dir, files));
  EnterDir(dir);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    // Each case gets a fresh sequence, so the new item named "Wall" is the only one.
    m_sequence.Clear();
    fxPinvaleScreens* wall = Wall(R"({"Name":"Wall","Pinvale01/Bpg":"bpg/odd)" + std::to_string(i) + R"(.bpg"})");
    wall->SetState(StateRunning);
    const ScreenEntry& screen = wall->m_screens[0];
    ASSERT_NE(screen.m_decoder, nullptr);
    // The period is already known after SetState, before any Update.
    EXPECT_NEAR(screen.m_frameDuration, c.maxPeriod, 1e-9f);
    // The first two frames serve the sixteen screens, eight a frame (the
    // empty ones are due too); the screen under test goes first.
    Frame(wall);
    Frame(wall);
    int picks = 0;
    for (int frame = 0; frame < 40; ++frame) {
      const float before = screen.m_countdown;
      Frame(wall);
      // A pick sets the countdown anew: NaN for a screen that stands, or a
      // time within one period for one that loops.
      const bool stillNaN = std::isnan(before) && std::isnan(screen.m_countdown);
      // A countdown that only went down by 0.1 (ScaleTime 2 x 0.05) means no pick; any other
      // change counts as one. The 15-microsecond screen falls due on every frame, so it is picked
      // 40 times. Standing screens stay NaN or far above 60000, so they count 0.
      if (!stillNaN && screen.m_countdown != before - 0.1f) ++picks;
      if (c.stands) {
        // 65535 s minus 42 steps of 0.1 is still above 60000.
        EXPECT_TRUE(std::isnan(screen.m_countdown) || screen.m_countdown > 60000.0f) << frame;
      } else {
        EXPECT_GT(screen.m_countdown, 0.0f) << frame;
        EXPECT_LE(screen.m_countdown, c.maxPeriod) << frame;
      }
    }
    EXPECT_FALSE(SlotIsZero(*wall, 0));
    // The looping case is picked once per frame; standing cases never.
    EXPECT_EQ(picks, c.stands ? 0 : 40);
    wall->SetState(StateNone);
  }
}

// Pinvale03 is slot 2. StartFrame 3 has Init decode frames 0 to 2 ahead.
TEST_F(ScreenWall, StartFramesAreDecodedAheadAtInit) {
  fxPinvaleScreens* wall = Wall(R"({"Name":"Wall","Pinvale03/Bpg":"bpg/anim.bpg","Pinvale03/StartFrame":3})");
  wall->SetState(StateRunning);
  WaitDecodeWorkersIdle();
  // Before any Update, the slot already shows frame 2, the last frame decoded ahead.
  EXPECT_TRUE(CloseToReference(SlotPicture(*wall, 2, 256, 200), LoadReference("anim420", true, 2)));
  Frame(wall);
  // Six steps at Init showed frames 0 to 2; the first pick goes on with 3.
  EXPECT_TRUE(CloseToReference(SlotPicture(*wall, 2, 256, 200), LoadReference("anim420", true, 3)));
}

TEST_F(ScreenWall, StartFramesPastTheLimitAreHeldToIt) {
  // 2 x StartFrame does not fit an int; the screen starts where a screen
  // asking for the limit starts, with one line.
  LogCapture log;
  // 1073741825 is 2^30 + 1, so doubling it passes INT_MAX (2^31 - 1). Screen 2 asks for exactly
  // kMaxStartFrames as a comparison.
  fxPinvaleScreens* wall = Wall(R"({"Name":"Wall","Pinvale01/Bpg":"bpg/anim.bpg","Pinvale01/StartFrame":1073741825,
                                     "Pinvale02/Bpg":"bpg/anim.bpg","Pinvale02/StartFrame":1024})");
  ASSERT_EQ(fxPinvaleScreens::kMaxStartFrames, 1024);
  wall->SetState(StateRunning);
  WaitDecodeWorkersIdle();
  ASSERT_FALSE(SlotIsZero(*wall, 0));
  const RgbaPicture first = SlotPicture(*wall, 0, 256, 200), second = SlotPicture(*wall, 1, 256, 200);
  // Identical pixels show that the oversized request started at frame 1024.
  EXPECT_EQ(first.pixels, second.pixels);
  const std::string line = "[fxPinvaleScreens] \"bpg/anim.bpg\": StartFrame 1073741825 is more than 1024 frames: 1024 used\n";
  EXPECT_NE(log.Text().find(line), std::string::npos) << log.Text();
  // A request equal to the limit is not reported.
  EXPECT_EQ(log.Text().find("StartFrame 1024 "), std::string::npos);
}

TEST_F(ScreenWall, ADisabledScreenClearsItsSlotAndResumesWhereItStood) {
  fxPinvaleScreens* wall = Wall(R"({"Name":"Wall","Pinvale01/Bpg":"bpg/anim.bpg"})");
  wall->SetState(StateRunning);
  Frame(wall);
  Frame(wall);
  ASSERT_FALSE(SlotIsZero(*wall, 0));
  // m_enabled is toggled between Updates, as an edit of the Enabled attribute would.
  wall->m_screens[0].m_enabled = false;
  Frame(wall);
  EXPECT_TRUE(SlotIsZero(*wall, 0));
  wall->m_screens[0].m_enabled = true;
  Frame(wall);  // the decoder had handed out every line of frame 0
  Frame(wall);
  // Frame 1 comes back, not frame 0: the decoder resumes where it stood when the screen was
  // disabled.
  EXPECT_TRUE(CloseToReference(SlotPicture(*wall, 0, 256, 200), LoadReference("anim420", true, 1)));
}

TEST_F(ScreenWall, MissingOrBrokenFilesLeaveTheirScreensEmpty) {
  // none.bpg is absent from the pack; broken.bpg exists but cannot be decoded.
  fxPinvaleScreens* wall =
      Wall(R"({"Name":"Wall","Pinvale01/Bpg":"bpg/none.bpg","Pinvale02/Bpg":"bpg/broken.bpg","Pinvale03/Bpg":"bpg/anim.bpg"})");
  wall->SetState(StateRunning);
  for (int i = 0; i < 4; ++i) Frame(wall);
  // Neither failing screen keeps a decoder.
  EXPECT_EQ(wall->m_screens[0].m_decoder, nullptr);
  EXPECT_EQ(wall->m_screens[1].m_decoder, nullptr);
  EXPECT_TRUE(SlotIsZero(*wall, 0));
  EXPECT_TRUE(SlotIsZero(*wall, 1));
  // The valid screen in slot 2 still decodes, so one failing file does not stop the others.
  EXPECT_FALSE(SlotIsZero(*wall, 2));
}

// The wall owns two atlas targets. Each Update uploads into one target, and GetBuffer then returns
// the other.
TEST_F(ScreenWall, UpdatesUploadIntoTheTwoTargetsInTurn) {
  fxPinvaleScreens* wall = Wall(R"({"Name":"Wall","Pinvale01/Bpg":"bpg/still.bpg"})");
  wall->SetState(StateRunning);
  RenderTarget& t0 = wall->AtlasTarget(0);
  RenderTarget& t1 = wall->AtlasTarget(1);
  // 4096 x 200, the size of the whole in-memory atlas.
  EXPECT_EQ(t0.m_width, 4096);
  EXPECT_EQ(t0.m_height, 200);
  EXPECT_EQ(t0.m_vectorDisplay, nullptr);
  EXPECT_EQ(t0.m_colorFramebuffer->m_flags, 0x40000009u) << "linear filtering with InterpColor";
  // Both targets hold the empty wall from Init on.
  const std::vector<uint8_t> zero(kAtlasBytes, 0);
  EXPECT_EQ(TextureBytes(t0), zero);
  EXPECT_EQ(TextureBytes(t1), zero);
  // Before the first Update, readers get target 0.
  EXPECT_EQ(wall->GetBuffer(), &t0);

  Frame(wall);
  const std::vector<uint8_t> atlas(wall->Atlas(), wall->Atlas() + kAtlasBytes);
  EXPECT_EQ(TextureBytes(t0), atlas);
  EXPECT_EQ(TextureBytes(t1), zero);
  EXPECT_EQ(wall->GetBuffer(), &t1) << "readers get the target this Update did not write";

  // The second Update writes t1 and hands readers t0, which still holds the first upload.
  Frame(wall);
  EXPECT_EQ(TextureBytes(t1), atlas);
  EXPECT_EQ(wall->GetBuffer(), &t0);
}

// For each case, the wall writes per-screen values into three uniform arrays of an fxShader. Block
// b means screens 0 to 15 go to elements 16 * b to 16 * b + 15. Detail uses one word per element,
// Screen four and Shape two.
TEST_F(ScreenWall, UniformArraysAreFedAtTheBlockOffset) {
  struct Case {
    const char* what;
    int offset;
    int elements;      // declared array size of each uniform
    bool constDetail;  // "pinvaleTexDetail" is a constant scalar instead
    bool written;      // the three arrays receive the values
  };
  // Block 1 needs 32 elements, so with 16 nothing is written. For pinvaleTexScreen a block is 64
  // words: 2^26 * 64 = 2^32, which wraps to 0 in 32 bits, and (2^26 - 1) * 64 as an int is -64.
  const Case cases[] = {{"block 0", 0, 16, false, true},
                        {"block 1 of 32 elements", 1, 32, false, true},
                        {"block 1 of only 16 elements", 1, 16, false, false},
                        {"a negative block", -1, 32, false, false},
                        // Blocks whose first word lies past the int range:
                        // counted in int they wrapped round to block 0 or to
                        // words in front of the array.
                        {"block 2^26", 1 << 26, 32, false, false},
                        {"block 2^26 - 1", (1 << 26) - 1, 32, false, false},
                        {"the largest block", INT_MAX, 32, false, false},
                        {"a constant of that name", 0, 16, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_sequence.Clear();
    fxShader* shader =
        static_cast<fxShader*>(AddItem(ParseJson(R"({"Class":"fxShader","Properties":{"Name":"Screens"}})")));
    ASSERT_NE(shader, nullptr);
    rvProgram& program = shader->Program();
    // With constDetail the uniform is declared as a single constant, so the wall must not write it
    // while still filling the other two.
    program.AddUniform("pinvaleTexDetail", UniformInt, 0, c.constDetail ? 1 : c.elements, c.constDetail);
    program.AddUniform("pinvaleTexScreen", UniformVec4, 0, c.elements, false);
    program.AddUniform("pinvaleObjShape", UniformVec2, 0, c.elements, false);
    // Snapshot of the program's whole value store. Any write at all, even outside the three
    // arrays, shows up as a difference.
    const std::vector<uint32_t> before(program.m_values, program.m_values + fxShader::kValueWords);
    fxPinvaleScreens* wall = Wall(R"({"Name":"Wall","PinvaleShaderFx":"Screens","PinvaleShaderOffset":)" +
                                  std::to_string(c.offset) +
                                  R"(,"Pinvale01/Detail":3,"Pinvale16/Detail":7,"Pinvale02/Screeni.x":0.25,"Pinvale02/Screeni.y":0.5,
                                     "Pinvale02/Screenf.x":0.75,"Pinvale16/Shape.x":0.5,"Pinvale16/Shape.y":0.125})");
    wall->SetState(StateRunning);
    // The PinvaleShaderFx name resolved to this fxShader at Init.
    ASSERT_EQ(wall->ShaderEffect(), shader);
    const std::vector<uint32_t> after(program.m_values, program.m_values + fxShader::kValueWords);
    const ShaderUniform* detail = program.FindUniform("pinvaleTexDetail");
    const ShaderUniform* screen = program.FindUniform("pinvaleTexScreen");
    const ShaderUniform* shape = program.FindUniform("pinvaleObjShape");
    if (!c.written) {
      EXPECT_EQ(after, before);
    } else {
      const int b = c.offset;
      // Reads a value word back as the float whose bits it holds.
      auto f = [&](int word) {
        float x;
        std::memcpy(&x, &after[size_t(word)], 4);
        return x;
      };
      if (c.constDetail) {
        EXPECT_EQ(after[size_t(detail->valueWord)], before[size_t(detail->valueWord)]) << "constants are skipped";
      } else {
        // Pinvale01/Detail is element 0 of the block and Pinvale16/Detail element 15.
        EXPECT_EQ(int(after[size_t(detail->valueWord + 16 * b)]), 3);
        EXPECT_EQ(int(after[size_t(detail->valueWord + 16 * b + 15)]), 7);
      }
      // Each vec4 holds Screeni then Screenf. Pinvale02 is element 1, in words 4 to 7, so word 4
      // is its Screeni.x and word 7 its Screenf.y, left at 1.
      EXPECT_EQ(f(screen->valueWord + 64 * b + 4), 0.25f);
      EXPECT_EQ(f(screen->valueWord + 64 * b + 7), 1.0f);
      EXPECT_EQ(f(screen->valueWord + 64 * b + 2), 1.0f) << "Screenf defaults to (1,1)";
      // Pinvale16 is element 15, in words 30 and 31 of the block's vec2 array.
      EXPECT_EQ(f(shape->valueWord + 32 * b + 30), 0.5f);
      EXPECT_EQ(f(shape->valueWord + 32 * b + 31), 0.125f);
      if (b > 0) {
        // With a block above 0, Pinvale02's slot in block 0 keeps its zero.
        EXPECT_EQ(f(screen->valueWord + 4), 0.0f) << "block 0 untouched";
      }
    }
    wall->SetState(StateNone);
  }
}

TEST_F(ScreenWall, ANameOfAnotherKindFeedsNothing) {
  fxBase* other = AddItem(ParseJson(R"({"Class":"fxBufferDisplay","Properties":{"Name":"NotAShader"}})"));
  ASSERT_NE(other, nullptr);
  // The name exists but belongs to an fxBufferDisplay, so no shader is found.
  fxPinvaleScreens* wall = Wall(R"({"Name":"Wall","PinvaleShaderFx":"NotAShader"})");
  wall->SetState(StateRunning);
  EXPECT_EQ(wall->ShaderEffect(), nullptr);
  fxPinvaleScreens* missing = Wall(R"({"Name":"Wall2","PinvaleShaderFx":"Nowhere"})");
  missing->SetState(StateRunning);
  EXPECT_EQ(missing->ShaderEffect(), nullptr);
  // Both walls must be able to Update with no shader to feed.
  Frame(wall);
  Frame(missing);
}

TEST_F(ScreenWall, DumpImgWritesTheAtlasAsAPng) {
  fxPinvaleScreens* wall = Wall(R"({"Name":"Wall","Pinvale05/Bpg":"bpg/clock.bpg"})");
  // Called before Init, while there is no atlas, so no PNG may appear.
  fxPinvaleScreens::OnDumpImg(wall);
  FILE* early = std::fopen("fxPinvaleScreens.png", "rb");
  EXPECT_EQ(early, nullptr) << "no atlas before Init: no file";
  if (early) std::fclose(early);
  wall->SetState(StateRunning);
  Frame(wall);
  fxPinvaleScreens::OnDumpImg(wall);
  int w = 0, h = 0, n = 0;
  unsigned char* png = stbi_load("fxPinvaleScreens.png", &w, &h, &n, 4);
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(w, 4096);
  EXPECT_EQ(h, 200);
  EXPECT_EQ(n, 4);
  // The PNG's first row must equal atlas memory row 0.
  EXPECT_EQ(std::memcmp(png, wall->Atlas(), kAtlasBytes), 0) << "memory row 0 first";
  stbi_image_free(png);
}

TEST_F(ScreenWall, CopyAllSpreadsTheFirstVideoAndReinitialises) {
  fxPinvaleScreens* wall = Wall(R"({"Name":"Wall","Pinvale01/Bpg":"bpg/anim.bpg","Pinvale09/Enabled":false})");
  wall->SetState(StateRunning);
  // CopyAll copies Pinvale01's Bpg to all 16 entries and leaves the wall in StateInitialized.
  fxPinvaleScreens::OnCopyAll(wall);
  EXPECT_EQ(wall->m_state, StateInitialized);
  // Pinvale09 was disabled; after CopyAll every entry is enabled.
  for (const ScreenEntry& s : wall->m_screens) {
    EXPECT_EQ(s.m_bpg, "bpg/anim.bpg");
    EXPECT_TRUE(s.m_enabled);
  }
}
