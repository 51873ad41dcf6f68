// The central directory of a ZIP archive. See ZipDirectory.h.
#include "ZipDirectory.h"

#include <array>
#include <utility>

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kEntrySignature = 0x02014b50;
constexpr size_t kEndSize = 22;    // the end record, without its comment
constexpr size_t kEntrySize = 46;  // a directory entry, without its name, extra field and comment
constexpr size_t kLongestComment = 0xFFFF;

// Little-endian fields; the caller has checked that they lie in the bytes.
uint32_t Read16(const unsigned char* at) { return uint32_t(at[0]) | uint32_t(at[1]) << 8; }
uint32_t Read32(const unsigned char* at) { return Read16(at) | Read16(at + 2) << 16; }

// Where the end record starts: the last signature from which a record and
// its whole comment reach the archive's end exactly. A signature inside the
// comment itself does not pass for it.
bool FindEnd(const std::vector<unsigned char>& archive, size_t& end) {
  if (archive.size() < kEndSize) return false;
  const size_t lowest = archive.size() > kEndSize + kLongestComment ? archive.size() - kEndSize - kLongestComment : 0;
  for (size_t at = archive.size() - kEndSize + 1; at-- > lowest;) {
    if (Read32(&archive[at]) == kEndSignature && at + kEndSize + Read16(&archive[at + 20]) == archive.size()) {
      end = at;
      return true;
    }
  }
  return false;
}

// The entry at `at` of the directory that ends at `last`; false when it
// does not lie whole inside it. `at` moves past it.
bool ReadEntry(const std::vector<unsigned char>& archive, size_t last, size_t& at, ZipEntry& entry) {
  if (last - at < kEntrySize || Read32(&archive[at]) != kEntrySignature) return false;
  const unsigned char* fields = &archive[at];
  const size_t nameLength = Read16(fields + 28);
  const size_t rest = nameLength + Read16(fields + 30) + Read16(fields + 32);
  if (last - at - kEntrySize < rest) return false;
  entry.crc32 = Read32(fields + 16);
  entry.size = Read32(fields + 24);
  entry.name.assign(reinterpret_cast<const char*>(fields + kEntrySize), nameLength);
  at += kEntrySize + rest;
  return true;
}

std::array<uint32_t, 256> CrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

}  // namespace

bool ReadZipDirectory(const std::vector<unsigned char>& archive, std::vector<ZipEntry>& entries, std::string& error) {
  entries.clear();
  size_t end = 0;
  if (!FindEnd(archive, end)) {
    error = "not a ZIP archive, or cut short (no end of its central directory)";
    return false;
  }
  const size_t count = Read16(&archive[end + 10]);
  const uint64_t size = Read32(&archive[end + 12]), offset = Read32(&archive[end + 16]);
  if (count == 0xFFFF || size == 0xFFFFFFFF || offset == 0xFFFFFFFF) {
    error = "a ZIP64 archive";
    return false;
  }
  if (offset > end || size > end - offset) {
    error = "its central directory lies outside the archive";
    return false;
  }
  size_t at = size_t(offset);
  for (size_t i = 0; i < count; ++i) {
    ZipEntry entry;
    if (!ReadEntry(archive, size_t(offset + size), at, entry)) {
      error = "its central directory is cut short or damaged at entry " + std::to_string(i + 1) + " of " +
              std::to_string(count);
      return false;
    }
    if (entry.size == 0xFFFFFFFF) {
      error = "a ZIP64 archive";
      return false;
    }
    if (!entry.name.empty() && entry.name.back() != '/') entries.push_back(std::move(entry));
  }
  return true;
}

uint32_t ZipCrc32(const unsigned char* bytes, size_t count, uint32_t crc) {
  static const std::array<uint32_t, 256> table = CrcTable();
  crc = ~crc;
  for (size_t i = 0; i < count; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}
