// libFuzzer target for the reader of a pack's central directory
// (production_shots' check of the pack against demo/Data): any bytes as an
// archive. A directory that reads must name each entry, a refusal must say
// why; and the CRC-32 continued over the bytes cut in two must equal the
// one taken at once, as its header promises.
// Built by tools/fuzz_zipdir.sh.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ZipDirectory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<unsigned char> archive(data, data + size);
  std::vector<ZipEntry> entries;
  std::string error;
  if (ReadZipDirectory(archive, entries, error)) {
    for (const ZipEntry& entry : entries)
      if (entry.name.empty()) abort();
  } else if (error.empty()) {
    abort();
  }
  const size_t cut = size / 3;
  if (ZipCrc32(data + cut, size - cut, ZipCrc32(data, cut)) != ZipCrc32(data, size)) abort();
  return 0;
}
