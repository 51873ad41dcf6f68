// Process entry of the player: the start configuration, start-up, the run,
// then the exit steps. Exit status 0 after a run, 1 when the production
// could not start (the window is closed first).
#include <GLFW/glfw3.h>

#include <csignal>

#include "application/Application.h"
#include "platform/CommandLine.h"
#include "render/RenderTarget.h"

int main(int argc, char** argv) {
  // A write to an X connection the server has just closed raises SIGPIPE,
  // which would end the player by the signal before Xlib's handler of the
  // lost display ends it with 1; ignored, the write fails and the handler
  // runs. What a signal does is the process's, the same in every thread;
  // set first all the same, before a library or thread could write.
  std::signal(SIGPIPE, SIG_IGN);
  platform::SetCommandLine(argc, argv);
  AppConfig config;
  config.title = "Corvanta 2021 - Velmora - PINVALE";
  config.dataDirectory = "Data";
  config.sequenceFile = "seq/_DemoFull_.seq";
  config.loadListFile = "csv/demo.csv";

  Application& app = Application::Get();
  app.Init(config);
  const bool played = app.Run(config);

  ReleaseFrameResources();
  glfwDestroyWindow(g_mainWindow);
  g_mainWindow = nullptr;
  glfwTerminate();
  return played ? 0 : 1;
}
