// Runs a script the way a terminal runs a job: as a process group of its
// own, with INT and QUIT at their defaults, so that a test sends the signals
// a terminal sends (to the whole group on Ctrl-C or a hang-up, to the script
// alone on kill) at a moment it picks by what the script or a stand-in of a
// program it runs (support/StandIns) has written, and learns how long the
// script took to end after it. Every process the script starts carries a mark in
// its environment, found even in another process group or session or after
// its parent has gone, so a test can tell whether anything outlived the
// script. The functions below it find and end the processes of any mark.
#pragma once
#include <sys/types.h>

#include <chrono>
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
  // Waits until the file (the script's output, or the announcements of
  // stand-ins) holds each of the texts; false when it did not within
  // `seconds` or the script ended first. What was written stays: the
  // moment cannot pass unseen between two looks.
  bool WaitForWritten(const std::string& file, const std::vector<std::string>& texts, double seconds);
  // The signal; the first one sent starts the clock of SecondsToEnd.
  void Signal(int signal, bool wholeGroup);
  // The script's exit status, 128 + the signal when a signal ended it, or
  // -1 when it still ran after `seconds` (it is then killed).
  int Wait(double seconds);
  // Once Wait has returned: the seconds from the first signal to the status.
  double SecondsToEnd() const { return m_secondsToEnd; }

  struct Ending {
    int status;      // as Wait's, or kNeverRan
    double seconds;  // from the signal to the status
  };
  // Waits until the file holds the texts (as WaitForWritten), sends the
  // signal, then waits for the script's status (as Wait); kNeverRan when a
  // text did not come within `seconds` (the script is then ended).
  static constexpr int kNeverRan = -2;
  Ending SignalWhenWritten(const std::string& file, const std::vector<std::string>& texts, int signal,
                           bool wholeGroup, double seconds);
  const std::string& LogPath() const { return m_logPath; }
  // What the script wrote to its output.
  std::string Log() const;
  // The processes of the run that outlive their signals (as the function
  // below): each is listed by its command line, then killed.
  std::vector<std::string> EndSurvivors() const;

 private:
  bool Running() const;

  std::string m_mark;
  std::string m_logPath;
  pid_t m_pid = -1;
  bool m_ended = false;
  std::chrono::steady_clock::time_point m_signalled{};
  double m_secondsToEnd = 0;
};

// How long a script may take to end after its signal, its cleanup done: a
// script ends its children, waits for them (end_tree kills what still stands
// after 3 s) and removes its files. With every core of eight busy and a load
// of 30 to 40, the script tests' scripts took 0.2 to 6.3 s: three times the
// longest, for a loaded two-core machine, and still far below the minute a
// script takes that waits out its child.
constexpr double kSecondsToEnd = 20;

// How long a process that has had its signal may take to be gone. A KILL
// ends one at its next turn on a core, a trap first runs its few lines; on
// a loaded machine either waits for a core, and the scripts' whole cleanup,
// their children's ends included, took at most 6.3 s there (kSecondsToEnd):
// the same bound, so that only a process that lives on is named. Waited
// for in full only by a test that fails.
constexpr double kSecondsToBeGone = kSecondsToEnd;

// A mark no other run carries: "NAME=value", NAME made of `kind`, the test
// process's id and a count.
std::string NewMark(const std::string& kind);
// The processes whose environment holds the entry `mark`, zombies left out;
// one in the middle of an exec is read again once it shows its new one.
std::vector<pid_t> ProcessesMarked(const std::string& mark);
// A process's command line, its words each followed by a space.
std::string CommandLine(pid_t pid);
// The processes that carry `mark` and still stand once `seconds` have
// passed (or none is left before): those that are still dying from their
// signal are waited for, a zombie counts as gone. Each is listed by its
// command line, then killed.
std::vector<std::string> EndSurvivors(const std::string& mark, double seconds = kSecondsToBeGone);
// TERM to every process that carries `mark`, so that each ends its own way,
// KILL to what still stands after `seconds`; returns once none is left
// (or, should one outlive even KILL, 10 s later).
void EndMarked(const std::string& mark, double seconds);
