// tools/build_pack.sh, run with the build's own sources and assets, sent the
// signals of a Ctrl-C (to the whole process group), a kill and a hang-up at
// moments of its generators' work (the screen wall's encoding among them)
// and of the zip: it ends with the signal's status, leaves no pack at the
// output (or the one that stood there before, untouched), no process behind
// and no file of its own (zip's temporary file, a staging folder, a part of
// an encoded screen in the cache), and the next build makes the whole pack.
// Two builds in one folder at once both make the whole pack.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "effects/music/MusicDecoder.h"
#include "scripts/PackBuilds.h"
#include "support/TestPack.h"

namespace fs = std::filesystem;

namespace {

const char* const kSongEntry = "Data/Audio/Merrowin-Tidefall-FINAL.mp3";

// The soundtrack's length in the pack, in seconds; 0 when it cannot be read.
double SongSeconds(const std::string& pack) {
  const std::string command = "unzip -p -P '" + std::string(kPackPassword) + "' '" + pack + "' " + kSongEntry;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return 0;
  std::vector<uint8_t> bytes;
  char buffer[65536];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
  pclose(pipe);
  MusicDecoder decoder;
  if (decoder.Open(bytes.data(), bytes.size()) != 0) return 0;
  return double(decoder.LengthFrames()) / decoder.SampleRate();
}

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The files of a screens' cache that a cut-short encoding left which are not
// the whole files the build's own cache holds under the same names.
std::vector<std::string> BrokenCacheFiles(const std::string& cache) {
  std::vector<std::string> broken;
  for (const std::string& name : FolderContents(cache, 2)) {
    const fs::path file = fs::path(cache) / name;
    if (fs::is_directory(file)) continue;
    if (FileBytes(file) != FileBytes(fs::path(BuildScreensCache()) / name)) broken.push_back(name);
  }
  return broken;
}

}  // namespace

TEST(PackBuild, ASignalEndsItWithTheSignalsStatusAndNoHalfMadePackAndTheNextBuildMakesItWhole) {
  struct Case {
    const char* name;
    const char* program;  // the build is signalled while a command line holding this runs
    int signal;
    bool wholeGroup;      // as a terminal sends it; else to the script alone, as kill does
    bool packBefore;      // an older pack stands at the output
    bool encodes;         // the screens are encoded, not taken from the cache
    int status;
  };
  const Case cases[] = {
      {"Ctrl-C while the song is mixed", "song.wav fade", SIGINT, true, false, false, 130},
      {"Ctrl-C while the song is encoded, over an older pack", "lame --quiet", SIGINT, true, true, false, 130},
      {"kill while the song is mixed", "song.wav fade", SIGTERM, false, false, false, 143},
      {"hang-up while the models are made", "make_models.py", SIGHUP, true, false, false, 129},
      {"kill while the screen wall is encoded", "x265", SIGTERM, false, false, true, 143},
      {"hang-up while the screen wall is encoded, over an older pack", "x265", SIGHUP, true, true, true, 129},
      {"Ctrl-C while the pack is zipped", "zip -q", SIGINT, true, false, false, 130},
      {"kill while the pack is zipped, over an older pack", "zip -q", SIGTERM, false, true, false, 143},
      {"hang-up while the pack is zipped", "zip -q", SIGHUP, true, false, false, 129},
  };
  ASSERT_TRUE(fs::exists(BuildScreensCache()));
  TempDir dir;
  const std::string pack = dir.Path() + "/out.sts";
  const std::string cache = dir.Path() + "/stage/bpg-screens-cache";
  const std::string aside = dir.Path() + "/cache-aside";
  const std::string older = "the pack of an earlier build";
  CopyScreensCache(dir.Path() + "/stage");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(pack);
    if (c.packBefore) dir.WriteFile("out.sts", older);
    if (c.encodes) fs::rename(cache, aside);
    const auto build = StartPackBuild(dir.Path());
    ASSERT_TRUE(build->Started());
    EXPECT_EQ(build->SignalWhenRunning({c.program}, c.signal, c.wholeGroup, 300), c.status) << build->Log();
    EXPECT_EQ(build->EndSurvivors(), std::vector<std::string>{});
    if (c.packBefore) {
      EXPECT_TRUE(ReadTextFile(pack) == older) << "the older pack was replaced";
    } else {
      EXPECT_FALSE(fs::exists(pack));
    }
    if (c.encodes) {
      EXPECT_EQ(BrokenCacheFiles(cache), std::vector<std::string>{});
      fs::remove_all(cache);
      fs::rename(aside, cache);
    }
    fs::remove(pack);
    EXPECT_EQ(FolderContents(dir.Path(), 1), (std::vector<std::string>{"log", "stage"}));
    EXPECT_EQ(FolderContents(dir.Path() + "/stage", 1), std::vector<std::string>{"bpg-screens-cache"});
  }

  const auto build = StartPackBuild(dir.Path());
  EXPECT_EQ(build->Wait(600), 0) << build->Log();
  EXPECT_EQ(build->EndSurvivors(), std::vector<std::string>{});
  EXPECT_EQ(PackEntries(pack), CleanPackEntries());
  EXPECT_EQ(PackEntries(pack), LoadListEntries(pack));
  EXPECT_NEAR(SongSeconds(pack), 108.0, 0.5);
}

// Two terminals, or ./play.sh while ./test.sh builds, may build one tree's
// pack at once: each must stage its own files, and neither may move in a pack
// that lacks entries.
TEST(PackBuild, TwoBuildsInOneFolderAtOnceBothMakeTheWholePack) {
  struct Case {
    const char* name;
    const char* secondStartsWhen;  // the first build runs a command line holding this; "" for at once
  };
  const Case cases[] = {{"started together", ""},
                        {"the second once the first makes its models", "make_models.py"},
                        {"the second once the first zips", "zip -q"}};
  const std::vector<std::string> whole = CleanPackEntries();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string pack = dir.Path() + "/out.sts";
    CopyScreensCache(dir.Path() + "/stage");
    const auto first = StartPackBuild(dir.Path(), "log-first");
    ASSERT_TRUE(first->Started());
    if (*c.secondStartsWhen) {
      ASSERT_TRUE(first->WaitForProgram(c.secondStartsWhen, 300)) << first->Log();
    }
    const auto second = StartPackBuild(dir.Path(), "log-second");
    // Whichever ends first, the pack it leaves is whole.
    for (MarkedRun* build : {first.get(), second.get()}) {
      EXPECT_EQ(build->Wait(600), 0) << build->Log();
      EXPECT_EQ(PackEntries(pack), whole);
    }
    EXPECT_EQ(first->EndSurvivors(), std::vector<std::string>{});
    EXPECT_EQ(second->EndSurvivors(), std::vector<std::string>{});
    EXPECT_EQ(FolderContents(dir.Path() + "/stage", 1), (std::vector<std::string>{"Data", "bpg-screens-cache"}));
  }
}
