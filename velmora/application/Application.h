// The process: window, GL context, command line, size presets, the letterboxed
// viewport, and the run that loads the production and plays it frame by
// frame. Owns no rendering or timeline logic: it calls the render targets,
// the loader, the registry and the sequence in a fixed order.
#pragma once
#include <string>

#include "application/AppConfig.h"
#include "application/StartupOptions.h"
#include "render/RenderTarget.h"

struct GLFWwindow;

class Application {
 public:
  static Application& Get();

  void Init(const AppConfig& config);
  // False when the production cannot start: the data pack does not mount,
  // or the main sequence cannot be read or parsed (one line says which).
  bool Run(const AppConfig& config);
  // Viewport and render size from the window rectangle, aspect and fixed
  // render width; the window rectangle and viewport are then handed to the
  // render layer (SetPresentArea), which keeps its own copy.
  void UpdateViewport();
  // The drawing start of a window of width x height without letterboxing,
  // for the tools and tests that play the production in a hidden window:
  // window rectangle and viewport, "Default" made at that size and bound.
  void StartUnboxed(int width, int height);

  std::string m_title;
  IntRect m_windowRect;
  IntRect m_viewport;  // where the picture lands inside the window rectangle
  int m_renderWidth = 0;
  int m_renderHeight = 0;
  float m_aspect = 16.0f / 9.0f;  // 0 or less: none
  float m_fixedRenderWidth = 0.0f;
};

void OnGlfwError(int code, const char* description);

// Start-up, one call for every process that runs the engine: the player
// (Init calls it first), the tests' main, every benchmark's main, the
// pictures tool and the fuzz targets. It installs the whole effect class
// list (the engine's thirty, then the production's three, indices 0-32) and
// fills every registration point the layers below offer for what only the
// layers above know: the render layer's view of effects
// (ConnectEngineEffects) and the loading screen's frame drawer. The present
// area is not one of them: UpdateViewport hands it down by value. Calling
// it again changes nothing.
void ConnectEngineLayers();
