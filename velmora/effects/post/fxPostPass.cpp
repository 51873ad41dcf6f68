// The shared post-processing pass. See fxPostPass.h.
#include "effects/post/fxPostPass.h"

#include "core/AppLog.h"
#include "render/Framebuffer.h"
#include "render/RenderTarget.h"
#include "render/TextureImage.h"

//-----------------------------------------------------------------------------
// [SECTION] Unit-coordinate vertex stage
//-----------------------------------------------------------------------------

// The colour passes work in target units: fragCoord runs 0..1.
const char* const g_postUnitVertex = R"(SHADER_HEADER
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aTexCoords;
out vec2 fragCoord;
void main()
{
  fragCoord = aTexCoords;
  gl_Position = vec4(aPos.x, aPos.y, 0.0, 1.0);
}
)";

//-----------------------------------------------------------------------------
// [SECTION] Copy, draw and build
//-----------------------------------------------------------------------------

bool shPostPass::BindTargetCopy() {
  // Without a current render target, the pass works on the default target.
  RenderTarget* target = g_pCurrentRenderTarget ? g_pCurrentRenderTarget : &g_defaultRenderTarget;
  Framebuffer* framebuffer = target->m_colorFramebuffer;
  // A pass that left alpha masked would make the copy keep a stale alpha.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  GLuint copy = 0;
  // The copy is made only from a framebuffer with colour and a positive size. Otherwise a texture
  // of 0 is bound, which leaves unit 0 empty.
  if (framebuffer && (framebuffer->m_flags & FB_COLOR) && framebuffer->m_width > 0 && framebuffer->m_height > 0) {
    copy = framebuffer->Copy();
  }
  BindTexture(copy);
  // m_reportedNoCopy is never cleared, so each program object logs this once.
  if (copy == 0 && !m_reportedNoCopy) {
    AppLog::Get().AddLog("[%s] target %s has no colour to copy: pass skipped\n", m_passName, target->m_name.c_str());
    m_reportedNoCopy = true;
  }
  return copy != 0;
}

void shPostPass::DrawPass(bool writeAlpha) {
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, writeAlpha ? GL_TRUE : GL_FALSE);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  // For a region pass, DrawFull reaches the DrawRect override as the whole target. Unbind follows,
  // and then the colour mask is opened again.
  DrawFull(0);
  Unbind();
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

bool shPostPass::BuildPass(const char* vertex, const char* fragment) {
  // A failed program is left alone until m_dirtyStages shows a change in the checked bits. This
  // stops a rebuild, and its log, on every bind.
  if (m_buildFailed && (m_dirtyStages & 0x3F) == 0) return false;
  // A source is filled in only where none is set, so a stage text already in place is kept.
  if (m_stages[StageVertex].source == nullptr) m_stages[StageVertex].source = vertex;
  if (m_stages[StageFragment].source == nullptr) m_stages[StageFragment].source = fragment;
  rvTexColorProgram2D::Build();
  m_buildFailed = m_program == 0;
  return !m_buildFailed;
}

//-----------------------------------------------------------------------------
// [SECTION] Region
//-----------------------------------------------------------------------------

void shPostRegionPass::DrawRect(int flags, float x, float y, float w, float h) {
  // The rectangle is anchored by its flags and centred when neither side flag is set. For example,
  // x 0.5 and w 0.2 with no flag give x0 0.4; RECT_RIGHT gives 0.3.
  const float x0 = (flags & RECT_LEFT) ? x : (flags & RECT_RIGHT) ? x - w : x - w * 0.5f;
  const float y0 = (flags & RECT_TOP) ? y : (flags & RECT_BOTTOM) ? y - h : y - h * 0.5f;
  m_regionUV.m_value = glm::vec4(x0, y0, w, h);
  UploadUniform(m_regionUV);
  // The quad always covers the whole target, and the stage passes through pixels outside
  // iRegionUV.
  rvProgram2D::DrawRect(RECT_LEFT | RECT_TOP, 0.0f, 0.0f, 1.0f, 1.0f);
}

void shPostRegionPass::SetFullRegion() {
  m_regionUV.m_value = glm::vec4(0.0f, 0.0f, 1.0f, 1.0f);
  UploadUniform(m_regionUV);
}

//-----------------------------------------------------------------------------
// [SECTION] Shared noise images
//-----------------------------------------------------------------------------

void PassNoiseTexture::Load() {
  // The slot is allocated once and never deleted. A resolved image or effect ends the call at
  // once.
  if (!m_slot) m_slot = new TextureSlot;
  if (m_slot->m_image || m_slot->m_effect) return;
  m_slot->m_file = m_file;
  m_slot->Resolve(nullptr);
  // A missing image leaves the size at 0 by 0.
  m_width = m_slot->m_image ? m_slot->m_image->m_width : 0;
  m_height = m_slot->m_image ? m_slot->m_image->m_height : 0;
}

GLuint PassNoiseTexture::Texture() {
  // Each call loads again, so a slot that failed to resolve is tried once more every frame.
  Load();
  return m_slot->GetTexture();
}
