// Real files written by other tools, kept in tests/data (its README gives
// their sources and licences). A missing or empty file is a test failure that
// names it, never a crash further on: a clone without the data must say what
// it lacks.
#pragma once
#include <string>

// The path of a file under tests/data, e.g. TestDataPath("bpg/still420.bpg").
std::string TestDataPath(const std::string& relative);

// The file's bytes; on a missing or empty file, adds a failure naming it and
// returns an empty string.
std::string ReadTestData(const std::string& relative);
