// A hidden window with a 4.5 core context, for the programs that draw
// without the shell: the benchmarks (BenchGL.h) and the pictures tool
// (tools/shots). Header only; needs GLFW and glad, nothing of the engine.
#pragma once
#include <glad/gl.h>
#include <GLFW/glfw3.h>

// A hidden window of the given size with a 4.5 core context (depth and
// stencil bits, no wait for vertical sync) made current; null on failure.
// GLFW must be initialised.
inline GLFWwindow* OpenHiddenWindow(int width, int height, const char* title) {
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 5);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  glfwWindowHint(GLFW_DEPTH_BITS, 24);
  glfwWindowHint(GLFW_STENCIL_BITS, 8);
  GLFWwindow* window = glfwCreateWindow(width, height, title, nullptr, nullptr);
  if (!window) return nullptr;
  glfwMakeContextCurrent(window);
  if (!gladLoadGL(glfwGetProcAddress)) {
    glfwDestroyWindow(window);
    return nullptr;
  }
  glfwSwapInterval(0);
  return window;
}
