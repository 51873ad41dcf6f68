// Child processes of the test process. RunInChild runs a function in a
// forked child and tells how the child ended: a test can then watch what
// exit() does while threads run, which would end the test process itself.
// A child still running at the deadline is killed, so that a hang fails its
// test instead of the suite. EndChild ends a child in bounded time.
#pragma once
#include <sys/types.h>

#include <functional>

struct ChildEnd {
  bool exited = false;    // ended through exit(); false when a signal ended it
  int status = -1;        // its exit status when it exited
  bool timedOut = false;  // still running at the deadline, then killed
};

// The child runs body, then _exit(0) should body return; an exception out
// of body aborts it. It is killed
// should the test process end first.
ChildEnd RunInChild(const std::function<void()>& body, double deadlineSeconds = 60.0);

// Ends a child process of the caller: TERM, up to `seconds` to go, then
// KILL; reaped.
void EndChild(pid_t pid, double seconds);
