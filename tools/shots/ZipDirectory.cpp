// The central directory of a ZIP archive. See ZipDirectory.h.
#include "ZipDirectory.h"

#include <array>
#include <cstring>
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

// Where the end record starts in `tail`, the archive's last bytes: the last
// signature from which a record and its whole comment reach the archive's
// end exactly. A signature inside the comment itself does not pass for it.
bool FindEnd(const std::vector<unsigned char>& tail, size_t& end) {
  if (tail.size() < kEndSize) return false;
  for (size_t at = tail.size() - kEndSize + 1; at-- > 0;) {
    if (Read32(&tail[at]) == kEndSignature && at + kEndSize + Read16(&tail[at + 20]) == tail.size()) {
      end = at;
      return true;
    }
  }
  return false;
}

enum class EntryRead { kWhole, kDamaged, kUnreadable };

// The entry at `at` of the directory that ends at `last`; kDamaged when it
// does not lie whole inside it. `at` moves past it.
EntryRead ReadEntry(const ZipBytes& read, uint64_t last, uint64_t& at, ZipEntry& entry) {
  unsigned char fields[kEntrySize];
  if (last - at < kEntrySize) return EntryRead::kDamaged;
  if (!read(at, kEntrySize, fields)) return EntryRead::kUnreadable;
  if (Read32(fields) != kEntrySignature) return EntryRead::kDamaged;
  const size_t nameLength = Read16(fields + 28);
  const uint64_t rest = nameLength + Read16(fields + 30) + Read16(fields + 32);
  if (last - at - kEntrySize < rest) return EntryRead::kDamaged;
  entry.crc32 = Read32(fields + 16);
  entry.size = Read32(fields + 24);
  entry.name.assign(nameLength, '\0');
  if (nameLength > 0 && !read(at + kEntrySize, nameLength, reinterpret_cast<unsigned char*>(&entry.name[0])))
    return EntryRead::kUnreadable;
  at += kEntrySize + rest;
  return EntryRead::kWhole;
}

std::string Unreadable(uint64_t offset) {
  return "its bytes from offset " + std::to_string(offset) + " cannot be read";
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

bool ReadZipDirectory(uint64_t size, const ZipBytes& read, std::vector<ZipEntry>& entries, std::string& error) {
  entries.clear();
  const uint64_t tailStart = size > kEndSize + kLongestComment ? size - kEndSize - kLongestComment : 0;
  std::vector<unsigned char> tail(size_t(size - tailStart));
  if (!tail.empty() && !read(tailStart, tail.size(), tail.data())) {
    error = Unreadable(tailStart);
    return false;
  }
  size_t endInTail = 0;
  if (!FindEnd(tail, endInTail)) {
    error = "not a ZIP archive, or cut short (no end of its central directory)";
    return false;
  }
  const unsigned char* record = &tail[endInTail];
  const uint64_t end = tailStart + endInTail;
  const size_t count = Read16(record + 10);
  const uint64_t directorySize = Read32(record + 12), offset = Read32(record + 16);
  if (count == 0xFFFF || directorySize == 0xFFFFFFFF || offset == 0xFFFFFFFF) {
    error = "a ZIP64 archive";
    return false;
  }
  if (offset > end || directorySize > end - offset) {
    error = "its central directory lies outside the archive";
    return false;
  }
  uint64_t at = offset;
  for (size_t i = 0; i < count; ++i) {
    ZipEntry entry;
    const uint64_t entryStart = at;
    const EntryRead result = ReadEntry(read, offset + directorySize, at, entry);
    if (result == EntryRead::kUnreadable) {
      error = Unreadable(entryStart);
      return false;
    }
    if (result == EntryRead::kDamaged) {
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

bool ReadZipDirectory(const std::vector<unsigned char>& archive, std::vector<ZipEntry>& entries, std::string& error) {
  const ZipBytes read = [&archive](uint64_t offset, size_t count, unsigned char* into) {
    if (offset > archive.size() || count > archive.size() - offset) return false;
    if (count > 0) std::memcpy(into, archive.data() + offset, count);
    return true;
  };
  return ReadZipDirectory(archive.size(), read, entries, error);
}

uint32_t ZipCrc32(const unsigned char* bytes, size_t count, uint32_t crc) {
  static const std::array<uint32_t, 256> table = CrcTable();
  crc = ~crc;
  for (size_t i = 0; i < count; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}
