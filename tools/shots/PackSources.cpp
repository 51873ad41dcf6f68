// The data pack against the folder it was made from. See PackSources.h.
#include "PackSources.h"

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <system_error>
#include <vector>

#include "ZipDirectory.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kEntryFolder = "Data/";
constexpr const char* kListedFolder = "demo/Data/";
constexpr size_t kChecksumWidth = 34;  // an MD5 in hex and the two spaces after it

bool ReadBytes(const fs::path& file, std::vector<unsigned char>& bytes) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The paths under demo/Data that the list names. A line md5sum wrote with a
// leading backslash (a name holding one, or a line break) names no file of
// the pack and is passed over.
std::set<std::string> ListedSources(const fs::path& sources) {
  std::set<std::string> listed;
  std::ifstream in(sources);
  const std::string folder = kListedFolder;
  for (std::string line; std::getline(in, line);)
    if (line.size() > kChecksumWidth && line[0] != '\\' && line.compare(kChecksumWidth, folder.size(), folder) == 0)
      listed.insert(line.substr(kChecksumWidth + folder.size()));
  return listed;
}

// The folder's files by their paths under it.
std::map<std::string, fs::path> FolderFiles(const fs::path& folder) {
  std::map<std::string, fs::path> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code fileError;
    if (it->is_regular_file(fileError)) files[fs::relative(it->path(), folder, fileError).generic_string()] = it->path();
  }
  return files;
}

// Whether the file holds what the entry does; an unreadable file does not.
bool SameContents(const fs::path& file, const ZipEntry& entry) {
  std::error_code error;
  if (fs::file_size(file, error) != entry.size || error) return false;
  std::vector<unsigned char> bytes;
  return ReadBytes(file, bytes) && bytes.size() == entry.size && ZipCrc32(bytes.data(), bytes.size()) == entry.crc32;
}

}  // namespace

std::string PackDifference(const fs::path& pack, const fs::path& sources, const fs::path& folder) {
  std::vector<unsigned char> archive;
  std::vector<ZipEntry> entries;
  std::string error;
  if (!ReadBytes(pack, archive)) return "cannot be read";
  if (!ReadZipDirectory(archive, entries, error)) return "cannot be read: " + error;
  std::map<std::string, ZipEntry> packed;  // by the path under Data/
  const std::string entryFolder = kEntryFolder;
  for (ZipEntry& entry : entries)
    if (entry.name.compare(0, entryFolder.size(), entryFolder) == 0)
      packed[entry.name.substr(entryFolder.size())] = std::move(entry);

  const std::map<std::string, fs::path> files = FolderFiles(folder);
  std::set<std::string> paths;
  for (const auto& [path, file] : files) paths.insert(path);
  for (const std::string& path : ListedSources(sources))
    if (packed.count(path)) paths.insert(path);
  for (const std::string& path : paths) {
    const auto file = files.find(path);
    const auto entry = packed.find(path);
    const std::string name = entryFolder + path;
    if (file == files.end()) return "holds " + name + ", which " + folder.string() + " no longer has";
    if (entry == packed.end()) return "lacks " + name + " of " + folder.string();
    if (!SameContents(file->second, entry->second))
      return "holds another " + name + " than " + folder.string() + " (size or CRC-32)";
  }
  return "";
}
