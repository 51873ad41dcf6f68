// Pictures of the sample production at fixed steps, and their comparison:
// the check that a change meant to make frames cheaper leaves them as they
// were. The work itself is in ProductionShots.cpp, which the tests call.
//
//   production_shots shoot <dir> [width height [every [offset]]] [--from F] [--to L]
//     plays the packed production as the player does with
//     VELMORA_FIXED_STEP=1 (every frame 1/60 s, from the first), in a hidden
//     window of the given size (640x480 by default), and writes what the
//     window shows at frames offset, offset + every, ... (every 20 from 7 by
//     default) as <dir>/frame_NNNNN.png. With --from only the frames from F
//     on are pictured (those before are played all the same, so the pictures
//     are a whole run's); with --to it stops after frame L instead of
//     playing on to the end. A line "frame N of M" every 600 frames says how
//     far it is. Run from the build directory, where the pack lies.
//   production_shots compare <before> <after> [tolerance]
//     compares the pictures of the same frames, channel by channel: prints
//     each frame's largest difference and how many channels differ beyond
//     the tolerance (1 level by default); exit status 0 when none does, 1
//     otherwise, 2 when a folder is missing or a picture is missing or
//     unreadable.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ProductionShots.h"
#include "application/Application.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: production_shots shoot <dir> [width height [every [offset]]] [--from F] [--to L]\n"
               "       production_shots compare <before> <after> [tolerance]\n");
  return 2;
}

// A frame number: digits only, no sign.
bool ParseFrame(const char* text, int& frame) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (!std::isdigit(static_cast<unsigned char>(text[0])) || *end != '\0' || value > INT_MAX) return false;
  frame = static_cast<int>(value);
  return true;
}

// Takes --from and --to, each followed by a frame, out of args, wherever
// they stand; false for one without its frame.
bool TakeRange(std::vector<const char*>& args, ShotPlan& plan) {
  std::vector<const char*> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const bool from = std::strcmp(args[i], "--from") == 0, to = std::strcmp(args[i], "--to") == 0;
    if (!from && !to) {
      rest.push_back(args[i]);
      continue;
    }
    if (i + 1 == args.size() || !ParseFrame(args[++i], from ? plan.firstFrame : plan.lastFrame)) return false;
  }
  args = rest;
  return true;
}

// shoot <dir> [width height [every [offset]]] [--from F] [--to L]
int Shoot(std::vector<const char*> args) {
  ShotPlan plan;
  if (!TakeRange(args, plan) || args.empty() || args.size() == 2 || args.size() > 5) return Usage();
  if (args.size() > 2) {
    plan.width = std::atoi(args[1]);
    plan.height = std::atoi(args[2]);
  }
  if (args.size() > 3) plan.every = std::atoi(args[3]);
  if (args.size() > 4) plan.offset = std::atoi(args[4]);
  if (plan.width <= 0 || plan.height <= 0 || plan.every <= 0 || plan.offset < 0) return Usage();
  if (plan.lastFrame >= 0 && plan.lastFrame < plan.firstFrame) return Usage();
  plan.offset %= plan.every;
  return ShootProduction(args[0], plan, stdout, stderr);
}

}  // namespace

int main(int argc, char** argv) {
  ConnectEngineLayers();
  if (argc >= 3 && std::strcmp(argv[1], "shoot") == 0) return Shoot(std::vector<const char*>(argv + 2, argv + argc));
  if (argc >= 4 && std::strcmp(argv[1], "compare") == 0) {
    const int tolerance = argc > 4 ? std::atoi(argv[4]) : 1;
    return ComparePictures(argv[2], argv[3], std::max(tolerance, 0), stdout, stderr);
  }
  return Usage();
}
