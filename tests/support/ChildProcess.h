// Runs a function in a forked child of the test process and tells how the
// child ended: a test can then watch what exit() does while threads run,
// which would end the test process itself. A child still running at the
// deadline is killed, so that a hang fails its test instead of the suite.
#pragma once
#include <functional>

struct ChildEnd {
  bool exited = false;    // ended through exit(); false when a signal ended it
  int status = -1;        // its exit status when it exited
  bool timedOut = false;  // still running at the deadline, then killed
};

// The child runs body, then _exit(0) should body return.
ChildEnd RunInChild(const std::function<void()>& body, double deadlineSeconds = 60.0);
