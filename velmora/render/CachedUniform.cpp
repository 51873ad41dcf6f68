// Uploads of cached uniforms. See CachedUniform.h.
#include "render/CachedUniform.h"

#include <glad/gl.h>

// Each overload writes into whichever program is bound at the time, so it belongs after that
// program's bind; a location below 0 (unbuilt, or the uniform compiled out) uploads nothing.
void UploadUniform(const CachedUniform<float>& u) {
  if (u.m_location >= 0) glUniform1f(u.m_location, u.m_value);
}
void UploadUniform(const CachedUniform<int>& u) {
  if (u.m_location >= 0) glUniform1i(u.m_location, u.m_value);
}
void UploadUniform(const CachedUniform<bool>& u) {
  // GLSL bool uniforms are set through the integer call, so true goes as 1 and false as 0.
  if (u.m_location >= 0) glUniform1i(u.m_location, u.m_value ? 1 : 0);
}
void UploadUniform(const CachedUniform<glm::vec2>& u) {
  if (u.m_location >= 0) glUniform2f(u.m_location, u.m_value.x, u.m_value.y);
}
void UploadUniform(const CachedUniform<glm::vec3>& u) {
  if (u.m_location >= 0) glUniform3f(u.m_location, u.m_value.x, u.m_value.y, u.m_value.z);
}
void UploadUniform(const CachedUniform<glm::vec4>& u) {
  if (u.m_location >= 0) glUniform4f(u.m_location, u.m_value.x, u.m_value.y, u.m_value.z, u.m_value.w);
}
