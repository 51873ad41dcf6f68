// Pictures of the sample production at fixed steps, and their comparison:
// the check that a change meant to make frames cheaper leaves them as they
// were. The work itself is in ProductionShots.cpp and the reading of the
// arguments in ShotCommandLine.cpp, which the tests call.
//
//   production_shots shoot <dir> [width height [every [offset]]] [--from F] [--to L]
//     plays the packed production as the player does with
//     VELMORA_FIXED_STEP=1 (every frame 1/60 s, from the first), in a hidden
//     window of the given size (640x480 by default), and writes what the
//     window shows at frames offset, offset + every, ... (every 20 from 7 by
//     default) as <dir>/frame_NNNNN.png. With --from only the frames from F
//     on are pictured (those before are played all the same, so the pictures
//     are a whole run's); with --to it stops after frame L instead of
//     playing on to the end; a frame past the production's last is refused.
//     A line "frame N of M" every 600 frames says how far it is. Run from
//     the build directory, where the pack lies; a pack that does not hold
//     the files of demo/Data as they stand is refused, naming the first
//     that differs (bash tools/build.sh --target production_shots, in the
//     clone, builds the tool and the pack).
//   production_shots compare <before> <after> [tolerance]
//     compares the pictures of the same frames, channel by channel: prints
//     each frame's largest difference and how many channels differ beyond
//     the tolerance (1 level by default); exit status 0 when none does, 1
//     otherwise, 2 when a folder is missing or a picture is missing or
//     unreadable.
// A number the tool cannot take is named, with exit status 2; -h or --help
// prints the usage, with status 0.
#include <string>
#include <vector>

#include "ShotCommandLine.h"
#include "application/Application.h"

int main(int argc, char** argv) {
  ConnectEngineLayers();
  return RunShotCommand(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr);
}
