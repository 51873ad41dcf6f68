// The data pack against the folder it was made from: the check that
// production_shots pictures the production as its files stand now, not an
// older pack. It compares each entry's size and CRC-32, which the pack's
// central directory keeps in the clear (ZipDirectory.h), with the file's,
// so it needs neither the pack's password nor its time stamps: a file
// replaced by one stamped older than the pack is caught like any other.
// Reads the pack, its list of sources and the folder; owns nothing past a
// call.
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
// Data/a.seq than <folder> (size or CRC-32)", or "cannot be read: <why>";
// empty when they match. An entry that is not in the folder counts only when
// the list `sources` names it (a file since removed): the others the build
// made (the generated assets, the load list). Without the list, only the
// folder's files are looked for in the pack.
std::string PackDifference(const std::filesystem::path& pack, const std::filesystem::path& sources,
                           const std::filesystem::path& folder);
