#include "support/MarkedRun.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "support/PlayerRun.h"
#include "support/TestPack.h"

namespace {

// A /proc file's text; read by hand, since a process that ends meanwhile
// makes the read fail, and a stream would throw.
std::string ProcText(const std::filesystem::path& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return text;
}

// A /proc file of NUL-separated words, as its words.
std::vector<std::string> ProcWords(const std::filesystem::path& path) {
  const std::string text = ProcText(path);
  std::vector<std::string> words;
  size_t start = 0;
  for (size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
    words.push_back(text.substr(start, end - start));
  return words;
}

std::string ProcFile(pid_t pid, const char* name) { return "/proc/" + std::to_string(pid) + "/" + name; }

// The fields of a process's stat after its command, from the state on;
// empty once it has gone.
std::istringstream StatFields(pid_t pid) {
  const std::string stat = ProcText(ProcFile(pid, "stat"));
  const size_t end = stat.rfind(')');  // the command in brackets may hold anything
  return std::istringstream(end == std::string::npos ? std::string() : stat.substr(end + 1));
}

bool IsZombie(pid_t pid) {
  std::string state;
  return !(StatFields(pid) >> state) || state == "Z";
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A process in the middle of an exec shows neither environment nor command
// line for a moment (its new memory has no stack yet), unlike one that is
// exiting, a zombie or a kernel thread.
bool MidExec(pid_t pid) {
  constexpr unsigned long kExiting = 0x4, kKernelThread = 0x200000;
  std::istringstream fields = StatFields(pid);
  std::string state, ppid, group, session, tty, terminalGroup;
  unsigned long flags = 0;
  if (!(fields >> state >> ppid >> group >> session >> tty >> terminalGroup >> flags)) return false;
  return state != "Z" && state != "X" && (flags & (kExiting | kKernelThread)) == 0 &&
         ProcText(ProcFile(pid, "cmdline")).empty();
}

// A process's environment, read again while an exec blanks it out (and
// once more after: the exec may end between the two looks); a process
// stalled there on a loaded machine is given a few seconds.
std::vector<std::string> Environment(pid_t pid) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const std::vector<std::string> words = ProcWords(ProcFile(pid, "environ"));
    if (!words.empty() || SecondsSince(start) > 5) return words;
    if (!MidExec(pid)) return ProcWords(ProcFile(pid, "environ"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

std::string NewMark(const std::string& kind) {
  static std::atomic<int> s_marks{0};
  return "VELMORA_" + kind + "_" + std::to_string(getpid()) + "_" + std::to_string(++s_marks) + "=1";
}

std::vector<pid_t> ProcessesMarked(const std::string& mark) {
  std::vector<pid_t> marked;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    for (const std::string& variable : Environment(pid)) {
      if (variable == mark && !IsZombie(pid)) marked.push_back(pid);
    }
  }
  return marked;
}

std::string CommandLine(pid_t pid) {
  std::string line;
  for (const std::string& word : ProcWords(ProcFile(pid, "cmdline"))) line += word + " ";
  return line;
}

std::vector<std::string> EndSurvivors(const std::string& mark, double seconds) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<pid_t> left = ProcessesMarked(mark);
  while (!left.empty() && SecondsSince(start) < seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    left = ProcessesMarked(mark);
  }
  std::vector<std::string> survivors;
  for (pid_t pid : left) {
    // One gone since it was listed has no command line left.
    const std::string line = CommandLine(pid);
    if (line.empty()) continue;
    survivors.push_back(line);
    kill(pid, SIGKILL);
  }
  return survivors;
}

void EndMarked(const std::string& mark, double seconds) {
  for (pid_t pid : ProcessesMarked(mark)) kill(pid, SIGTERM);
  const auto start = std::chrono::steady_clock::now();
  // A process stuck in the kernel outlives even KILL: given up on, so that
  // the caller's test fails instead of hanging.
  while (SecondsSince(start) < seconds + 10) {
    const std::vector<pid_t> left = ProcessesMarked(mark);
    if (left.empty()) return;
    if (SecondsSince(start) > seconds) {
      for (pid_t pid : left) kill(pid, SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

MarkedRun::MarkedRun(const std::vector<std::string>& argv, const std::string& workDir,
                     const std::vector<std::string>& env, const std::string& logPath)
    : m_mark(NewMark("TEST_RUN")), m_logPath(logPath) {
  std::vector<std::string> args = argv;
  std::vector<std::string> environment = EnvironmentWith(env);
  environment.push_back(m_mark);
  std::vector<char*> argp = MakeArgv(args);
  std::vector<char*> envp = MakeArgv(environment);
  m_pid = fork();
  if (m_pid != 0) return;
  setpgid(0, 0);
  signal(SIGINT, SIG_DFL);
  signal(SIGQUIT, SIG_DFL);
  const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int null = open("/dev/null", O_RDONLY);
  if (log < 0 || null < 0 || chdir(workDir.c_str()) != 0) _exit(127);
  dup2(null, STDIN_FILENO);
  dup2(log, STDOUT_FILENO);
  dup2(log, STDERR_FILENO);
  execve(argp[0], argp.data(), envp.data());
  _exit(127);
}

MarkedRun::~MarkedRun() {
  if (Started() && !m_ended) Wait(0);
  EndMarked(m_mark, 0);
}

bool MarkedRun::WaitForWritten(const std::string& file, const std::vector<std::string>& texts, double seconds) {
  const auto holdsAll = [&] {
    const std::string text = ReadTextFile(file);
    for (const std::string& wanted : texts) {
      if (text.find(wanted) == std::string::npos) return false;
    }
    return true;
  };
  const auto start = std::chrono::steady_clock::now();
  while (SecondsSince(start) < seconds && Running()) {
    if (holdsAll()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool MarkedRun::Running() const {
  siginfo_t info{};
  // Looked at, not reaped: Wait still gets the status.
  return waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

void MarkedRun::Signal(int signal, bool wholeGroup) {
  if (m_signalled == std::chrono::steady_clock::time_point{}) m_signalled = std::chrono::steady_clock::now();
  kill(wholeGroup ? -m_pid : m_pid, signal);
}

int MarkedRun::Wait(double seconds) {
  const auto start = std::chrono::steady_clock::now();
  while (Running() && SecondsSince(start) < seconds) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const bool timedOut = Running();
  if (timedOut) kill(-m_pid, SIGKILL);
  int status = 0;
  waitpid(m_pid, &status, 0);
  m_secondsToEnd = SecondsSince(m_signalled);
  m_ended = true;
  if (timedOut) return -1;
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

MarkedRun::Ending MarkedRun::SignalWhenWritten(const std::string& file, const std::vector<std::string>& texts,
                                               int signal, bool wholeGroup, double seconds) {
  if (!WaitForWritten(file, texts, seconds)) {
    Wait(0);
    return {kNeverRan, 0};
  }
  Signal(signal, wholeGroup);
  const int status = Wait(seconds);
  return {status, SecondsToEnd()};
}

std::string MarkedRun::Log() const { return ReadTextFile(m_logPath); }

std::vector<std::string> MarkedRun::EndSurvivors() const { return ::EndSurvivors(m_mark); }
