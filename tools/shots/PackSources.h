// The data pack against the folder it was made from: the check that
// production_shots pictures the production as its files stand now, not an
// older pack. It compares each entry's size and CRC-32, which the pack's
// central directory keeps in the clear (ZipDirectory.h), with the file's,
// so it needs neither the pack's password nor its time stamps: a file
// replaced by one stamped older than the pack is caught like any other.
// Reads the pack, its list of sources and the folder (POSIX calls, so that
// a pack that is no regular file is never opened as one); owns nothing past
// a call.
#pragma once
#include <filesystem>
#include <string>

// Beside the pack, the build's list of the sources it was made from (a line
// "<md5>  demo/Data/<path>" for each file of demo/Data, and the generators'
// lines), copied there once the pack was in place.
constexpr const char* kPackSourcesFile = "./Velmora-Pinvale.sources";

// How the pack's entries under Data/ differ from the files of `folder`,
// the first one in the order of their paths: "holds Data/a.seq, which
// <folder> no longer has", "lacks Data/a.seq of <folder>", "holds another
// Data/a.seq than <folder> (size or CRC-32)", "cannot be read: <why>" (a
// pack that is not a regular file, "a folder, not a file", is never opened
// as one), or "cannot be checked: <folder> cannot be listed whole"; empty
// when they match. Only the pack's end record and central directory are
// read, however large it is. A linked file or folder of `folder` counts as
// the files it leads to, as the pack's build packs them. An entry that is
// not in the folder counts only when the list `sources` names it (a file
// since removed): the others the build made (the generated assets, the load
// list). Without the list (or with one that cannot be read), only the
// folder's files are looked for in the pack.
std::string PackDifference(const std::filesystem::path& pack, const std::filesystem::path& sources,
                           const std::filesystem::path& folder);
