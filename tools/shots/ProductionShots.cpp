// Pictures of the sample production at fixed steps, and their comparison.
// See ProductionShots.h.
#include "ProductionShots.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "HiddenWindow.h"
#include "Loader/AssetPath.h"
#include "Loader/DataPack.h"
#include "PackSources.h"
#include "application/Application.h"
#include "render/RenderTarget.h"
#include "render/TextureImage.h"
#include "sequence/rvSequence.h"

namespace fs = std::filesystem;

namespace {

constexpr float kStep = 1.0f / 60.0f;

// What the window shows now (the back buffer before the swap), top row
// first.
bool WriteWindow(const fs::path& file, int width, int height) {
  std::vector<unsigned char> rgb(size_t(width) * size_t(height) * 3);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  stbi_flip_vertically_on_write(1);
  return stbi_write_png(file.c_str(), width, height, 3, rgb.data(), width * 3) != 0;
}

struct Picture {
  int width = 0, height = 0;
  std::unique_ptr<unsigned char, decltype(&stbi_image_free)> rgb{nullptr, stbi_image_free};
};

bool Load(const fs::path& file, Picture& picture) {
  // The flag is process-wide in stb_image, and the engine's texture decode
  // turns it on: rows top first, as written.
  stbi_set_flip_vertically_on_load(0);
  int channels = 0;
  picture.rgb.reset(stbi_load(file.c_str(), &picture.width, &picture.height, &channels, 3));
  return picture.rgb != nullptr;
}

bool IsPlanned(const ShotPlan& plan, int frame) {
  return frame >= plan.firstFrame && frame % plan.every == plan.offset;
}

// A line now and then: a whole run is minutes of silence otherwise. Flushed,
// as the stream is a pipe when a script runs the tool.
void SayProgress(const ShotPlan& plan, int played, int end, std::FILE* out) {
  if (played % plan.progressEvery != 0 || played == end) return;
  std::fprintf(out, "frame %d of %d\n", played, end);
  std::fflush(out);
}

bool IsFolder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// False, with a line naming the pack and the first file that differs, when
// the pack in the working folder does not hold the production's data as it
// stands: its pictures would be those of the production before the edit.
// Building production_shots builds the pack; a tool run without that build,
// or from another build folder, would meet the old one. Without a pack the
// load says so. A folder or FIFO in the pack's place is not one, and no
// build replaces it: make takes it for a pack as new as its sources.
bool PackIsCurrent(std::FILE* err) {
  std::error_code error;
  const fs::file_type type = fs::status(DataPack::kPackFile, error).type();
  if (type == fs::file_type::not_found) return true;
  const std::string difference =
      PackDifference(DataPack::kPackFile, kPackSourcesFile, fs::path(VELMORA_SOURCE_DIR) / "demo" / "Data");
  if (difference.empty()) return true;
  if (type != fs::file_type::regular)
    std::fprintf(err, "%s %s: remove it, then build the pack\n", DataPack::kPackFile, difference.c_str());
  else
    std::fprintf(err, "%s %s: build it first (bash tools/build.sh --target production_shots, in the clone)\n",
                 DataPack::kPackFile, difference.c_str());
  return false;
}

// False, with a line, when the plan's first or last frame lies past the
// production's last: nothing would be pictured, and one past the largest int
// has no int to play to.
bool IsWithinProduction(const ShotPlan& plan, int frameMax, std::FILE* err) {
  const std::pair<const char*, int> frames[] = {{"--from", plan.firstFrame}, {"--to", plan.lastFrame}};
  for (const auto& [name, frame] : frames) {
    if (frame < frameMax) continue;
    std::fprintf(err, "%s %d: past the production's last frame, %d\n", name, frame, frameMax - 1);
    return false;
  }
  return true;
}

// Plays the loaded production from its first frame to the plan's last and
// writes the planned pictures; the exit status.
int PlayAndShoot(rvSequence& sequence, GLFWwindow* window, const fs::path& dir, const ShotPlan& plan,
                 std::FILE* out, std::FILE* err) {
  if (!IsWithinProduction(plan, sequence.m_frameMax, err)) return 2;
  sequence.StartPlaying();
  const int end = plan.lastFrame >= 0 ? plan.lastFrame + 1 : sequence.m_frameMax;
  int status = 0, shots = 0;
  for (int frame = 0; frame < end; ++frame) {
    BeginFrame();
    sequence.Update(kStep);
    PresentFrame(kStep, !sequence.m_playing, 0);
    if (IsPlanned(plan, frame)) {
      if (!WriteWindow(dir / ShotName(frame), plan.width, plan.height)) {
        std::fprintf(err, "cannot write %s\n", (dir / ShotName(frame)).c_str());
        status = 2;
      }
      ++shots;
    }
    glfwSwapBuffers(window);
    SayProgress(plan, frame + 1, end, out);
  }
  std::fprintf(out, "%d pictures of %d frames at %dx%d in %s\n", shots, end, plan.width, plan.height, dir.c_str());
  return status;
}

}  // namespace

std::string ShotName(int frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%05d.png", frame);
  return name;
}

int ShootProduction(const fs::path& dir, const ShotPlan& plan, std::FILE* out, std::FILE* err) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  SetDataDirectory("Data");
  if (!PackIsCurrent(err)) return 2;
  std::error_code error;
  fs::create_directories(dir, error);
  if (!IsFolder(dir)) {
    std::fprintf(err, "cannot make the folder %s\n", dir.c_str());
    return 2;
  }
  if (!glfwInit()) {
    std::fprintf(err, "no display for GLFW (is DISPLAY set?)\n");
    return 2;
  }
  GLFWwindow* window = OpenHiddenWindow(plan.width, plan.height, "production_shots");
  if (!window) {
    std::fprintf(err, "no OpenGL 4.5 context (is DISPLAY set?)\n");
    glfwTerminate();
    return 2;
  }
  Application::Get().StartUnboxed(plan.width, plan.height);
  int status = 2;
  {
    rvSequence sequence(1);
    if (!sequence.LoadSequence("seq/_DemoFull_.seq", true) || sequence.m_frameMax <= 0)
      std::fprintf(err, "no production: run from the build directory that holds Velmora-Pinvale.sts\n");
    else
      status = PlayAndShoot(sequence, window, dir, plan, out, err);
    sequence.Clear();
  }
  TextureImage::ReleaseAll();
  ReleaseFrameResources();
  glfwDestroyWindow(window);
  glfwTerminate();
  return status;
}

int ComparePictures(const fs::path& before, const fs::path& after, int tolerance, std::FILE* out, std::FILE* err) {
  // A missing folder is a failure of its own: read as an empty one, it
  // would pass as "nothing differs".
  for (const fs::path& folder : {before, after}) {
    if (!IsFolder(folder)) {
      std::fprintf(err, "no folder %s\n", folder.c_str());
      return 2;
    }
  }
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(before, error))
    if (entry.path().extension() == ".png") files.push_back(entry.path().filename());
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(err, "no pictures in %s\n", before.c_str());
    return 2;
  }
  int status = 0, worst = 0, compared = 0;
  long differing = 0;
  for (const fs::path& name : files) {
    Picture a, b;
    if (!Load(before / name, a) || !Load(after / name, b) || a.width != b.width || a.height != b.height) {
      std::fprintf(err, "%s: missing, unreadable or of another size in %s\n", name.c_str(), after.c_str());
      status = 2;
      continue;
    }
    ++compared;
    int largest = 0;
    long beyond = 0;
    const size_t n = size_t(a.width) * size_t(a.height) * 3;
    for (size_t i = 0; i < n; ++i) {
      const int d = std::abs(int(a.rgb.get()[i]) - int(b.rgb.get()[i]));
      largest = std::max(largest, d);
      beyond += d > tolerance;
    }
    worst = std::max(worst, largest);
    differing += beyond;
    if (largest > 0)
      std::fprintf(out, "%s: largest difference %d, %ld channels beyond %d\n", name.c_str(), largest, beyond,
                   tolerance);
    if (beyond > 0 && status == 0) status = 1;
  }
  std::fprintf(out, "%d of %zu pictures compared: largest difference %d, %ld channels beyond %d\n", compared,
               files.size(), worst, differing, tolerance);
  return status;
}
