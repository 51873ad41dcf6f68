// A uniform that a program sets at every bind, kept beside the value it
// uploads: effects register their attributes on the value directly, and the
// location is looked up once when the program is built. Used by the post
// passes and by the particle field, whose programs set their uniforms by
// hand rather than through a value table.
// Depends on GL only; main thread (the context's thread).
#pragma once
#include <glm/glm.hpp>

// Its location in the built program (-1 while unbuilt, or when the compiler
// removed the uniform) and the value the next bind uploads.
template <class T>
struct CachedUniform {
  int m_location = -1;
  T m_value{};
};

// Uploads the value at its location into the bound program; nothing at -1.
void UploadUniform(const CachedUniform<float>& u);
void UploadUniform(const CachedUniform<int>& u);
void UploadUniform(const CachedUniform<bool>& u);  // sent as 0 or 1
void UploadUniform(const CachedUniform<glm::vec2>& u);
void UploadUniform(const CachedUniform<glm::vec3>& u);
void UploadUniform(const CachedUniform<glm::vec4>& u);
