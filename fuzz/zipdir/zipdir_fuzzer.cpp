// libFuzzer target for the reader of a pack's central directory
// (production_shots' check of the pack against demo/Data): any bytes as an
// archive, read by offset as the check reads a pack file. A read asked for
// outside the archive aborts; a directory that reads must name each entry, a
// refusal must say why, and the same bytes read from memory must give the
// same answer; the CRC-32 continued over the bytes cut in two must equal the
// one taken at once, as its header promises.
// Built by tools/fuzz_zipdir.sh.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ZipDirectory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ZipBytes read = [data, size](uint64_t offset, size_t count, unsigned char* into) {
    if (offset > size || count > size - offset) abort();
    if (count > 0) std::memcpy(into, data + offset, count);
    return true;
  };
  std::vector<ZipEntry> entries;
  std::string error;
  const bool whole = ReadZipDirectory(size, read, entries, error);
  if (whole) {
    for (const ZipEntry& entry : entries)
      if (entry.name.empty()) abort();
  } else if (error.empty()) {
    abort();
  }
  std::vector<ZipEntry> inMemory;
  std::string inMemoryError;
  if (ReadZipDirectory(std::vector<unsigned char>(data, data + size), inMemory, inMemoryError) != whole ||
      inMemory.size() != entries.size() || inMemoryError != error)
    abort();
  const size_t cut = size / 3;
  if (ZipCrc32(data + cut, size - cut, ZipCrc32(data, cut)) != ZipCrc32(data, size)) abort();
  return 0;
}
