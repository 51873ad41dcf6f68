// The pictures tool (production_shots), its work called in this process
// after the start-up the tool's main makes too (the tests' main): the
// comparison of two folders, a range of frames pictured as a whole run
// pictures them, the progress lines, and the screen wall's frame, which a
// start-up without the production's classes drew as an empty wall.
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ProductionShots.h"
#include "support/ChildProcess.h"
#include "support/TestPack.h"

namespace fs = std::filesystem;

namespace {

// What a call wrote on a stream of its own.
class Stream {
 public:
  Stream() : m_file(std::tmpfile()) {}
  ~Stream() {
    if (m_file) std::fclose(m_file);
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  std::FILE* File() const { return m_file; }
  std::string Text() const {
    std::string text;
    std::fflush(m_file);
    std::rewind(m_file);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0;) text.append(buffer, n);
    return text;
  }

 private:
  std::FILE* m_file;
};

struct Rgb {
  int r = 0, g = 0, b = 0;
  int Luma() const { return (299 * r + 587 * g + 114 * b) / 1000; }
};

struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;  // rows top first
  Rgb At(int x, int y) const {
    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

Picture ReadPicture(const fs::path& file) {
  Picture p;
  // Process-wide in stb_image, and left on by the engine's texture decode.
  stbi_set_flip_vertically_on_load(0);
  int channels = 0;
  unsigned char* pixels = stbi_load(file.c_str(), &p.width, &p.height, &channels, 3);
  if (!pixels) return {};
  p.rgb.assign(pixels, pixels + size_t(p.width) * size_t(p.height) * 3);
  stbi_image_free(pixels);
  return p;
}

// A 4 x 2 picture of one grey level, written as <dir>/<name>.
void WriteGrey(const fs::path& dir, const std::string& name, int level) {
  const std::vector<unsigned char> rgb(4 * 2 * 3, static_cast<unsigned char>(level));
  ASSERT_NE(stbi_write_png((dir / name).c_str(), 4, 2, 3, rgb.data(), 4 * 3), 0);
}

}  // namespace

//-----------------------------------------------------------------------------
// compare
//-----------------------------------------------------------------------------

// A missing folder would read as an empty one, and "nothing differs" would
// pass a change that was never pictured.
TEST(ProductionShotsCompare, AMissingFolderIsNamedAndFails) {
  TempDir pictures;
  WriteGrey(pictures.Path(), ShotName(7), 100);
  const std::string missing = pictures.Path() + "/no-such-folder";
  const std::pair<std::string, std::string> cases[] = {{missing, pictures.Path()}, {pictures.Path(), missing}};
  for (const auto& [before, after] : cases) {
    Stream out, err;
    EXPECT_EQ(ComparePictures(before, after, 1, out.File(), err.File()), 2) << before << " " << after;
    EXPECT_EQ(err.Text(), "no folder " + missing + "\n");
    EXPECT_EQ(out.Text(), "") << "no summary of pictures never compared";
  }
}

TEST(ProductionShotsCompare, EachPictureIsWithinTheToleranceOrNot) {
  struct Case {
    int after;  // grey level of the picture after; -1 none
    int status;
    const char* summary;
  };
  const Case cases[] = {
      {100, 0, "1 of 1 pictures compared: largest difference 0, 0 channels beyond 1\n"},
      {101, 0, "1 of 1 pictures compared: largest difference 1, 0 channels beyond 1\n"},
      {102, 1, "1 of 1 pictures compared: largest difference 2, 24 channels beyond 1\n"},
      {-1, 2, "0 of 1 pictures compared: largest difference 0, 0 channels beyond 1\n"},
  };
  for (const Case& c : cases) {
    TempDir before, after;
    WriteGrey(before.Path(), ShotName(7), 100);
    if (c.after >= 0) WriteGrey(after.Path(), ShotName(7), c.after);
    Stream out, err;
    EXPECT_EQ(ComparePictures(before.Path(), after.Path(), 1, out.File(), err.File()), c.status) << c.after;
    const std::string text = out.Text();
    ASSERT_GE(text.size(), std::string(c.summary).size()) << text;
    EXPECT_EQ(text.substr(text.size() - std::string(c.summary).size()), c.summary);
    EXPECT_EQ(err.Text().empty(), c.after >= 0) << err.Text();
  }
}

//-----------------------------------------------------------------------------
// shoot: a range of frames, and the progress
//-----------------------------------------------------------------------------

namespace {

// The PNG names in a folder, sorted.
std::vector<std::string> PictureNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Plays the packed production at a small size into dir, as the tool is run:
// once in a process of its own (a child of the test's), from the folder
// where the pack lies. Its exit status, -1 when it did not exit.
int Shoot(const TempDir& dir, ShotPlan plan, Stream& out, Stream& err) {
  plan.width = 160;
  plan.height = 120;
  const ChildEnd end = RunInChild(
      [&] {
        fs::current_path(VELMORA_BINARY_DIR);
        const int status = ShootProduction(dir.Path(), plan, out.File(), err.File());
        std::fflush(out.File());
        std::fflush(err.File());
        std::_Exit(status);
      },
      600.0);
  return end.exited ? end.status : -1;
}

}  // namespace

// Frames 1000 to 1040, in the vector-display scene (from frame 990), whose
// afterglow holds what the frames before drew: a range shot played without
// them would show the lines without their trails. The pictures are those a
// run from the start takes at the same frames, to the level.
TEST(Production, APictureOfARangeIsTheOneARunFromTheStartTakes) {
  TempDir whole, range;
  Stream wholeOut, rangeOut, err;
  ShotPlan plan;
  plan.every = 20;
  plan.offset = 0;
  plan.lastFrame = 1040;
  ASSERT_EQ(Shoot(whole, plan, wholeOut, err), 0) << err.Text();
  plan.firstFrame = 1000;
  ASSERT_EQ(Shoot(range, plan, rangeOut, err), 0) << err.Text();
  EXPECT_EQ(PictureNames(range.Path()), (std::vector<std::string>{ShotName(1000), ShotName(1020), ShotName(1040)}));
  for (const std::string& name : PictureNames(range.Path())) {
    const Picture picture = ReadPicture(fs::path(range.Path()) / name);
    int brightest = 0;
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x) brightest = std::max(brightest, picture.At(x, y).Luma());
    EXPECT_GE(brightest, 50) << name << " is dark: nothing to compare";
  }
  Stream out;
  EXPECT_EQ(ComparePictures(range.Path(), whole.Path(), 0, out.File(), err.File()), 0) << out.Text() << err.Text();
  EXPECT_EQ(out.Text(), "3 of 3 pictures compared: largest difference 0, 0 channels beyond 0\n");
}

// The tool stops after the last frame of the range rather than playing on,
// and says how far it is every so many frames, but not at the end, where
// the summary says it.
TEST(Production, TheShooterSaysHowFarItIsAndStopsAfterTheRange) {
  struct Case {
    int firstFrame, lastFrame, progressEvery;
    const char* progress;
    std::vector<std::string> pictures;  // every 5th frame from 0
  };
  const Case cases[] = {
      {20, 25, 10, "frame 10 of 26\nframe 20 of 26\n", {ShotName(20), ShotName(25)}},
      {0, 13, 7, "frame 7 of 14\n", {ShotName(0), ShotName(5), ShotName(10)}},
      {3, 9, 12, "", {ShotName(5)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.progress);
    TempDir dir;
    ShotPlan plan;
    plan.every = 5;
    plan.offset = 0;
    plan.firstFrame = c.firstFrame;
    plan.lastFrame = c.lastFrame;
    plan.progressEvery = c.progressEvery;
    Stream out, err;
    ASSERT_EQ(Shoot(dir, plan, out, err), 0) << err.Text();
    const std::string summary = std::to_string(c.pictures.size()) + " pictures of " +
                                std::to_string(c.lastFrame + 1) + " frames at 160x120 in " + dir.Path() + "\n";
    EXPECT_EQ(out.Text(), c.progress + summary);
    EXPECT_EQ(PictureNames(dir.Path()), c.pictures);
  }
}

//-----------------------------------------------------------------------------
// shoot: the screen wall
//-----------------------------------------------------------------------------

// Frame 5400, as the README's picture of the wall: the sixteen screens show
// their pictures and the four figures run below them. Without the
// production's classes the wall was there but empty (its screens a grey of
// 0.4 level, nothing in them above 27 at this size) and no figure ran.
TEST(Production, ThePicturesToolDrawsTheWallsSixteenScreensAndFourFigures) {
  constexpr int kFrame = 5400, kWidth = 320, kHeight = 240;
  TempDir dir;
  ShotPlan plan;
  plan.width = kWidth;
  plan.height = kHeight;
  plan.every = kFrame + 1;
  plan.offset = kFrame;
  plan.lastFrame = kFrame;
  Stream out, err;
  fs::current_path(VELMORA_BINARY_DIR);  // where the pack lies, as the tool is run
  ASSERT_EQ(ShootProduction(dir.Path(), plan, out.File(), err.File()), 0) << err.Text();
  const Picture shot = ReadPicture(fs::path(dir.Path()) / ShotName(kFrame));
  ASSERT_EQ(shot.width, kWidth);
  ASSERT_EQ(shot.height, kHeight);

  // The screens: the middle of each cell of the wall's 4 x 4 grid (where
  // shader/demo/screenwall.fs puts them), well inside its tube.
  double wall = 0.0;
  int bright = 0;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      const double u = ((column + 0.5) / 4.0 - 0.5) / 1.12 + 0.5;
      const double v = ((3 - row + 0.5) / 4.0 - 0.5) / 1.35 + 0.49;  // up from the bottom
      const double halfWidth = 0.3 * 0.25 / 1.12, halfHeight = 0.3 * 0.25 / 1.35;
      long sum = 0, count = 0;
      int brightest = 0;
      for (int y = int((1.0 - v - halfHeight) * kHeight); y < int((1.0 - v + halfHeight) * kHeight); ++y) {
        for (int x = int((u - halfWidth) * kWidth); x < int((u + halfWidth) * kWidth); ++x, ++count) {
          sum += shot.At(x, y).Luma();
          brightest = std::max(brightest, shot.At(x, y).Luma());
        }
      }
      const double mean = double(sum) / double(count);
      // An empty tube stays under 30 even where the tape's white lines
      // cross it; the darkest pictures, starfields, have stars above 80.
      EXPECT_GE(brightest, 50) << "screen " << row * 4 + column + 1 << " (row " << row << " from the top) is empty";
      wall += mean / 16.0;
      bright += mean >= 10.0;
    }
  }
  EXPECT_GE(wall, 20.0) << "the wall's screens on average";
  EXPECT_GE(bright, 12) << "screens clearly lit";

  // The figures: below the wall, Pac-Man ahead, then Blinky, Pinky and
  // Inky, each told by its colour (through the tape's colour bleed).
  struct Figure {
    const char* name;
    bool (*colour)(const Rgb&);
    long count = 0;
    double x = 0.0;
  };
  Figure figures[] = {
      {"Inky (cyan)", [](const Rgb& c) { return c.g > c.r + 60 && c.b > c.r + 40; }},
      {"Pinky (pink)", [](const Rgb& c) { return c.r > c.g + 60 && c.b > c.g + 20; }},
      {"Blinky (red)", [](const Rgb& c) { return c.r > c.g + 100 && c.r > c.b + 100; }},
      {"Pac-Man (yellow)", [](const Rgb& c) { return c.r > c.b + 100 && c.g > c.b + 100; }},
  };
  for (int y = int(0.87 * kHeight); y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      for (Figure& f : figures) {
        if (!f.colour(shot.At(x, y))) continue;
        ++f.count;
        f.x += x;
      }
    }
  }
  for (Figure& f : figures) {
    EXPECT_GE(f.count, 20) << f.name;
    if (f.count > 0) f.x /= double(f.count);
  }
  for (size_t i = 1; i < std::size(figures); ++i)
    EXPECT_LT(figures[i - 1].x, figures[i].x) << figures[i - 1].name << " runs behind " << figures[i].name;
}
