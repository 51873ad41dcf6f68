// What the tests of the pack's build share: the pack's build script started
// on the build's own sources and assets, the entries of a pack, and what a
// cut-short build may have left in its folders.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "support/MarkedRun.h"

// tools/build_pack.sh building dir/out.sts, staged under dir/stage, its
// output in dir/<logName>, with the extra "NAME=value" entries in env.
std::unique_ptr<MarkedRun> StartPackBuild(const std::string& dir, const std::string& logName = "log",
                                          const std::vector<std::string>& env = {});

// Copies the build tree's cache of encoded screens into the staging folder
// `stage`, unless one stands there: a pack build there then does not redo
// their x265 encoding.
void CopyScreensCache(const std::string& stage);
// The build tree's cache of encoded screens (in its pack's staging folder).
std::string BuildScreensCache();

// A pack's entry names, sorted; empty when it cannot be read.
std::vector<std::string> PackEntries(const std::string& pack);
// The entries a whole pack holds: those of the build's own pack, which make
// took as built. The test fails at once if that pack does not hold the whole
// of its own load list.
std::vector<std::string> CleanPackEntries();
// The entries the pack's load list (Data/csv/demo.csv) names, and the list.
std::vector<std::string> LoadListEntries(const std::string& pack);

// The files and folders under `folder` (relative paths, sorted), down to
// `depth` levels: what a build left there.
std::vector<std::string> FolderContents(const std::string& folder, int depth);
