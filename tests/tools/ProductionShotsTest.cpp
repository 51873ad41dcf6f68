// The pictures tool (production_shots), its work called in this process
// after the start-up the tool's main makes too (the tests' main): the
// comparison of two folders, a range of frames pictured as a whole run
// pictures them, the progress lines, and the screen wall's frame, which a
// start-up without the production's classes drew as an empty wall; its
// command line, every number it cannot take refused; the pack it pictures,
// refused when it does not hold the production's data as it stands.
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <sys/stat.h>
#include <stb/stb_image_write.h>

#include <json/json.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ProductionShots.h"
#include "ShotCommandLine.h"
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

// Runs work once in a process of its own (a child of the test's), from the
// folder `where`, as the tool is run: a fault in it, a sanitizer's finding
// included, fails the call and not the test process. Its exit status, -1
// when it did not exit within `seconds`.
int InChild(const std::string& where, const std::function<int()>& work, Stream& out, Stream& err,
            double seconds = 600.0) {
  const ChildEnd end = RunInChild(
      [&] {
        fs::current_path(where);
        const int status = work();
        std::fflush(out.File());
        std::fflush(err.File());
        std::_Exit(status);
      },
      seconds);
  return end.exited ? end.status : -1;
}

// Plays the packed production at a small size into dir, from the folder
// where the pack lies.
int Shoot(const TempDir& dir, ShotPlan plan, Stream& out, Stream& err) {
  plan.width = 160;
  plan.height = 120;
  return InChild(
      VELMORA_BINARY_DIR, [&] { return ShootProduction(dir.Path(), plan, out.File(), err.File()); }, out, err);
}

// The tool's command line after its name, run from `where`.
int RunTool(const std::vector<std::string>& args, Stream& out, Stream& err,
            const std::string& where = VELMORA_BINARY_DIR, double seconds = 600.0) {
  return InChild(where, [&] { return RunShotCommand(args, out.File(), err.File()); }, out, err, seconds);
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

//-----------------------------------------------------------------------------
// the command line
//-----------------------------------------------------------------------------

// Each number the tool cannot take, past an int among them (which atoi
// turned into another number, 4294967936 into 640), is named with its range
// before anything runs: the pictures' folder is never made.
TEST(ProductionShotsCommand, EachArgumentItCannotTakeIsNamedAndRefused) {
  const std::string usage =
      "usage: production_shots shoot <dir> [width height [every [offset]]] [--from F] [--to L]\n"
      "       production_shots compare <before> <after> [tolerance]\n";
  const std::string frames = ": not a whole number from 0 to 2147483647\n";
  const std::string sides = ": not a whole number from 1 to 16384\n";
  struct Case {
    std::vector<std::string> args;  // "D" stands for the pictures' folder
    std::string refusal;
  };
  const Case cases[] = {
      {{"shoot", "D", "--to", "2147483648"}, "--to \"2147483648\"" + frames},
      {{"shoot", "D", "--to", "99999999999999999999"}, "--to \"99999999999999999999\"" + frames},
      {{"shoot", "D", "--from", "-1"}, "--from \"-1\"" + frames},
      {{"shoot", "D", "--from", "abc"}, "--from \"abc\"" + frames},
      {{"shoot", "D", "--from", "12abc"}, "--from \"12abc\"" + frames},
      {{"shoot", "D", "--from", ""}, "--from \"\"" + frames},
      {{"shoot", "D", "--from", "+5"}, "--from \"+5\"" + frames},
      {{"shoot", "D", "--to"}, "--to: no frame after it\n"},
      {{"shoot", "D", "--to", "5", "--from", "10"}, "--to 5 is before --from 10\n"},
      {{"shoot", "D", "--form", "5"}, "unknown option --form\n"},
      {{"shoot", "D", "0", "480"}, "width \"0\"" + sides},
      {{"shoot", "D", "4294967936", "480"}, "width \"4294967936\"" + sides},
      {{"shoot", "D", "640", "16385"}, "height \"16385\"" + sides},
      {{"shoot", "D", "640", "480", "0"}, "every \"0\": not a whole number from 1 to 2147483647\n"},
      {{"shoot", "D", "640", "480", "-20"}, "every \"-20\": not a whole number from 1 to 2147483647\n"},
      {{"shoot", "D", "640", "480", "20", "-7"}, "offset \"-7\"" + frames},
      {{"shoot", "D", "640", "480", "20", " 7"}, "offset \" 7\"" + frames},
      {{"shoot", "D", "640", "480", "20", "2147483648"}, "offset \"2147483648\"" + frames},
      {{"compare", "D", "D", "256"}, "tolerance \"256\": not a whole number from 0 to 255\n"},
      {{"compare", "D", "D", "-1"}, "tolerance \"-1\": not a whole number from 0 to 255\n"},
      {{"compare", "D", "D", "1x"}, "tolerance \"1x\": not a whole number from 0 to 255\n"},
      {{"shoot"}, usage},
      {{"shoot", "D", "640"}, usage},
      {{"shoot", "D", "640", "480", "20", "7", "1"}, usage},
      {{"compare", "D"}, usage},
      {{"draw", "D"}, usage},
      {{}, usage},
  };
  for (const Case& c : cases) {
    TempDir where;
    const std::string folder = where.Path() + "/pictures";
    std::vector<std::string> args = c.args;
    std::replace(args.begin(), args.end(), std::string("D"), folder);
    Stream out, err;
    EXPECT_EQ(RunTool(args, out, err), 2) << c.refusal;
    EXPECT_EQ(err.Text(), c.refusal);
    EXPECT_EQ(out.Text(), "") << c.refusal;
    EXPECT_FALSE(fs::exists(folder)) << "the tool ran on after " << c.refusal;
  }
}

// -h or --help anywhere on the line: the usage on stdout with status 0 (it
// was 2, as for a wrong command), and nothing run: no folder made.
TEST(ProductionShotsCommand, HelpPrintsTheUsageWithStatus0) {
  const std::vector<std::string> cases[] = {
      {"-h"}, {"--help"}, {"shoot", "--help"}, {"shoot", "D", "640", "480", "-h"}, {"compare", "D", "D", "--help"}};
  for (const std::vector<std::string>& c : cases) {
    TempDir where;
    const std::string folder = where.Path() + "/pictures";
    std::vector<std::string> args = c;
    std::replace(args.begin(), args.end(), std::string("D"), folder);
    Stream out, err;
    EXPECT_EQ(RunTool(args, out, err), 0) << args.back();
    EXPECT_EQ(out.Text(),
              "usage: production_shots shoot <dir> [width height [every [offset]]] [--from F] [--to L]\n"
              "       production_shots compare <before> <after> [tolerance]\n");
    EXPECT_EQ(err.Text(), "");
    EXPECT_FALSE(fs::exists(folder));
  }
}

// A first or last frame past the production's end is refused once the
// production is loaded, before a frame is played: one past the largest int
// overflowed, and a first frame past the end pictured nothing with status 0.
// Not a Production test: the sanitized run, which leaves those out, keeps
// this one, and the overflow is what its sanitizer reports.
TEST(ProductionShotsCommand, AFramePastTheProductionsEndIsRefused) {
  TempDir where;
  const std::string folder = where.Path() + "/pictures";
  const std::string prefix = "--to 2147483647: past the production's last frame, ";
  Stream out, err;
  ASSERT_EQ(RunTool({"shoot", folder, "--to", "2147483647"}, out, err), 2) << err.Text();
  const std::string refusal = err.Text();
  ASSERT_EQ(refusal.substr(0, prefix.size()), prefix);
  const int last = std::atoi(refusal.c_str() + prefix.size());
  ASSERT_GT(last, 0) << refusal;
  EXPECT_EQ(refusal, prefix + std::to_string(last) + "\n");
  EXPECT_EQ(out.Text(), "") << "no frame played";

  // One past the last frame, the first refused: the last itself is taken.
  const std::string past = std::to_string(last + 1);
  for (const std::string option : {"--from", "--to"}) {
    Stream pastOut, pastErr;
    EXPECT_EQ(RunTool({"shoot", folder, option, past}, pastOut, pastErr), 2) << option;
    EXPECT_EQ(pastErr.Text(), option + " " + past + ": past the production's last frame, " + std::to_string(last) + "\n");
    EXPECT_EQ(pastOut.Text(), "") << option;
  }
}

//-----------------------------------------------------------------------------
// the pack it pictures
//-----------------------------------------------------------------------------

namespace {

// The files of demo/Data as a pack holds them ("Data/<path>").
PackFiles SourceFiles() {
  const fs::path data = fs::path(VELMORA_SOURCE_DIR) / "demo" / "Data";
  PackFiles files;
  for (const auto& entry : fs::recursive_directory_iterator(data))
    if (entry.is_regular_file())
      files["Data/" + fs::relative(entry.path(), data).generic_string()] = ReadTextFile(entry.path().string());
  return files;
}

const std::string kData = std::string(VELMORA_SOURCE_DIR) + "/demo/Data";

// Runs the tool on `files` packed in a folder of its own, beside the
// build's list of the pack's sources with `listed` added (the line of a
// file removed since): a pack the build made before an edit that no build
// has followed. It refuses the pack with status 2, naming it and how it
// differs from demo/Data, before anything is pictured.
void ExpectTheToolRefuses(const PackFiles& files, const std::string& listed, const std::string& difference) {
  TempDir where;
  ASSERT_TRUE(BuildPack(where, files));
  const std::string sources = where.Path() + "/Velmora-Pinvale.sources";
  fs::copy_file(std::string(VELMORA_BINARY_DIR) + "/Velmora-Pinvale.sources", sources);
  std::ofstream(sources, std::ios::app) << listed;
  const std::string folder = where.Path() + "/pictures";
  Stream out, err;
  EXPECT_EQ(RunTool({"shoot", folder, "--to", "0"}, out, err, where.Path()), 2);
  EXPECT_EQ(err.Text(), "./Velmora-Pinvale.sts " + difference +
                            ": build it first (bash tools/build.sh --target production_shots, in the clone)\n");
  EXPECT_EQ(out.Text(), "");
  EXPECT_FALSE(fs::exists(folder)) << "the tool ran on";
}

}  // namespace

// A file removed from demo/Data leaves nothing newer than the pack: the
// pack that still held it was pictured with status 0. The tool names the
// entry the folder no longer has, and stops before it opens a window.
TEST(ProductionShotsPack, APackHoldingAFileRemovedFromDemoDataIsRefusedAndNamed) {
  PackFiles files = SourceFiles();
  files["Data/seq/mine.txt"] = "";
  ExpectTheToolRefuses(files, "d41d8cd98f00b204e9800998ecf8427e  demo/Data/seq/mine.txt\n",
                       "holds Data/seq/mine.txt, which " + kData + " no longer has");
}

// A file replaced by one stamped older than the pack (mv, cp -p, tar,
// rsync -t keep the stamp) passed a check of the stamps. The pack here is
// newer than every file of demo/Data and holds the main sequence as it was
// before such a change, one letter other at the same size: its CRC-32 names
// it.
TEST(ProductionShotsPack, APackMissingAnOlderStampedChangeIsRefusedAndNamed) {
  PackFiles files = SourceFiles();
  std::string& sequence = files["Data/seq/_DemoFull_.seq"];
  ASSERT_FALSE(sequence.empty());
  sequence[sequence.find('"') + 1] ^= 0x20;
  ExpectTheToolRefuses(files, "", "holds another Data/seq/_DemoFull_.seq than " + kData + " (size or CRC-32)");
}

// A pack that is not a regular file is refused in one line, with status 2,
// before anything is pictured: a folder ended the tool with 134 (an
// uncaught exception), and a FIFO held it for ever. The line says to
// remove it: a build would leave it, taking it for a pack. Each run is
// bounded, so that a hang fails its case.
TEST(ProductionShotsPack, APackThatIsNotARegularFileIsRefusedInOneLine) {
  struct Case {
    const char* kind;
    std::function<bool(const std::string&)> make;
  };
  const Case cases[] = {
      {"a folder", [](const std::string& pack) { return fs::create_directory(pack); }},
      {"a FIFO", [](const std::string& pack) { return mkfifo(pack.c_str(), 0600) == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TempDir where;
    ASSERT_TRUE(c.make(where.Path() + "/Velmora-Pinvale.sts"));
    const std::string folder = where.Path() + "/pictures";
    Stream out, err;
    EXPECT_EQ(RunTool({"shoot", folder, "--to", "0"}, out, err, where.Path(), 60), 2);
    EXPECT_EQ(err.Text(), "./Velmora-Pinvale.sts cannot be read: " + std::string(c.kind) +
                              ", not a file: remove it, then build the pack\n");
    EXPECT_EQ(out.Text(), "");
    EXPECT_FALSE(fs::exists(folder)) << "the tool ran on";
  }
}

// Building production_shots builds the pack first, so the docs' command
// `bash tools/build.sh --target production_shots` after an edit under
// demo/Data pictures the edit: the pack's own rule remakes it when a file
// there changed, and the tool's target now depends on it. Read from the
// build graph CMake describes for a tree configured from this source (its
// file API, seconds), rather than by building one, minutes.
TEST(ProductionShotsBuild, BuildingTheToolBuildsThePackFirst) {
  TempDir tree;
  const fs::path query = fs::path(tree.Path()) / ".cmake/api/v1/query/codemodel-v2";
  fs::create_directories(query.parent_path());
  std::ofstream(query).flush();
  const std::string log = tree.Path() + "/configure.log";
  const std::string configure = "cmake -S " + ShellQuote(VELMORA_SOURCE_DIR) + " -B " + ShellQuote(tree.Path()) +
                                " >" + ShellQuote(log) + " 2>&1";
  ASSERT_EQ(std::system(configure.c_str()), 0) << ReadTextFile(log);

  const fs::path reply = fs::path(tree.Path()) / ".cmake/api/v1/reply";
  auto readJson = [](const fs::path& file) {
    Json::Value value;
    std::ifstream in(file);
    in >> value;
    return value;
  };
  fs::path codemodel;
  for (const auto& entry : fs::directory_iterator(reply))
    if (entry.path().filename().string().rfind("codemodel-v2-", 0) == 0) codemodel = entry.path();
  ASSERT_FALSE(codemodel.empty()) << "no codemodel in " << reply;
  const Json::Value targets = readJson(codemodel)["configurations"][0]["targets"];
  std::map<std::string, std::string> names;  // target id -> name
  Json::Value tool;
  for (const Json::Value& target : targets) {
    names[target["id"].asString()] = target["name"].asString();
    if (target["name"].asString() == "production_shots") tool = readJson(reply / target["jsonFile"].asString());
  }
  ASSERT_FALSE(tool.isNull()) << "no production_shots target";
  std::vector<std::string> dependencies;
  for (const Json::Value& dependency : tool["dependencies"]) dependencies.push_back(names[dependency["id"].asString()]);
  std::sort(dependencies.begin(), dependencies.end());
  EXPECT_TRUE(std::binary_search(dependencies.begin(), dependencies.end(), "velmora_shots"))
      << "the graph read is not the tool's";
  EXPECT_TRUE(std::binary_search(dependencies.begin(), dependencies.end(), "velmora_pack"))
      << "building production_shots leaves the pack as it is";
}
