// The central directory of a ZIP archive: each entry's name, size and CRC-32
// of its contents, which the archive keeps in the clear even for entries
// encrypted under a password. Plain C++ over bytes the caller reads, with no
// unpacking, so that a pack can be checked against its sources without its
// password. Only the end record (in the archive's last 64 KiB) and the
// directory are read, however large the archive; every length read from it
// is checked against the archive's size, so a truncated or hostile archive
// is refused, never read past.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ZipEntry {
  std::string name;    // as stored: "Data/seq/_DemoFull_.seq"
  uint64_t size = 0;   // of the contents, unpacked
  uint32_t crc32 = 0;  // of the contents, unpacked
};

// Reads `count` bytes of the archive from `offset` into `into`; false when
// they cannot be read. The reader asks only for bytes within the archive's
// size.
using ZipBytes = std::function<bool(uint64_t offset, size_t count, unsigned char* into)>;

// The entries of an archive of `size` bytes, folders left out, in the
// directory's order; false, with `error` saying why, for an archive that
// holds no whole central directory (or a ZIP64 one, which an archive of this
// size never needs), or whose bytes could not be read.
bool ReadZipDirectory(uint64_t size, const ZipBytes& read, std::vector<ZipEntry>& entries, std::string& error);
// The same, of an archive in memory.
bool ReadZipDirectory(const std::vector<unsigned char>& archive, std::vector<ZipEntry>& entries, std::string& error);

// The CRC-32 a ZIP archive keeps for these bytes, continued from `crc` (the
// CRC-32 of the bytes before them; 0 for none).
uint32_t ZipCrc32(const unsigned char* bytes, size_t count, uint32_t crc = 0);
