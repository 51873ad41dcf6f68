/*
 * Starts tools/build_pack.sh under a MarkedRun on the source tree's demo data and generated
 * assets, staging under dir/stage and writing dir/out.sts, and reads packs by piping unzip. Entry
 * lists come back as sorted lines, so two packs compare as vectors whatever their zip order.
 * CleanPackEntries takes the build tree's own pack as the reference and checks it against its load
 * list. FolderContents gives a sorted, depth-limited listing of what a build left.
 */
#include "scripts/PackBuilds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "support/TestPack.h"

namespace fs = std::filesystem;

namespace {

// A command's standard output.
std::string CommandOutput(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return text;
  char buffer[65536];
  // Reads until fread returns 0, at the end or on a read error; pclose's status is not checked, so
  // a failed unzip gives only what it printed, with its stderr sent to /dev/null.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  pclose(pipe);
  return text;
}

std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace

std::unique_ptr<MarkedRun> StartPackBuild(const std::string& dir, const std::string& logName,
                                          const std::vector<std::string>& env) {
  const std::vector<std::string> argv = {"/bin/bash",
                                         std::string(VELMORA_SOURCE_DIR) + "/tools/build_pack.sh",
                                         std::string(VELMORA_SOURCE_DIR) + "/demo/Data",
                                         dir + "/stage",
                                         dir + "/out.sts",
                                         std::string(VELMORA_BINARY_DIR) + "/generated/Data"};
  return std::make_unique<MarkedRun>(argv, dir, env, dir + "/" + logName);
}

std::string BuildScreensCache() { return std::string(VELMORA_BINARY_DIR) + "/pack/bpg-screens-cache"; }

void CopyScreensCache(const std::string& stage) {
  const std::string copy = stage + "/bpg-screens-cache";
  // Does nothing when the build tree has no cache or the stage already holds one, so a copy a test
  // has changed is kept.
  if (!fs::exists(BuildScreensCache()) || fs::exists(copy)) return;
  fs::create_directories(stage);
  fs::copy(BuildScreensCache(), copy, fs::copy_options::recursive);
}

std::vector<std::string> PackEntries(const std::string& pack) {
  return SortedLines(CommandOutput("unzip -Z1 " + ShellQuote(pack) + " 2>/dev/null"));
}

std::vector<std::string> LoadListEntries(const std::string& pack) {
  const std::string list = CommandOutput("unzip -p -P " + ShellQuote(kPackPassword) + " " + ShellQuote(pack) +
                                         " Data/csv/demo.csv 2>/dev/null");
  // The list file is itself in the pack but does not name itself.
  std::vector<std::string> entries = {"Data/csv/demo.csv"};
  // A line "Audio/a.mp3;x" gives "Data/Audio/a.mp3"; a line without ';' is taken whole, since find
  // returns npos.
  for (const std::string& line : SortedLines(list)) entries.push_back("Data/" + line.substr(0, line.find(';')));
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::vector<std::string> CleanPackEntries() {
  const std::vector<std::string> entries = PackEntries(VELMORA_PACK_PATH);
  EXPECT_EQ(entries, LoadListEntries(VELMORA_PACK_PATH)) << "the build's own pack is not whole";
  return entries;
}

std::vector<std::string> FolderContents(const std::string& folder, int depth) {
  std::vector<std::string> contents;
  std::error_code ec;
  // An error, such as a missing folder, ends the walk with what was gathered so far.
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    contents.push_back(fs::relative(it->path(), folder).string());
    // depth() is 0 directly under `folder`, so a depth of 1 lists only the top entries and a depth
    // of 2 also lists one level below.
    if (it.depth() + 1 >= depth) it.disable_recursion_pending();
  }
  std::sort(contents.begin(), contents.end());
  return contents;
}
