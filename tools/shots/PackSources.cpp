// The data pack against the folder it was made from. See PackSources.h.
#include "PackSources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <system_error>
#include <vector>

#include "ZipDirectory.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kEntryFolder = "Data/";
constexpr const char* kListedFolder = "demo/Data/";
constexpr size_t kChecksumWidth = 34;  // an MD5 in hex and the two spaces after it
constexpr size_t kChunk = 1 << 16;     // bytes read at a time for a checksum

// A file opened for reading only when it is a regular file. Its kind is
// asked before the open and again of what was opened (the path may have
// changed between): a FIFO's open would wait for a writer for ever, and a
// folder opens but fails every read. Opened without blocking for the same
// reason; a regular file's reads never block on that flag. Reads are by
// offset, so a large file is read only where asked.
class RegularFile {
 public:
  explicit RegularFile(const fs::path& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
      m_error = std::strerror(errno);
      return;
    }
    if (!IsRegular(info)) return;
    m_fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (m_fd < 0) {
      m_error = std::strerror(errno);
    } else if (fstat(m_fd, &info) != 0 || !IsRegular(info)) {
      if (m_error.empty()) m_error = std::strerror(errno);
      Close();
    } else {
      m_size = uint64_t(info.st_size);
    }
  }
  ~RegularFile() { Close(); }
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  bool IsOpen() const { return m_fd >= 0; }
  // Why it is not open: "a folder, not a file", or the system's reason.
  const std::string& Error() const { return m_error; }
  uint64_t Size() const { return m_size; }
  // `count` bytes from `offset`; false when they cannot all be read (the
  // file shrank, or a read failed).
  bool Read(uint64_t offset, size_t count, unsigned char* into) const {
    while (count > 0) {
      const ssize_t n = pread(m_fd, into, count, off_t(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      into += n;
      offset += uint64_t(n);
      count -= size_t(n);
    }
    return true;
  }

 private:
  bool IsRegular(const struct stat& info) {
    if (S_ISREG(info.st_mode)) return true;
    m_error = S_ISDIR(info.st_mode)    ? "a folder, not a file"
              : S_ISFIFO(info.st_mode) ? "a FIFO, not a file"
                                       : "not a regular file";
    return false;
  }
  void Close() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
  }

  int m_fd = -1;
  uint64_t m_size = 0;
  std::string m_error;
};

// The paths under demo/Data that the list names. A line md5sum wrote with a
// leading backslash (a name holding one, or a line break) names no file of
// the pack and is passed over. A list that cannot be read names none: it
// only tells the folder's removed files from the generated entries.
std::set<std::string> ListedSources(const fs::path& sources) {
  std::set<std::string> listed;
  const RegularFile file(sources);
  std::string text(file.IsOpen() ? size_t(file.Size()) : 0, '\0');
  if (text.empty() || !file.Read(0, text.size(), reinterpret_cast<unsigned char*>(&text[0]))) return listed;
  std::istringstream in(text);
  const std::string folder = kListedFolder;
  for (std::string line; std::getline(in, line);)
    if (line.size() > kChecksumWidth && line[0] != '\\' && line.compare(kChecksumWidth, folder.size(), folder) == 0)
      listed.insert(line.substr(kChecksumWidth + folder.size()));
  return listed;
}

// The folder's files by their paths under it, a linked file or folder
// followed as the pack's build follows it (the entry is the link's path,
// its contents the file linked to). False when the folder cannot be listed
// whole (a loop of links, a folder that cannot be read).
bool FolderFiles(const fs::path& folder, std::map<std::string, fs::path>& files) {
  std::error_code error;
  fs::recursive_directory_iterator it(folder, fs::directory_options::follow_directory_symlink, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::error_code fileError;
    // By the path's own words: fs::relative would resolve a link, naming
    // what it leads to instead of the link's path, which the pack holds.
    if (it->is_regular_file(fileError)) files[it->path().lexically_relative(folder).generic_string()] = it->path();
  }
  return !error;
}

// Whether the file holds what the entry does; an unreadable file does not.
// Read a piece at a time: a source may be large.
bool SameContents(const fs::path& path, const ZipEntry& entry) {
  const RegularFile file(path);
  if (!file.IsOpen() || file.Size() != entry.size) return false;
  std::vector<unsigned char> chunk(kChunk);
  uint32_t crc = 0;
  for (uint64_t at = 0; at < entry.size; at += chunk.size()) {
    const size_t count = size_t(std::min<uint64_t>(chunk.size(), entry.size - at));
    if (!file.Read(at, count, chunk.data())) return false;
    crc = ZipCrc32(chunk.data(), count, crc);
  }
  return crc == entry.crc32;
}

// The pack's entries under Data/, by their paths under it; false, with
// `error` saying why, when the pack cannot be read.
bool PackedFiles(const fs::path& pack, std::map<std::string, ZipEntry>& packed, std::string& error) {
  const RegularFile file(pack);
  if (!file.IsOpen()) {
    error = file.Error();
    return false;
  }
  std::vector<ZipEntry> entries;
  const ZipBytes read = [&file](uint64_t offset, size_t count, unsigned char* into) {
    return file.Read(offset, count, into);
  };
  if (!ReadZipDirectory(file.Size(), read, entries, error)) return false;
  const std::string entryFolder = kEntryFolder;
  for (ZipEntry& entry : entries)
    if (entry.name.compare(0, entryFolder.size(), entryFolder) == 0)
      packed[entry.name.substr(entryFolder.size())] = std::move(entry);
  return true;
}

}  // namespace

std::string PackDifference(const fs::path& pack, const fs::path& sources, const fs::path& folder) {
  std::map<std::string, ZipEntry> packed;  // by the path under Data/
  std::string error;
  if (!PackedFiles(pack, packed, error)) return "cannot be read: " + error;
  std::map<std::string, fs::path> files;
  if (!FolderFiles(folder, files)) return "cannot be checked: " + folder.string() + " cannot be listed whole";
  std::set<std::string> paths;
  for (const auto& [path, file] : files) paths.insert(path);
  for (const std::string& path : ListedSources(sources))
    if (packed.count(path)) paths.insert(path);
  const std::string entryFolder = kEntryFolder;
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
