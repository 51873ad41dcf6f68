// Runs a script the way a terminal runs a job: as a process group of its
// own, with INT and QUIT at their defaults, so that a test sends the signals
// a terminal sends (to the whole group on Ctrl-C or a hang-up, to the script
// alone on kill) at a moment it picks by watching which programs run or what
// the script has written. Every process the script starts carries a mark in
// its environment, found even in another process group or session or after
// its parent has gone, so a test can tell whether anything outlived the
// script. The functions below it find and end the processes of any mark.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

class MarkedRun {
 public:
  // Starts argv[0] with the given arguments in workDir, with the extra
  // "NAME=value" entries in env and its output in the file logPath.
  MarkedRun(const std::vector<std::string>& argv, const std::string& workDir, const std::vector<std::string>& env,
            const std::string& logPath);
  ~MarkedRun();
  MarkedRun(const MarkedRun&) = delete;
  MarkedRun& operator=(const MarkedRun&) = delete;

  bool Started() const { return m_pid > 0; }
  // Waits until a marked process's command line holds `text`; false when
  // none did within `seconds` or the script ended first.
  bool WaitForProgram(const std::string& text, double seconds);
  // Waits until the script's output holds `text`; false when it did not
  // within `seconds` or the script ended first.
  bool WaitForLog(const std::string& text, double seconds);
  void Signal(int signal, bool wholeGroup) const;
  // The script's exit status, 128 + the signal when a signal ended it, or
  // -1 when it still ran after `seconds` (it is then killed).
  int Wait(double seconds);
  // Waits until each of the programs has run (as WaitForProgram), sends the
  // signal, then waits for the script's status (as Wait); kNeverRan when a
  // program did not run within `seconds` (the script is then ended).
  static constexpr int kNeverRan = -2;
  int SignalWhenRunning(const std::vector<std::string>& programs, int signal, bool wholeGroup, double seconds);
  // What the script wrote to its output.
  std::string Log() const;
  // The marked processes still running (zombies left out): each is listed
  // by its command line, then killed.
  std::vector<std::string> EndSurvivors() const;

 private:
  bool Running() const;

  std::string m_mark;
  std::string m_logPath;
  pid_t m_pid = -1;
  bool m_ended = false;
};

// A mark no other run carries: "NAME=value", NAME made of `kind`, the test
// process's id and a count.
std::string NewMark(const std::string& kind);
// The processes whose environment holds the entry `mark`, zombies left out.
std::vector<pid_t> ProcessesMarked(const std::string& mark);
// A process's command line, its words each followed by a space.
std::string CommandLine(pid_t pid);
// TERM to every process that carries `mark`, so that each ends its own way,
// KILL to what still stands after `seconds`; returns once none is left
// (or, should one outlive even KILL, 10 s later).
void EndMarked(const std::string& mark, double seconds);
