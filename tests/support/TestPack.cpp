/*
 * Makes temporary directories and encrypted ZIP packs for tests. TempDir owns a fresh directory
 * under the system temp path and removes it, with all it holds, when destroyed. BuildPack stages
 * the files inside it, hands their names to zip through the shell and deletes the staging.
 * BuildPackRefusing rebuilds until PhysFS, mounted apart, refuses the other password on every
 * entry.
 */
#include "support/TestPack.h"

#include "Loader/AssetPath.h"

#include <physfs.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

const char* const kPackPassword = "Quiet lanterns drift over amber fields.";

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "velmora-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place; on failure the path stays empty, and the destructor then
  // removes nothing.
  char* made = mkdtemp(pattern.data());
  m_path = made ? made : "";
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!m_path.empty()) fs::remove_all(m_path, ec);
}

void TempDir::WriteFile(const std::string& relative, const std::string& bytes) const {
  fs::path p = fs::path(m_path) / relative;
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void TempDir::WriteProgram(const std::string& relative, const std::string& bytes) const {
  WriteFile(relative, bytes);
  std::error_code ec;
  // Owner may read, write and run; group and others may read and run. A failure is ignored,
  // leaving the file as written.
  fs::permissions(fs::path(m_path) / relative, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                   fs::perms::others_read | fs::perms::others_exec, ec);
}

std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  // Each quote closes the word, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
  for (char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

bool BuildPack(const TempDir& dir, const PackFiles& files, const std::string& password,
               const std::string& packName) {
  const std::string stage = dir.Path() + "/.stage";
  std::string list;
  for (const auto& [name, bytes] : files) {
    fs::path p = fs::path(stage) / name;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    list += name + "\n";
  }
  const std::string listFile = dir.Path() + "/.stage-list";
  std::ofstream(listFile) << list;
  // -D adds no folder entries and -X no extra attributes; names come one per line through -@, and
  // an existing pack is added to.
  std::string cmd = "cd " + ShellQuote(stage) + " && zip -q -D -X ";
  if (!password.empty()) cmd += "-P " + ShellQuote(password) + " ";
  cmd += ShellQuote(dir.Path() + "/" + packName) + " -@ < " + ShellQuote(listFile);
  const bool ok = std::system(cmd.c_str()) == 0;
  std::error_code ec;
  fs::remove_all(stage, ec);
  fs::remove(listFile, ec);
  return ok;
}

namespace {

// Every entry of the pack at `packPath` refuses `password` at its first
// check. Mounted apart from the root, where the data pack of the test
// process would be.
bool EveryEntryRefuses(const std::string& packPath, const PackFiles& files, const std::string& password) {
  if (!PHYSFS_isInit() && !PHYSFS_init(nullptr)) return false;
  const char* const mountPoint = "/password-check";
  if (!PHYSFS_mount(packPath.c_str(), mountPoint, 1)) return false;
  bool refused = true;
  for (const auto& [name, bytes] : files) {
    const std::string entry = std::string(mountPoint) + "/" + name + "$" + password;
    PHYSFS_File* file = PHYSFS_openRead(entry.c_str());
    // Only a bad-password error counts; an entry that opens, or fails for another reason, makes
    // the result false.
    refused &= !file && PHYSFS_getLastErrorCode() == PHYSFS_ERR_BAD_PASSWORD;
    if (file) PHYSFS_close(file);
  }
  PHYSFS_unmount(packPath.c_str());
  return refused;
}

}  // namespace

bool BuildPackRefusing(const TempDir& dir, const PackFiles& files, const std::string& password,
                       const std::string& refused) {
  const std::string packPath = dir.Path() + "/Velmora-Pinvale.sts";
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::error_code ec;
    // Removed first, since BuildPack adds to a pack already there rather than starting a new one.
    fs::remove(packPath, ec);
    if (!BuildPack(dir, files, password)) return false;
    if (EveryEntryRefuses(packPath, files, refused)) return true;
  }
  return false;
}

void EnterDir(const TempDir& dir) {
  // Without the working directory the rest of the test would read and write elsewhere, so the
  // process stops.
  if (chdir(dir.Path().c_str()) != 0) std::abort();
  SetDataDirectory("Data");
}

std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
