// Pictures of the sample production at fixed steps, and their comparison:
// the check that a change meant to make frames cheaper leaves them as they
// were. The work itself is in ProductionShots.cpp, which the tests call.
//
//   production_shots shoot <dir> [width height [every [offset]]]
//     plays the packed production as the player does with
//     VELMORA_FIXED_STEP=1 (every frame 1/60 s, from the first), in a hidden
//     window of the given size (640x480 by default), and writes what the
//     window shows at frames offset, offset + every, ... (every 20 from 7 by
//     default) as <dir>/frame_NNNNN.png. Run from the build directory, where
//     the pack lies.
//   production_shots compare <before> <after> [tolerance]
//     compares the pictures of the same frames, channel by channel: prints
//     each frame's largest difference and how many channels differ beyond
//     the tolerance (1 level by default); exit status 0 when none does, 1
//     otherwise, 2 when a folder is missing or a picture is missing or
//     unreadable.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ProductionShots.h"
#include "application/Application.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: production_shots shoot <dir> [width height [every [offset]]]\n"
               "       production_shots compare <before> <after> [tolerance]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  ConnectEngineLayers();
  if (argc >= 3 && std::strcmp(argv[1], "shoot") == 0) {
    ShotPlan plan;
    if (argc > 4) {
      plan.width = std::atoi(argv[3]);
      plan.height = std::atoi(argv[4]);
    }
    if (argc > 5) plan.every = std::atoi(argv[5]);
    if (argc > 6) plan.offset = std::atoi(argv[6]);
    if (plan.width <= 0 || plan.height <= 0 || plan.every <= 0 || plan.offset < 0) return Usage();
    plan.offset %= plan.every;
    return ShootProduction(argv[2], plan, stdout, stderr);
  }
  if (argc >= 4 && std::strcmp(argv[1], "compare") == 0) {
    const int tolerance = argc > 4 ? std::atoi(argv[4]) : 1;
    return ComparePictures(argv[2], argv[3], std::max(tolerance, 0), stdout, stderr);
  }
  return Usage();
}
