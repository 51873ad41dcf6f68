// The data pack reader over PhysFS.
//
// The pack is mounted read-only at the root of the search path. Its entries
// are all encrypted: an entry opens only as "name$password", while the
// existence test takes the plain name. Reads are whole-file and the caller
// owns the buffer. A failed mount and a failed read keep their reason for
// the readers that cannot go on without their file.
#include "Loader/DataPack.h"

#include <physfs.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>

#include "Loader/AssetPath.h"
#include "Loader/rvLoader.h"

namespace {

constexpr const char* kPackPassword = "Quiet lanterns drift over amber fields.";

// Reads an open file whole. The length an archive announces is not trusted:
// one that is unknown (negative), leaves no room for the terminating 0 in an
// int-sized buffer or asks for more memory than there is, or a read that
// comes back short (a damaged pack), is a miss rather than a buffer holding
// garbage or an exception.
FileBuffer ReadOpenFile(PHYSFS_File* file, int& size) {
  const PHYSFS_sint64 length = PHYSFS_fileLength(file);
  if (length < 0 || length >= PHYSFS_sint64(INT_MAX)) return nullptr;
  FileBuffer buffer(new (std::nothrow) char[size_t(length) + 1]);
  if (!buffer) return nullptr;
  if (PHYSFS_readBytes(file, buffer.get(), PHYSFS_uint64(length)) != length) return nullptr;
  buffer[size_t(length)] = 0;
  size = int(length);
  return buffer;
}

bool IsPlainFile(const std::string& name) {
  PHYSFS_Stat stat;
  return PHYSFS_stat(name.c_str(), &stat) && stat.filetype == PHYSFS_FILETYPE_REGULAR;
}

// Why an entry the pack holds under its plain `name` did not open under
// the name that was asked for. An archive with no encrypted entry at all
// does not know the "name$password" form: the file is there, just not
// under the pack's password.
ReadFailure OpenFailure(PHYSFS_ErrorCode code, const std::string& name, bool withPassword) {
  if (code == PHYSFS_ERR_BAD_PASSWORD) return ReadFailure::WrongPassword;
  if (code != PHYSFS_ERR_NOT_FOUND && code != PHYSFS_ERR_NOT_A_FILE) return ReadFailure::Unreadable;
  return withPassword && IsPlainFile(name) ? ReadFailure::NoPassword : ReadFailure::Missing;
}

// Opens an entry the pack holds (the password appended, when there is one)
// and reads it whole, telling why nothing came back.
FileBuffer ReadEntry(const std::string& name, const std::string& password, int& size, ReadFailure& failure) {
  const std::string asked = password.empty() ? name : name + "$" + password;
  PHYSFS_File* file = PHYSFS_openRead(asked.c_str());
  if (!file) {
    failure = OpenFailure(PHYSFS_getLastErrorCode(), name, !password.empty());
    return nullptr;
  }
  FileBuffer buffer = ReadOpenFile(file, size);
  PHYSFS_close(file);
  failure = buffer ? ReadFailure::None : ReadFailure::Unreadable;
  return buffer;
}

// A ZIP archive opens with a local file header, or, when it holds nothing,
// with its end record.
bool StartsLikeZip(const char* path) {
  char head[4] = {};
  std::ifstream in(path, std::ios::binary);
  in.read(head, sizeof head);
  return in && (std::memcmp(head, "PK\x03\x04", 4) == 0 || std::memcmp(head, "PK\x05\x06", 4) == 0);
}

// What a failed mount says about the pack file. The archive library answers
// "unsupported" alike for a file that is no ZIP at all and for one cut off
// before its central directory; the first bytes tell the two apart.
std::string DescribeMountFailure(const char* path, PHYSFS_ErrorCode code) {
  if (code == PHYSFS_ERR_NOT_FOUND) return "not found";
  if (!StartsLikeZip(path)) return "not a ZIP archive";
  return "truncated or damaged ZIP archive";
}

}  // namespace

const char* DescribeReadFailure(ReadFailure failure) {
  switch (failure) {
    case ReadFailure::None: return "read";
    case ReadFailure::Missing: return "not found in the data pack";
    case ReadFailure::WrongPassword: return "cannot be read with the pack's password";
    case ReadFailure::NoPassword: return "in the data pack but not under the pack's password";
    case ReadFailure::Unreadable: return "cannot be read from the data pack (damaged or too large)";
  }
  return "";
}

DataPack& DataPack::Get() {
  static DataPack s_pack;
  return s_pack;
}

DataPack::DataPack() {
  if (!PHYSFS_isInit()) PHYSFS_init(nullptr);
  std::error_code ec;
  const std::filesystem::file_type type = std::filesystem::status(kPackFile, ec).type();
  // The archive library would mount a directory of that name as loose
  // files, which are not the pack: none of its encrypted names would open.
  // Opening a FIFO waits for a writer that never comes.
  if (type == std::filesystem::file_type::directory)
    m_mountError = "not a ZIP archive (a directory)";
  else if (type != std::filesystem::file_type::regular && type != std::filesystem::file_type::not_found &&
           type != std::filesystem::file_type::none)
    m_mountError = "not a ZIP archive (not a regular file)";
  else if (PHYSFS_mount(kPackFile, nullptr, 1))
    m_password = kPackPassword;
  else
    m_mountError = DescribeMountFailure(kPackFile, PHYSFS_getLastErrorCode());
}

FileBuffer DataPack::ReadFile(const std::string& path, int& size) {
  ReadFailure failure = ReadFailure::None;
  return ReadFile(path, size, failure);
}

FileBuffer DataPack::ReadFile(const std::string& path, int& size, ReadFailure& failure) {
  size = 0;
  failure = ReadFailure::Missing;
  if (path.empty()) return nullptr;
  const std::string name = PackEntryName(path);

  FileBuffer buffer;
  if (PHYSFS_isInit() && !name.empty() && PHYSFS_exists(name.c_str()))
    buffer = ReadEntry(name, m_password, size, failure);
  rvLoader::Update(size);
  return buffer;
}

const uint8_t* DataPack::LoadFileToVector(const std::string& path, std::vector<uint8_t>& bytes) {
  bytes.clear();
  int size = 0;
  FileBuffer buffer = ReadFile(path, size);
  if (!buffer) return nullptr;
  // An empty file is a hit with no bytes: the vector's data may be null.
  bytes.assign(buffer.get(), buffer.get() + size);
  return bytes.data();
}
