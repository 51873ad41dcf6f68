// A project script run to its end as a user types it, for the tests of its
// usage: its status, its standard output and its standard error.
#pragma once
#include <string>

struct ScriptEnd {
  int status = -1;  // -1: it did not exit
  std::string output;  // stdout
  std::string errors;  // stderr
};

// Runs `command` (a line for sh -c, its words quoted) with stderr kept
// apart, ended after 20 s: a usage not printed at once means a build and a
// run, which would otherwise go on for minutes.
ScriptEnd RunScript(const std::string& command);
