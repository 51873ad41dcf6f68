#include "support/StandIns.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The program the test's own PATH names, its stand-ins left out; empty
// (and the test failed) when there is none.
std::string RealProgram(const std::string& name, const std::string& standIns) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string program = dir + "/" + name;
    if (!dir.empty() && dir != standIns && access(program.c_str(), X_OK) == 0) return program;
  }
  ADD_FAILURE() << name << " is not on PATH";
  return "";
}

// Runs the real program with the call's arguments; for a launcher, whose
// arguments are the compiler's command line, that line.
std::string RunReal(const std::string& real) {
  return "exec " + (real.empty() ? "" : ShellQuote(real) + " ") + "\"$@\"\n";
}

// A shell line that appends `label` and the call's arguments to the file.
std::string AnnounceLine(const std::string& label, const std::string& file) {
  return "printf '%s\\n' " + ShellQuote(label) + "\" $*\" >> " + ShellQuote(file) + "\n";
}

}  // namespace

StandIns::StandIns() {
  fs::create_directories(m_dir.Path() + "/bin");
  fs::create_directories(m_dir.Path() + "/calls");
}

std::string StandIns::Announce(const std::string& program, const std::string& real) {
  m_dir.WriteProgram("bin/" + program,
                     "#!/bin/sh\n" + AnnounceLine(program, Announcements()) +
                         RunReal(real.empty() ? RealProgram(program, m_dir.Path() + "/bin") : real));
  return m_dir.Path() + "/bin/" + program;
}

void StandIns::Hold(const std::string& program, const std::string& when, int realFirst, const std::string& work) {
  Write(program, RealProgram(program, m_dir.Path() + "/bin"), when, realFirst, work);
}

std::string StandIns::HoldingLauncher(const std::string& when) {
  Write("launcher", "", when, 0, "");
  return m_dir.Path() + "/bin/launcher";
}

void StandIns::Write(const std::string& name, const std::string& real, const std::string& when, int realFirst,
                     const std::string& work) {
  // Calls are counted by the folders they make: mkdir makes a folder once,
  // so two calls at once never take the same number.
  const std::string calls = ShellQuote(m_dir.Path() + "/calls/" + name);
  m_dir.WriteProgram("bin/" + name,
                     "#!/bin/sh\n"
                     "case \" $* \" in *" + ShellQuote(when) + "*) ;; *) " + RunReal(real) + " ;; esac\n"
                     "n=1\n"
                     "while ! mkdir " + calls + ".$n 2>/dev/null; do n=$((n + 1)); done\n"
                     "[ \"$n\" -eq " + std::to_string(realFirst + 1) + " ] || " + RunReal(real) +
                     (work.empty() ? "" : "( " + work + " )\n") +
                     // Set before the announcement, which the test's signal may follow at once.
                     "trap 'exit 0' INT TERM HUP\n" + AnnounceLine("holds: " + name, Announcements()) +
                     "while [ ! -e " + ShellQuote(m_dir.Path() + "/released") + " ]; do sleep 0.1; done\n" +
                     RunReal(real));
}

void StandIns::Release() const { m_dir.WriteFile("released", ""); }

std::string StandIns::PathEntry() const {
  const char* path = std::getenv("PATH");
  return "PATH=" + m_dir.Path() + "/bin:" + (path ? path : "");
}

std::string StandIns::Announcements() const { return m_dir.Path() + "/announced"; }
