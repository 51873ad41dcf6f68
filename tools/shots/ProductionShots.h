// The work of production_shots, callable from a test: pictures of the
// sample production at fixed steps, and their comparison (the check that a
// change meant to make frames cheaper leaves them as they were).
// Depends on the engine through the shell's start-up, which the caller has
// made (ConnectEngineLayers), and on stb for the PNG files; owns nothing
// past a call.
#pragma once
#include <cstdio>
#include <filesystem>
#include <string>

struct ShotPlan {
  int width = 640;
  int height = 480;
  int every = 20;  // pictures at frames offset, offset + every, ...
  int offset = 7;
  int firstFrame = 0;  // no picture before it; the frames before are played all the same
  int lastFrame = -1;  // the last frame played; -1: the production's end
  // Both frames lie within the production, or the shot is refused.
  int progressEvery = 600;  // a progress line after every so many frames played (10 s of the production)
};

// "frame_NNNNN.png"
std::string ShotName(int frame);

// Plays the packed production (Velmora-Pinvale.sts in the working
// directory) as the player does with VELMORA_FIXED_STEP=1 (every frame
// 1/60 s, from the first) in a hidden window of the plan's size, up to the
// plan's last frame, and writes what the window shows at the planned frames
// from its first frame on into <dir>. Every frame before the range is
// played and drawn in full: effects draw as the sequence updates them, and
// the vector display's decay history moves on with every frame presented,
// so a picture of a range is the one a whole run takes at that frame. It
// initialises GLFW and terminates it. Exit status: 0, or 2 without a
// context, without a production, with a pack that is not a regular file
// (a folder or a FIFO: never opened as a pack) or does not hold the
// production's data as it stands (demo/Data of this build's source tree: a
// file added, removed or changed since the pack was built, whatever its time
// stamp; the pack and the first such file are named, and nothing is played;
// PackSources.h), with a first or last frame past the production's end, or
// when a picture could not be written.
// "frame N of M" lines while it plays and one summary line on `out`,
// failures on `err`.
int ShootProduction(const std::filesystem::path& dir, const ShotPlan& plan, std::FILE* out, std::FILE* err);

// Compares the pictures of <before> with those of the same names in
// <after>, channel by channel: each frame's largest difference and how many
// channels differ beyond the tolerance, then a summary, on `out`. Exit
// status: 0 when no channel differs beyond it, 1 otherwise, 2 when a folder
// is missing, <before> holds no picture, or a picture is missing,
// unreadable or of another size (named on `err`).
int ComparePictures(const std::filesystem::path& before, const std::filesystem::path& after, int tolerance,
                    std::FILE* out, std::FILE* err);
