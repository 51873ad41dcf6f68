// The data pack's rule (demo/Pack.cmake), built for real: a copy of the
// clone, configured in a folder of its own, builds its pack, then builds
// again after a change under demo/Data or tools/. A file removed, or one
// replaced by a file stamped older than the pack (as mv, cp -p, tar and
// rsync -t leave it), was missed: nothing was newer than the pack, and the
// next build kept it. A build with nothing changed leaves the pack as it
// is, so that a play with nothing to rebuild stays fast. The build tree's
// cache of encoded screens is copied in, so that a pack build takes seconds
// rather than the minutes of their encoding.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "PackSources.h"
#include "ZipDirectory.h"
#include "support/TestPack.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kBuilding = "Building the data pack Velmora-Pinvale.sts";

class PackTree {
 public:
  // The copy of the clone (its build folders and hidden files left out),
  // configured; Configured() says whether that went well.
  PackTree() {
    fs::create_directories(Source());
    for (const auto& entry : fs::directory_iterator(VELMORA_SOURCE_DIR)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("build", 0) == 0 || name[0] == '.') continue;
      fs::copy(entry.path(), Source() / name, fs::copy_options::recursive);
    }
    const fs::path cache = fs::path(VELMORA_BINARY_DIR) / "pack" / "bpg-screens-cache";
    fs::create_directories(Build() / "pack");
    if (fs::exists(cache)) fs::copy(cache, Build() / "pack" / "bpg-screens-cache", fs::copy_options::recursive);
    m_configured = Run("cmake -S " + ShellQuote(Source().string()) + " -B " + ShellQuote(Build().string()) +
                       " -DCMAKE_BUILD_TYPE=RelWithDebInfo");
  }
  bool Configured() const { return m_configured; }
  fs::path Source() const { return fs::path(m_dir.Path()) / "clone"; }
  fs::path Build() const { return Source() / "build"; }
  fs::path Pack() const { return Build() / "Velmora-Pinvale.sts"; }
  // Builds the pack's target, with env's "NAME=value" words (env's own)
  // before it; false when the build failed or still ran after `seconds`
  // (it is then ended). Log() holds what it said.
  bool BuildPack(int seconds = 1200, const std::string& env = "") {
    return Run("timeout " + std::to_string(seconds) + " env " + env + " cmake --build " +
               ShellQuote(Build().string()) + " --target velmora_pack");
  }
  const std::string& Log() const { return m_log; }
  // The pack's entries by name; empty when it cannot be read.
  std::map<std::string, ZipEntry> Entries() const {
    std::ifstream in(Pack(), std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<ZipEntry> entries;
    std::string error;
    std::map<std::string, ZipEntry> byName;
    if (ReadZipDirectory(bytes, entries, error))
      for (const ZipEntry& entry : entries) byName[entry.name] = entry;
    return byName;
  }

 private:
  bool Run(const std::string& command) {
    const std::string log = m_dir.Path() + "/log";
    const bool ok = std::system((command + " >" + ShellQuote(log) + " 2>&1").c_str()) == 0;
    m_log = ReadTextFile(log);
    return ok;
  }

  TempDir m_dir;
  std::string m_log;
  bool m_configured = false;
};

// Writes `text` into `file` through a new file stamped `age` before now,
// moved over it, as mv does with a file made earlier.
void ReplaceWithOlder(const fs::path& file, const std::string& text, std::chrono::hours age) {
  const fs::path made = file.string() + ".new";
  std::ofstream(made, std::ios::binary) << text;
  fs::last_write_time(made, fs::file_time_type::clock::now() - age);
  fs::rename(made, file);
}

uint32_t Crc(const std::string& text) {
  return ZipCrc32(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// The entry holds `text`: its size and CRC-32.
void ExpectEntryHolds(const std::map<std::string, ZipEntry>& entries, const std::string& name,
                      const std::string& text) {
  const auto entry = entries.find(name);
  ASSERT_NE(entry, entries.end()) << "the pack lacks " << name;
  EXPECT_EQ(entry->second.size, text.size()) << name;
  EXPECT_EQ(entry->second.crc32, Crc(text)) << name;
}

// What production_shots finds when it checks the tree's pack against the
// tree's demo/Data (PackSources.h): empty when it takes the pack.
std::string ToolsDifference(const PackTree& tree) {
  return PackDifference(tree.Pack(), tree.Build() / "Velmora-Pinvale.sources", tree.Source() / "demo" / "Data");
}

}  // namespace

// A removed file leaves nothing newer than the pack; a build with nothing
// changed after it keeps the pack it made.
TEST(PackRebuild, AFileRemovedFromDemoDataIsNotInTheNextPack) {
  PackTree tree;
  ASSERT_TRUE(tree.Configured()) << tree.Log();
  const std::string removed = "Data/shader/scanlines.fs";
  ASSERT_TRUE(tree.BuildPack()) << tree.Log();
  ASSERT_EQ(tree.Entries().count(removed), 1u) << tree.Log();

  fs::remove(tree.Source() / "demo" / removed);
  ASSERT_TRUE(tree.BuildPack()) << tree.Log();
  EXPECT_NE(tree.Log().find(kBuilding), std::string::npos) << tree.Log();
  EXPECT_EQ(tree.Entries().count(removed), 0u) << "the pack still holds " << removed;
  EXPECT_EQ(tree.Entries().count("Data/shader/tunnel.fs"), 1u) << "the pack lost the other files";

  const fs::file_time_type built = fs::last_write_time(tree.Pack());
  ASSERT_TRUE(tree.BuildPack()) << tree.Log();
  EXPECT_EQ(tree.Log().find(kBuilding), std::string::npos) << "nothing changed, yet:\n" << tree.Log();
  EXPECT_EQ(fs::last_write_time(tree.Pack()), built);
}

// A file of demo/Data, and a generator under tools/, each replaced by one
// stamped a day before the pack: the next pack holds the new contents.
TEST(PackRebuild, AnOlderStampedChangeIsInTheNextPack) {
  PackTree tree;
  ASSERT_TRUE(tree.Configured()) << tree.Log();
  ASSERT_TRUE(tree.BuildPack()) << tree.Log();
  struct Case {
    const char* file;  // under the copy of the clone
    std::string text;  // its new contents
    const char* entry;
    std::string held;  // what the entry must hold
  };
  const Case cases[] = {
      {"demo/Data/seq/showreel.seq", "{\"Items\": []}\n", "Data/seq/showreel.seq", "{\"Items\": []}\n"},
      {"tools/generate/overlay_font.sh",
       "#!/usr/bin/env bash\nset -euo pipefail\nmkdir -p \"$1/font\"\nprintf 'a font' >\"$1/font/PIXEARG_.TTF\"\n",
       "Data/font/PIXEARG_.TTF", "a font"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ReplaceWithOlder(tree.Source() / c.file, c.text, std::chrono::hours(24));
    ASSERT_LT(fs::last_write_time(tree.Source() / c.file), fs::last_write_time(tree.Pack()));
    ASSERT_TRUE(tree.BuildPack()) << tree.Log();
    EXPECT_NE(tree.Log().find(kBuilding), std::string::npos) << tree.Log();
    const std::map<std::string, ZipEntry> entries = tree.Entries();
    const auto entry = entries.find(c.entry);
    ASSERT_NE(entry, entries.end()) << tree.Log();
    EXPECT_EQ(entry->second.size, c.held.size());
    EXPECT_EQ(entry->second.crc32, Crc(c.held));
  }
}

// A linked file (and a linked folder) under demo/Data was listed among the
// pack's sources, and counted by production_shots, but never packed: the
// pack took regular files only, and the tool refused every pack. A name
// holding ";" under demo/Data or tools/ failed every build: the list of
// sources split it in two. Both are packed now (a link as its path, with the
// contents of what it leads to), and the tool takes the pack.
TEST(PackRebuild, LinkedFilesAndNamesWithSemicolonsArePackedAndTheToolTakesThePack) {
  PackTree tree;
  ASSERT_TRUE(tree.Configured()) << tree.Log();
  const fs::path data = tree.Source() / "demo" / "Data";
  const fs::path outside = tree.Source() / "outside";
  fs::create_directories(outside / "more");
  std::ofstream(outside / "linked.seq") << "{\"Items\": []}\n";
  std::ofstream(outside / "more" / "b.txt") << "in a linked folder";
  fs::create_symlink(outside / "linked.seq", data / "seq" / "linked.seq");
  fs::create_directory_symlink(outside / "more", data / "more");
  ASSERT_TRUE(tree.BuildPack()) << tree.Log();
  ExpectEntryHolds(tree.Entries(), "Data/seq/linked.seq", "{\"Items\": []}\n");
  ExpectEntryHolds(tree.Entries(), "Data/more/b.txt", "in a linked folder");
  EXPECT_EQ(ToolsDifference(tree), "");

  std::ofstream(data / "shader" / "semi;colon.fs") << "// a shader\n";
  fs::create_directories(data / "a;b;");
  std::ofstream(data / "a;b;" / ";c") << "c";
  std::ofstream(tree.Source() / "tools" / "notes;old.txt") << "notes";
  ASSERT_TRUE(tree.BuildPack()) << tree.Log();
  ExpectEntryHolds(tree.Entries(), "Data/shader/semi;colon.fs", "// a shader\n");
  ExpectEntryHolds(tree.Entries(), "Data/a;b;/;c", "c");
  EXPECT_EQ(ToolsDifference(tree), "");
}

// The build writes the pack's load list as Data/csv/demo.csv: a file of the
// user's there was overwritten, and the tool then refused every pack, as
// the pack never held it. The build stops at once, naming the file and
// why; once the file has another name, the build makes a pack the tool
// takes, the file in it.
TEST(PackRebuild, AUsersFileWhereTheLoadListGoesStopsTheBuild) {
  PackTree tree;
  ASSERT_TRUE(tree.Configured()) << tree.Log();
  const fs::path csv = tree.Source() / "demo" / "Data" / "csv";
  fs::create_directories(csv);
  std::ofstream(csv / "demo.csv") << "mine\n";
  EXPECT_FALSE(tree.BuildPack()) << tree.Log();
  EXPECT_NE(tree.Log().find((csv / "demo.csv").string() + ": the pack's load list is written there"),
            std::string::npos)
      << tree.Log();
  EXPECT_FALSE(fs::exists(tree.Pack()));

  fs::rename(csv / "demo.csv", csv / "mine.csv");
  ASSERT_TRUE(tree.BuildPack()) << tree.Log();
  ExpectEntryHolds(tree.Entries(), "Data/csv/mine.csv", "mine\n");
  EXPECT_EQ(ToolsDifference(tree), "");
}

// A FIFO under demo/Data held every build for ever (the checksum's read
// waited for a writer); a link that leads nowhere failed it in CMake's own
// words. Each stops the build at once, named. Bounded, so that a build
// held for ever fails the case.
TEST(PackRebuild, WhatIsNeitherAFileNorAFolderStopsTheBuildNamingIt) {
  PackTree tree;
  ASSERT_TRUE(tree.Configured()) << tree.Log();
  struct Case {
    const char* path;  // under demo/Data
    std::function<bool(const fs::path&)> make;
  };
  const Case cases[] = {
      {"seq/pipe", [](const fs::path& path) { return mkfifo(path.c_str(), 0600) == 0; }},
      {"seq/nowhere.seq",
       [](const fs::path& path) {
         fs::create_symlink("missing.seq", path);
         return true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const fs::path path = tree.Source() / "demo" / "Data" / c.path;
    ASSERT_TRUE(c.make(path));
    EXPECT_FALSE(tree.BuildPack(300)) << tree.Log();
    EXPECT_NE(tree.Log().find("neither a file nor a folder"), std::string::npos) << tree.Log();
    EXPECT_NE(tree.Log().find("demo/Data/" + std::string(c.path)), std::string::npos) << tree.Log();
    fs::remove(path);
  }
}

// Every file name under demo/Data and tools/ is packed (and the tool takes
// the pack) or stops the build at once, naming the file and why. A name
// that is not UTF-8 (a Latin-1 one) stopped every build under a UTF-8
// locale, whose sed took it for no text; a tab came out of zip's listing
// as "^I"; a name ending in "\" or holding one bracket alone split the
// list of sources in the wrong places. A line break no line of the load
// list can hold: it stops the build.
TEST(PackRebuild, EveryFileNameIsPackedOrStopsTheBuildNamingItInAnyLocale) {
  PackTree tree;
  ASSERT_TRUE(tree.Configured()) << tree.Log();
  const std::vector<std::string> names = {"semi;colon",  "per%25cent", "open[bracket", "close]bracket",
                                          "ends in\\",   "a\ttab",     "a space",      "-leading",
                                          "quote's\"",   "n\xff" "x.bin"};
  const fs::path data = tree.Source() / "demo" / "Data" / "names";
  const fs::path tools = tree.Source() / "tools" / "names";
  for (const std::string locale : {"-u LC_ALL LANG=C.UTF-8", "LC_ALL=C"}) {
    SCOPED_TRACE(locale);
    fs::create_directories(data);
    fs::create_directories(tools);
    for (const std::string& name : names) {
      std::ofstream(data / name) << name << locale;
      std::ofstream(tools / name) << name << locale;
    }
    ASSERT_TRUE(tree.BuildPack(1200, locale)) << tree.Log();
    const std::map<std::string, ZipEntry> entries = tree.Entries();
    for (const std::string& name : names) ExpectEntryHolds(entries, "Data/names/" + name, name + locale);
    EXPECT_EQ(ToolsDifference(tree), "");

    for (const fs::path& folder : {data, tools}) {
      const fs::path broken = folder / "line\nbreak";
      std::ofstream(broken) << "broken";
      EXPECT_FALSE(tree.BuildPack(300, locale)) << tree.Log();
      const std::string named = fs::relative(folder, tree.Source()).string() + "/line\\nbreak: a name holding a line break";
      EXPECT_NE(tree.Log().find(named), std::string::npos) << tree.Log();
      fs::remove(broken);
    }
  }
}
