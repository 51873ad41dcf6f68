// tools/build_pack.sh, run with the build's own sources and assets, sent the
// signals of a Ctrl-C (to the whole process group), a kill and a hang-up at
// moments of its generators' work and of the zip: it ends with the signal's
// status, leaves no pack at the output (or the one that stood there before,
// untouched) and no process behind, and the next build makes the whole pack,
// its soundtrack at full length.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "effects/music/MusicDecoder.h"
#include "support/MarkedRun.h"
#include "support/TestPack.h"

namespace {

const char* const kSongEntry = "Data/Audio/Merrowin-Tidefall-FINAL.mp3";

// The pack built into dir/out.sts, staged in dir/stage; the screens' cache
// beside the stage starts as a copy of the build's, so that the x265
// encoding is not redone at every run.
std::unique_ptr<MarkedRun> StartPackBuild(const TempDir& dir) {
  const std::string cache = std::string(VELMORA_BINARY_DIR) + "/bpg-screens-cache";
  if (std::filesystem::exists(cache) && !std::filesystem::exists(dir.Path() + "/bpg-screens-cache")) {
    std::filesystem::copy(cache, dir.Path() + "/bpg-screens-cache", std::filesystem::copy_options::recursive);
  }
  const std::vector<std::string> argv = {"/bin/bash",
                                         std::string(VELMORA_SOURCE_DIR) + "/tools/build_pack.sh",
                                         std::string(VELMORA_SOURCE_DIR) + "/demo/Data",
                                         dir.Path() + "/stage",
                                         dir.Path() + "/out.sts",
                                         std::string(VELMORA_BINARY_DIR) + "/generated/Data"};
  return std::make_unique<MarkedRun>(argv, dir.Path(), std::vector<std::string>{}, dir.Path() + "/log");
}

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

}  // namespace

TEST(PackBuild, ASignalEndsItWithTheSignalsStatusAndNoHalfMadePackAndTheNextBuildMakesItWhole) {
  struct Case {
    const char* name;
    const char* program;  // the build is signalled while a command line holding this runs
    int signal;
    bool wholeGroup;      // as a terminal sends it; else to the script alone, as kill does
    bool packBefore;      // an older pack stands at the output
    int status;
  };
  const Case cases[] = {
      {"Ctrl-C while the song is mixed", "song.wav fade", SIGINT, true, false, 130},
      {"Ctrl-C while the song is encoded, over an older pack", "lame --quiet", SIGINT, true, true, 130},
      {"kill while the song is mixed", "song.wav fade", SIGTERM, false, false, 143},
      {"hang-up while the models are made", "make_models.py", SIGHUP, true, false, 129},
      {"Ctrl-C while the pack is zipped", "zip -q", SIGINT, true, false, 130},
      {"kill while the pack is zipped, over an older pack", "zip -q", SIGTERM, false, true, 143},
  };
  TempDir dir;
  const std::string pack = dir.Path() + "/out.sts";
  const std::string older = "the pack of an earlier build";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(pack);
    if (c.packBefore) dir.WriteFile("out.sts", older);
    const auto build = StartPackBuild(dir);
    ASSERT_TRUE(build->Started());
    EXPECT_EQ(build->SignalWhenRunning({c.program}, c.signal, c.wholeGroup, 300), c.status) << build->Log();
    if (c.packBefore) {
      EXPECT_EQ(ReadTextFile(pack), older);
    } else {
      EXPECT_FALSE(std::filesystem::exists(pack));
    }
    EXPECT_FALSE(std::filesystem::exists(pack + ".tmp"));
    EXPECT_EQ(build->EndSurvivors(), std::vector<std::string>{});
  }

  const auto build = StartPackBuild(dir);
  EXPECT_EQ(build->Wait(600), 0) << build->Log();
  EXPECT_NEAR(SongSeconds(pack), 108.0, 0.5);
  EXPECT_EQ(build->EndSurvivors(), std::vector<std::string>{});
}
