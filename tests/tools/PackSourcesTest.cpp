// The pack against its sources, without its password: the ZIP central
// directory read from the bytes (names, sizes and CRC-32s as zip wrote them;
// a truncated, damaged or hostile archive refused, never read past), and the
// first difference between a pack's entries under Data/ and a folder, the
// pack's generated entries left out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PackSources.h"
#include "ZipDirectory.h"
#include "support/ChildProcess.h"
#include "support/TestPack.h"

namespace fs = std::filesystem;

namespace {

std::vector<unsigned char> ReadBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t Crc(const std::string& text) {
  return ZipCrc32(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// A small encrypted pack, as the build makes them, and its bytes.
const PackFiles kFiles = {{"Data/seq/a.seq", "{\"Items\": []}"},
                          {"Data/img/b.png", std::string(300, 'b')},
                          {"Data/empty.txt", ""}};

std::vector<unsigned char> SmallPack() {
  TempDir dir;
  EXPECT_TRUE(BuildPack(dir, kFiles));
  return ReadBytes(dir.Path() + "/Velmora-Pinvale.sts");
}

std::string Error(const std::vector<unsigned char>& archive) {
  std::vector<ZipEntry> entries;
  std::string error;
  return ReadZipDirectory(archive, entries, error) ? "" : error;
}

// A little-endian field of `width` bytes.
void Put(std::vector<unsigned char>& bytes, size_t at, int width, uint32_t value) {
  for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

// The check values of the CRC-32 zip uses, and one continued over two parts.
TEST(ZipDirectory, TheCrcIsZipsCrc32) {
  EXPECT_EQ(Crc(""), 0u);
  EXPECT_EQ(Crc("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
  const std::string whole = "The quick brown fox jumps over the lazy dog";
  const auto* bytes = reinterpret_cast<const unsigned char*>(whole.data());
  EXPECT_EQ(ZipCrc32(bytes + 10, whole.size() - 10, ZipCrc32(bytes, 10)), Crc(whole));
}

// Every entry of an encrypted pack, with the size and CRC-32 of what it
// holds, read without the password.
TEST(ZipDirectory, EachEntrysNameSizeAndCrcAreReadWithoutThePassword) {
  std::vector<ZipEntry> entries;
  std::string error;
  ASSERT_TRUE(ReadZipDirectory(SmallPack(), entries, error)) << error;
  ASSERT_EQ(entries.size(), kFiles.size());
  for (const ZipEntry& entry : entries) {
    SCOPED_TRACE(entry.name);
    const auto file = kFiles.find(entry.name);
    ASSERT_NE(file, kFiles.end());
    EXPECT_EQ(entry.size, file->second.size());
    EXPECT_EQ(entry.crc32, Crc(file->second));
  }
}

// A pack cut short anywhere, or with a field of its directory pointing
// past what it holds, is refused with the reason.
TEST(ZipDirectory, ATruncatedOrDamagedArchiveIsRefused) {
  const std::vector<unsigned char> pack = SmallPack();
  ASSERT_GT(pack.size(), 100u);
  const std::string noEnd = "not a ZIP archive, or cut short (no end of its central directory)";
  for (size_t size = 0; size < pack.size(); ++size)
    EXPECT_EQ(Error({pack.begin(), pack.begin() + long(size)}), noEnd) << "cut to " << size << " bytes";

  const size_t end = pack.size() - 22;  // zip writes no archive comment
  const uint32_t directory = pack[end + 16] | pack[end + 17] << 8 | pack[end + 18] << 16 | uint32_t(pack[end + 19]) << 24;
  struct Case {
    const char* what;
    size_t at;
    int width;
    uint32_t value;  // written as `width` bytes at `at`
    std::string error;
  };
  const std::string damaged = "its central directory is cut short or damaged at entry ";
  const Case cases[] = {
      {"more entries than the directory holds", end + 10, 2, 4, damaged + "4 of 4"},
      {"a directory larger than the archive", end + 12, 4, 0x7FFFFFFF, "its central directory lies outside the archive"},
      {"a directory past the end", end + 16, 4, 0xFFFFFFF0, "its central directory lies outside the archive"},
      {"ZIP64 sizes", end + 12, 4, 0xFFFFFFFF, "a ZIP64 archive"},
      {"ZIP64 entries", end + 10, 2, 0xFFFF, "a ZIP64 archive"},
      {"an archive comment longer than the rest", end + 20, 2, 0xFFFF, noEnd},
      {"a first entry's name and extra field past the directory", directory + 28, 4, 0xFFFFFFFF, damaged + "1 of 3"},
      {"a first entry's comment past the directory", directory + 32, 2, 0x0100, damaged + "1 of 3"},
      {"a first entry without its signature", directory, 4, 0x04034b50, damaged + "1 of 3"},
      {"a first entry of ZIP64 size", directory + 24, 4, 0xFFFFFFFF, "a ZIP64 archive"},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> bytes = pack;
    Put(bytes, c.at, c.width, c.value);
    EXPECT_EQ(Error(bytes), c.error) << c.what;
  }
}

// Whatever one byte of the directory or its end record becomes, the reader
// gives the three entries or refuses with a reason (under the sanitizers,
// it never reads past the bytes).
TEST(ZipDirectory, AnyByteOfTheDirectoryChangedGivesTheEntriesOrARefusal) {
  const std::vector<unsigned char> pack = SmallPack();
  const size_t end = pack.size() - 22;
  const size_t directory = pack[end + 16] | pack[end + 17] << 8 | pack[end + 18] << 16;
  for (size_t at = directory; at < pack.size(); ++at) {
    for (const unsigned char value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
      std::vector<unsigned char> bytes = pack;
      bytes[at] = value;
      std::vector<ZipEntry> entries;
      std::string error;
      if (ReadZipDirectory(bytes, entries, error))
        EXPECT_LE(entries.size(), 0xFFFFu) << "byte " << at << " = " << int(value);
      else
        EXPECT_FALSE(error.empty()) << "byte " << at << " = " << int(value);
    }
  }
}

// Bytes that cannot be read (a disk error, a file cut short while read)
// are a refusal that names where, never entries made up; and only bytes of
// the archive are asked for. The reads fail from the one given on: the
// first takes the archive's last 64 KiB (here the whole small pack), where
// its end record lies, the next the directory's first entry.
TEST(ZipDirectory, AnArchiveWhoseBytesCannotBeReadIsRefused) {
  const std::vector<unsigned char> pack = SmallPack();
  const uint64_t end = pack.size() - 22;
  const uint64_t directory = pack[end + 16] | pack[end + 17] << 8 | pack[end + 18] << 16;
  struct Case {
    int failingRead;  // counted from 1
    std::string error;
  };
  const Case cases[] = {
      {1, "its bytes from offset 0 cannot be read"},
      {2, "its bytes from offset " + std::to_string(directory) + " cannot be read"},
  };
  for (const Case& c : cases) {
    std::vector<ZipEntry> entries;
    std::string error;
    int reads = 0;
    bool pastTheArchive = false;
    const ZipBytes read = [&](uint64_t offset, size_t count, unsigned char* into) {
      pastTheArchive |= offset + count > pack.size();
      if (++reads >= c.failingRead || pastTheArchive) return false;
      std::copy(pack.begin() + long(offset), pack.begin() + long(offset + count), into);
      return true;
    };
    EXPECT_FALSE(ReadZipDirectory(pack.size(), read, entries, error)) << c.failingRead;
    EXPECT_EQ(error, c.error) << c.failingRead;
    EXPECT_FALSE(pastTheArchive) << c.failingRead;
  }
}

// The first path, in their order, at which the pack's entries under Data/
// and the folder differ. The pack holds what a build makes beside the
// folder's files: the load list and a generated picture, which the build's
// list of sources does not name, and an entry outside Data/.
TEST(PackSources, TheFirstFileInWhichThePackAndTheFolderDifferIsNamed) {
  const PackFiles folder = {{"a.seq", "one"}, {"img/b.png", "two"}};
  const PackFiles made = {{"Data/csv/demo.csv", "a.seq;3;\n"}, {"Data/img/gen.png", "made"}, {"Other/a.seq", "x"}};
  struct Case {
    const char* what;
    PackFiles packed;             // besides `made`, under Data/
    std::vector<std::string> listed;  // the list of sources; empty: no list
    std::string difference;       // "F" stands for the folder
  };
  const std::vector<std::string> sources = {"a.seq", "img/b.png"};
  const std::vector<std::string> withOld = {"a.seq", "img/b.png", "old.seq"};
  const Case cases[] = {
      {"the same files", {{"a.seq", "one"}, {"img/b.png", "two"}}, sources, ""},
      {"a file removed since", {{"a.seq", "one"}, {"img/b.png", "two"}, {"old.seq", "x"}}, withOld,
       "holds Data/old.seq, which F no longer has"},
      {"an entry the list does not name", {{"a.seq", "one"}, {"img/b.png", "two"}, {"old.seq", "x"}}, sources, ""},
      {"a file added since", {{"a.seq", "one"}}, sources, "lacks Data/img/b.png of F"},
      {"another content of the same size", {{"a.seq", "One"}, {"img/b.png", "two"}}, sources,
       "holds another Data/a.seq than F (size or CRC-32)"},
      {"another size", {{"a.seq", "one"}, {"img/b.png", "two!"}}, sources,
       "holds another Data/img/b.png than F (size or CRC-32)"},
      {"the first of several", {{"img/b.png", "TWO"}, {"old.seq", "x"}}, withOld, "lacks Data/a.seq of F"},
      {"a listed file gone from both", {{"a.seq", "one"}, {"img/b.png", "two"}}, withOld, ""},
      {"no list: an entry not in the folder passes for a generated one",
       {{"a.seq", "one"}, {"img/b.png", "two"}, {"old.seq", "x"}}, {}, ""},
      {"no list, a file added since", {{"a.seq", "one"}}, {}, "lacks Data/img/b.png of F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const auto& [path, bytes] : folder) dir.WriteFile("folder/" + path, bytes);
    PackFiles pack = made;
    for (const auto& [path, bytes] : c.packed) pack["Data/" + path] = bytes;
    ASSERT_TRUE(BuildPack(dir, pack));
    std::string list;
    for (const std::string& path : c.listed) list += "d41d8cd98f00b204e9800998ecf8427e  demo/Data/" + path + "\n";
    list += "d41d8cd98f00b204e9800998ecf8427e  tools/build_pack.sh\n";
    if (!c.listed.empty()) dir.WriteFile("sources", list);
    const fs::path root = dir.Path();
    std::string expected = c.difference;
    if (const size_t f = expected.rfind(" F"); f != std::string::npos)
      expected.replace(f, 2, " " + (root / "folder").string());
    EXPECT_EQ(PackDifference(root / "Velmora-Pinvale.sts", root / "sources", root / "folder"), expected);
  }
}

// A pack that is not one, or not there, is a difference of its own.
TEST(PackSources, APackThatCannotBeReadIsADifference) {
  TempDir dir;
  dir.WriteFile("folder/a.seq", "one");
  dir.WriteFile("not-a-pack.sts", "PK\x03\x04 and nothing after");
  const fs::path root = dir.Path();
  EXPECT_EQ(PackDifference(root / "not-a-pack.sts", root / "sources", root / "folder"),
            "cannot be read: not a ZIP archive, or cut short (no end of its central directory)");
  EXPECT_EQ(PackDifference(root / "no-pack.sts", root / "sources", root / "folder"),
            "cannot be read: No such file or directory");
}

// A pack that is not a regular file is refused without being opened as
// one: a folder's read threw out of the check and ended the tool with 134,
// and a FIFO's open waited for a writer for ever. Run in a child, so that a
// hang fails the case within its bound; the list of sources may be either
// too, and is then passed over.
TEST(PackSources, APackThatIsNotARegularFileIsRefusedUnopened) {
  TempDir dir;
  dir.WriteFile("folder/a.seq", "one");
  const fs::path root = dir.Path();
  fs::create_directories(root / "a folder.sts");
  ASSERT_EQ(mkfifo((root / "a fifo.sts").c_str(), 0600), 0);
  fs::create_directories(root / "sources in a folder");
  ASSERT_EQ(mkfifo((root / "sources in a fifo").c_str(), 0600), 0);
  ASSERT_TRUE(BuildPack(dir, {{"Data/a.seq", "one"}}));
  struct Case {
    const char* pack;
    const char* sources;
    std::string difference;
  };
  const Case cases[] = {
      {"a folder.sts", "sources", "cannot be read: a folder, not a file"},
      {"a fifo.sts", "sources", "cannot be read: a FIFO, not a file"},
      {"Velmora-Pinvale.sts", "sources in a folder", ""},
      {"Velmora-Pinvale.sts", "sources in a fifo", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pack) + ", " + c.sources);
    const std::string answer = (root / "answer").string();
    fs::remove(answer);
    const ChildEnd end = RunInChild(
        [&] { std::ofstream(answer) << PackDifference(root / c.pack, root / c.sources, root / "folder"); }, 60);
    ASSERT_TRUE(end.exited && end.status == 0) << (end.timedOut ? "it hung" : "it failed");
    EXPECT_EQ(ReadTextFile(answer), c.difference);
  }
}

// A pack is read at its end only: a gigabyte of holes before a small pack's
// bytes (the directory's offset moved past them) is taken as that pack
// without a read of the holes. The process's count of bytes read (Linux's
// /proc/self/io) tells, not a clock: the whole file was read into memory.
TEST(PackSources, OnlyTheEndOfALargePackIsRead) {
  TempDir dir;
  dir.WriteFile("folder/a.seq", "one");
  ASSERT_TRUE(BuildPack(dir, {{"Data/a.seq", "one"}}));
  std::vector<unsigned char> pack = ReadBytes(dir.Path() + "/Velmora-Pinvale.sts");
  const uint64_t holes = uint64_t(1) << 30;
  const size_t end = pack.size() - 22;
  Put(pack, end + 16, 4, uint32_t(pack[end + 16] | pack[end + 17] << 8 | pack[end + 18] << 16) + uint32_t(holes));
  const std::string large = dir.Path() + "/large.sts";
  {
    std::ofstream out(large, std::ios::binary);
    out.seekp(std::streamoff(holes));
    out.write(reinterpret_cast<const char*>(pack.data()), std::streamsize(pack.size()));
  }
  ASSERT_EQ(fs::file_size(large), holes + pack.size());
  const fs::path root = dir.Path();
  const auto bytesRead = [] {
    const std::string io = ReadTextFile("/proc/self/io");
    const size_t at = io.find("rchar: ");
    return at == std::string::npos ? uint64_t(0) : uint64_t(std::stoull(io.substr(at + 7)));
  };
  const uint64_t before = bytesRead();
  ASSERT_GT(before, 0u) << "no /proc/self/io";
  EXPECT_EQ(PackDifference(large, root / "sources", root / "folder"), "");
  EXPECT_LT(bytesRead() - before, uint64_t(1) << 20);
}
