// tools/build_pack.sh, run with the build's own sources and assets, sent the
// signals of a Ctrl-C (to the whole process group), a kill and a hang-up at
// moments of its generators' work (the screen wall's encoding among them)
// and of the zip, each held by a stand-in of the program: it ends within
// seconds with the signal's status, leaves no pack at the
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
#include "support/StandIns.h"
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

// What a held encoder or zip has written when the signal comes: a part of
// its output.
const char* const kPartOfTheStream =
    "while [ $# -gt 1 ]; do [ \"$1\" != --output ] || head -c 4096 /dev/urandom > \"$2\"; shift; done";
const char* const kPartOfThePack = "head -c 65536 /dev/urandom > pack.sts";

}  // namespace

TEST(PackBuild, ASignalEndsItWithTheSignalsStatusAndNoHalfMadePackAndTheNextBuildMakesItWhole) {
  struct Case {
    const char* name;
    const char* program;  // the build is signalled while a stand-in holds this program's call...
    const char* when;     // ...whose arguments hold this
    int realFirst;        // after so many such calls ran the real program
    const char* work;     // what the held call writes first
    int signal;
    bool wholeGroup;      // as a terminal sends it; else to the script alone, as kill does
    bool packBefore;      // an older pack stands at the output
    bool encodes;         // the screens are encoded, not taken from the cache
    int status;
  };
  // The screen wall's encoding is held in its second screen, the first one
  // encoded and kept in the cache.
  const Case cases[] = {
      {"Ctrl-C while the song is mixed", "sox", "song.wav fade", 0, "", SIGINT, true, false, false, 130},
      {"Ctrl-C while the song is encoded, over an older pack", "lame", "--quiet", 0, "", SIGINT, true, true, false,
       130},
      {"kill while the song is mixed", "sox", "song.wav fade", 0, "", SIGTERM, false, false, false, 143},
      {"hang-up while the models are made", "python3", "make_models.py", 0, "", SIGHUP, true, false, false, 129},
      {"kill while the screen wall is encoded", "x265", "--output", 1, kPartOfTheStream, SIGTERM, false, false, true,
       143},
      {"hang-up while the screen wall is encoded, over an older pack", "x265", "--output", 1, kPartOfTheStream,
       SIGHUP, true, true, true, 129},
      {"Ctrl-C while the pack is zipped", "zip", "-q", 0, kPartOfThePack, SIGINT, true, false, false, 130},
      {"kill while the pack is zipped, over an older pack", "zip", "-q", 0, kPartOfThePack, SIGTERM, false, true,
       false, 143},
      {"hang-up while the pack is zipped", "zip", "-q", 0, kPartOfThePack, SIGHUP, true, false, false, 129},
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
    StandIns standIns;
    standIns.Hold(c.program, c.when, c.realFirst, c.work);
    const auto build = StartPackBuild(dir.Path(), "log", {standIns.PathEntry()});
    ASSERT_TRUE(build->Started());
    const MarkedRun::Ending end = build->SignalWhenWritten(
        standIns.Announcements(), {"holds: " + std::string(c.program)}, c.signal, c.wholeGroup, 300);
    EXPECT_EQ(end.status, c.status) << build->Log();
    EXPECT_LT(end.seconds, kSecondsToEnd);
    EXPECT_EQ(build->EndSurvivors(), std::vector<std::string>{});
    if (c.packBefore) {
      EXPECT_TRUE(ReadTextFile(pack) == older) << "the older pack was replaced";
    } else {
      EXPECT_FALSE(fs::exists(pack));
    }
    if (c.encodes) {
      // The first screen stays in the cache as it was kept, whole; nothing else is there.
      EXPECT_EQ(BrokenCacheFiles(cache), std::vector<std::string>{});
      EXPECT_EQ(FolderContents(cache, 2).size(), 2u) << "a folder of the cache's key, the first screen in it";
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
    const char* program;  // the second starts while a stand-in holds the first's call of this, nullptr for at once...
    const char* when;     // ...whose arguments hold this, and lets it run the real program then
  };
  const Case cases[] = {{"started together", nullptr, ""},
                        {"the second once the first makes its models", "python3", "make_models.py"},
                        {"the second once the first zips", "zip", "-q"}};
  const std::vector<std::string> whole = CleanPackEntries();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string pack = dir.Path() + "/out.sts";
    CopyScreensCache(dir.Path() + "/stage");
    StandIns standIns;
    if (c.program) standIns.Hold(c.program, c.when);
    const auto first = StartPackBuild(dir.Path(), "log-first", {standIns.PathEntry()});
    ASSERT_TRUE(first->Started());
    if (c.program) {
      ASSERT_TRUE(first->WaitForWritten(standIns.Announcements(), {"holds: " + std::string(c.program)}, 300))
          << first->Log();
    }
    const auto second = StartPackBuild(dir.Path(), "log-second");
    standIns.Release();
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
