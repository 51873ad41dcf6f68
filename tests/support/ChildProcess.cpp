#include "support/ChildProcess.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

ChildEnd Ended(int status) {
  ChildEnd end;
  end.exited = WIFEXITED(status);
  if (end.exited) end.status = WEXITSTATUS(status);
  return end;
}

}  // namespace

ChildEnd RunInChild(const std::function<void()>& body, double deadlineSeconds) {
  // What the test printed so far would otherwise be printed again by the
  // child's exit().
  std::fflush(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    // An exception ends the child as it ends a program (abort), rather than
    // reaching GoogleTest, which would run the rest of the suite in it.
    try {
      body();
    } catch (...) {
      std::abort();
    }
    _exit(0);
  }
  if (pid < 0) return ChildEnd{};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(deadlineSeconds);
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) return Ended(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  ChildEnd end;
  end.timedOut = true;
  return end;
}

void EndChild(pid_t pid, double seconds) {
  kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}
