// The central directory of a ZIP archive, read from its bytes: each entry's
// name, size and CRC-32 of its contents, which the archive keeps in the
// clear even for entries encrypted under a password. Plain C++ over bytes,
// with no file system and no unpacking, so that a pack can be checked
// against its sources without its password; every length read from the
// archive is checked against the bytes at hand, so a truncated or hostile
// archive is refused, never read past.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ZipEntry {
  std::string name;    // as stored: "Data/seq/_DemoFull_.seq"
  uint64_t size = 0;   // of the contents, unpacked
  uint32_t crc32 = 0;  // of the contents, unpacked
};

// The archive's entries, folders left out, in the directory's order; false,
// with `error` saying why, for bytes that hold no whole central directory
// (or a ZIP64 one, which an archive of this size never needs).
bool ReadZipDirectory(const std::vector<unsigned char>& archive, std::vector<ZipEntry>& entries, std::string& error);

// The CRC-32 a ZIP archive keeps for these bytes, continued from `crc` (the
// CRC-32 of the bytes before them; 0 for none).
uint32_t ZipCrc32(const unsigned char* bytes, size_t count, uint32_t crc = 0);
