// BPG test files: the reference encoder's files, byte patches of them, reference decodes. See BpgTestFiles.h.
#include "support/BpgTestFiles.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "support/TestData.h"
#include "support/TestPack.h"

std::string BpgTestFile(const std::string& name) { return TestDataPath("bpg/" + name); }

std::string ReadBytesAsString(const std::string& path) {
  std::string bytes = ReadTextFile(path);
  // An empty read is reported as a non-fatal failure, yet still returned, so the caller goes on
  // with no bytes. Missing and empty files look alike here.
  if (bytes.empty()) ADD_FAILURE() << "BPG test file missing or empty: " << path;
  return bytes;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  const std::string text = ReadBytesAsString(path);
  // The string carries its own length, so zero bytes inside a BPG file pass through intact.
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Patching 10 bytes at 3, erasing 2 and inserting 3 gives bytes 0-2, the 3 new bytes, then bytes
// 5-9: 11 bytes. A range past the end is reported as a failure and gives an empty vector.
std::vector<uint8_t> Patched(const std::vector<uint8_t>& file, size_t at, size_t erase, std::vector<uint8_t> insert) {
  if (at + erase > file.size()) {
    ADD_FAILURE() << "cannot patch bytes " << at << " to " << at + erase << " of a file of " << file.size();
    return {};
  }
  std::vector<uint8_t> out(file.begin(), file.begin() + at);
  out.insert(out.end(), insert.begin(), insert.end());
  out.insert(out.end(), file.begin() + at + erase, file.end());
  return out;
}

RgbaPicture LoadPng(const std::string& path) {
  RgbaPicture out;
  int channels = 0;
  // Asking for 4 channels makes stb convert any PNG to RGBA; channels receives the file's own
  // count. On failure p is null and pixels stay empty.
  unsigned char* p = stbi_load(path.c_str(), &out.width, &out.height, &channels, 4);
  if (p) out.pixels.assign(p, p + size_t(out.width) * out.height * 4);
  stbi_image_free(p);
  return out;
}

RgbaPicture LoadReference(const std::string& stem, bool animated, int frame) {
  if (!animated) return LoadPng(BpgTestFile(stem + ".png"));
  char suffix[32];
  // The frame number is written with two digits: frame 3 gives "stem_f03.png".
  std::snprintf(suffix, sizeof suffix, "_f%02d.png", frame);
  return LoadPng(BpgTestFile(stem + suffix));
}

Difference Compare(const RgbaPicture& a, const RgbaPicture& b) {
  Difference d;
  if (a.pixels.size() != b.pixels.size()) {
    // 256 is above any possible channel difference and 1 is the whole share, so pictures of
    // different sizes fail any tolerance.
    d.max = 256;
    d.over1 = 1;
    return d;
  }
  size_t over = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    const int diff = std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    d.max = std::max(d.max, diff);
    over += diff > 1 ? 1 : 0;
  }
  // The share counts channels, not pixels; two empty pictures give 0.
  d.over1 = a.pixels.empty() ? 0 : double(over) / double(a.pixels.size());
  return d;
}

bool CloseToReference(const RgbaPicture& ours, const RgbaPicture& ref) {
  const Difference d = Compare(ours, ref);
  // An empty reference never counts as close, even when ours is empty too and Compare finds no
  // difference.
  return !ref.pixels.empty() && d.max <= kMaxChannelDifference && d.over1 <= kMaxShareOver1;
}

std::vector<uint8_t> HugeDeclaredBpg() {
  // Width and height, two bytes each, become 81 80 00 (16384).
  return Patched(ReadBytes(BpgTestFile("still420.bpg")), 6, 4, {0x81, 0x80, 0x00, 0x81, 0x80, 0x00});
}

std::vector<uint8_t> OnePictureAnimationBpg() {
  // The animation and extension flags set, and an animation extension
  // (length 5, tag 5, length 3, loop 0, period 1/10) put in.
  const std::vector<uint8_t> still = ReadBytes(BpgTestFile("still420.bpg"));
  // The second patch's offset 11 refers to the once-patched file. That file has the same length,
  // since the first patch swaps one byte for one.
  return Patched(Patched(still, 5, 1, {0x09}), 11, 0, {0x05, 0x05, 0x03, 0x00, 0x01, 0x0A});
}

std::vector<uint8_t> AnimationWithPeriodBpg(const std::vector<uint8_t>& numDen) {
  // anim420.bpg's animation extension is bytes 11 to 16: length 5, tag 5,
  // length 3, loop 0, period 1/10.
  std::vector<uint8_t> ext = {uint8_t(3 + numDen.size()), 0x05, uint8_t(1 + numDen.size()), 0x00};
  ext.insert(ext.end(), numDen.begin(), numDen.end());
  // Six bytes are replaced by the new extension. With a 2-byte numDen the extension is also 6
  // bytes and the rest of the file stays in place; a longer numDen shifts it.
  return Patched(ReadBytes(BpgTestFile("anim420.bpg")), 11, 6, ext);
}
