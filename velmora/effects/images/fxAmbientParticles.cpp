// fxAmbientParticles and its program. See fxAmbientParticles.h.
//
// [SECTION] Field source
// [SECTION] The program
// [SECTION] Field motion
// [SECTION] Class description and attributes
// [SECTION] Per-frame work
#include "effects/images/fxAmbientParticles.h"

#include <cmath>

#include "effects/EffectBlend.h"
#include "render/RenderTarget.h"

//-----------------------------------------------------------------------------
// [SECTION] Field source
//-----------------------------------------------------------------------------

namespace {

// Upper bound, in radians, of the light's aperture and fallback. The shader compares them with the
// angle acos returns, so the cone is at most a quarter turn wide plus a quarter turn of fade.
constexpr float kQuarterTurn = 1.5707964f;
// Used both as the attribute's range and as the upload clamp, so what the editor accepts and what
// the shader's per-pixel loop runs never differ.
constexpr int kMaxDensity = 20;  // layers: each costs every pixel one grid evaluation

// The particle shape is the constant CONST_PARTICLE_SHAPE, put in the
// header by the program, so the compiler folds the shape choice away.
const char* const kFieldFragment = R"(SHADER_HEADER
in vec2 TexCoords;
in vec2 fragCoord;
out vec4 fragColor;
uniform int SEED;
uniform float FADE;
uniform int ENABLED;
uniform vec4 COLOR0;
uniform vec4 COLOR1;
uniform vec3 GLOBAL_MOTION;
uniform float BLUR;
uniform float NOISE_MOTION;
uniform int DENSITY;
uniform float SCALE;
uniform float SIZE;
uniform float DEPTH_SCALE;
uniform float DEPTH_ALPHA;
uniform float SPOTLIGHT;
uniform vec2 LIGHT_POSXY;
uniform float LIGHT_ROTZ;
uniform float LIGHT_APERTURE;
uniform float LIGHT_FALLBACK;
uniform float LIGHT_DISTANCE;
uniform int DEBUG_GRID;
uniform int DEBUG_SPOTLIGHT;
uniform vec3 CAMERA_POSITION;
uniform vec3 CAMERA_ROTATION;

// A fallback of 0 would divide by zero at the cone's edge.
float linearstep(float x, float a, float b) { return (clamp(x, a, b) - a) / max(b - a, 1e-6); }
vec2 rot(vec2 v, float a) { return vec2(v.x * sin(a) + v.y * cos(a), -v.x * cos(a) + v.y * sin(a)); }
float hash12(vec2 x) {
  vec2 f = fract(x * vec2(451.45, 231.95));
  f += dot(f, f + 78.78);
  return fract(f.x * f.y);
}
vec2 hash21(float x) { return fract(sin(x * vec2(24.0181, 52.1984)) * 5081.4972); }

// Coverage falling from 1 at `inner` to 0 at `outer`. smoothstep has no
// value for equal edges; there the edge is hard.
float fall(float outer, float inner, float d) {
  return outer == inner ? 1.0 - step(outer, d) : smoothstep(outer, inner, d);
}

// An outline: the filled shape minus a slightly smaller one.
float ring(float d, float sz, float b, float inner, float soft) {
  return fall(sz, sz * b, d) - fall(inner * sz, (inner * sz - soft) * b, d);
}

float shape(vec2 g) {
  float sz = SIZE;
  // A particle of no size covers nothing (not the whole cell).
  if (sz <= 0.0) return 0.0;
  float b = 0.999 - BLUR;
  if (CONST_PARTICLE_SHAPE == 1) return ring(max(abs(g.x), abs(g.y)), sz, b, 0.9, 0.01);
  if (CONST_PARTICLE_SHAPE == 2)
    return ring(length(g), sz, b, 0.98, 0.02) + fall(0.637 * sz, 0.0, length(g + LIGHT_POSXY * 0.196 * sz));
  if (CONST_PARTICLE_SHAPE == 3) return fall(sz, sz * b, abs(g.x) + abs(g.y));
  if (CONST_PARTICLE_SHAPE == 4) {
    float e = min(min(abs(g.x), abs(g.y)), abs(g.x) + abs(g.y)) < 0.1 * sz ? length(g) : sz;
    return fall(sz, sz * b, e);
  }
  if (CONST_PARTICLE_SHAPE == 5) return ring(length(g), sz, b, 0.98, 0.02);
  return fall(sz, sz * b, length(g));
}

vec4 cell(vec2 q, float s) {
  vec2 c = floor(q);
  float h = hash12(c);
  vec4 particle = mix(COLOR0, COLOR1, h);
  vec2 centre = rot(vec2(0.0, 1.0), NOISE_MOTION * iTime * 3.0 * (h - 0.5)) * (0.5 - SIZE) + c + 0.5;
  return shape(centre - q) * particle * s;
}

void main()
{
  vec2 uv = (2.0 * fragCoord - iResolution.xy) / iResolution.x;
  vec3 cameraPos = CAMERA_POSITION + GLOBAL_MOTION * iTime;

  vec2 l = uv - LIGHT_POSXY;
  vec2 axis = rot(vec2(0.0, -1.0), LIGHT_ROTZ);
  float len = length(l);
  // Rounding can push the cosine of two unit vectors past 1, where acos has
  // no value; the light's own position counts as inside the cone.
  float ang = len > 0.0 ? acos(clamp(dot(l / len, axis), -1.0, 1.0)) : 0.0;
  float spot = (1.0 - linearstep(ang, LIGHT_APERTURE, LIGHT_APERTURE + LIGHT_FALLBACK)) *
               (1.0 - min(1.0, len / LIGHT_DISTANCE));

  float spotMix = 1.0 - (1.0 - spot) * SPOTLIGHT;
  float k = 1.0 / SCALE;
  int n = DENSITY;
  float fn = float(n);
  float seed = floor(cameraPos.z) + float(SEED) * fn;
  float o = fract(cameraPos.z);
  float alpha = 1.0;
  float previousScale = 0.0;
  vec4 colour = vec4(0.0);
  // A scale of 0 would make every layer's grid infinitely coarse (NaN).
  if (ENABLED != 0 && SCALE > 0.0) {
    for (int i = 1; i <= n; ++i) {
      float fi = float(i);
      float targetScale = k * ((fi - 1.0) * DEPTH_SCALE + 1.0);
      float scale = mix(targetScale, previousScale, o);
      vec2 q = (uv + CAMERA_ROTATION.xy) * scale + cameraPos.xy + 10.0 * hash21(seed + fi);
      float blend = 1.0;
      if (o != 0.0 && (i == 1 || i == n)) {
        float w = fi - o;
        blend = smoothstep(0.0, 1.0, w) * (1.0 - smoothstep(fn - 1.0, fn, w));
      }
      float fog = mix(alpha * DEPTH_ALPHA, alpha, o) * blend;
      colour += cell(q, spotMix) * fog;
      alpha *= DEPTH_ALPHA;
      previousScale = targetScale;
      if (DEBUG_GRID != 0 && min(fract(q).x, fract(q).y) < 0.01) colour.g += (fn + 1.0 - fi) / (fn + 1.0);
    }
  }
  colour *= FADE;
  if (DEBUG_SPOTLIGHT != 0) colour.r = spot;
  fragColor = colour;
}
)";

// The attribute's range; NaN goes to its low end.
float InRange(float v, float lo, float hi) { return v >= lo ? (v <= hi ? v : hi) : lo; }
// The integer goes through the float clamp and is truncated back. Density 35 becomes 20.0 and then
// 20; -3 becomes 0. Integer bounds stay exact.
int InRange(int v, float lo, float hi) { return static_cast<int>(InRange(static_cast<float>(v), lo, hi)); }
template <int N>
glm::vec<N, float> InRange(const glm::vec<N, float>& v, float lo, float hi) {
  glm::vec<N, float> out;
  // Each component is clamped on its own. A colour of (1.2, -0.1, 0.5, NaN) in the range 0 to 1
  // uploads as (1, 0, 0.5, 0).
  for (int i = 0; i < N; ++i) out[i] = InRange(v[i], lo, hi);
  return out;
}

// What the shader receives stays within the attribute's range, whatever a
// file or a driver wrote: the layer count bounds each pixel's loop, and a
// negative size or scale would light every pixel.
template <class T>
void UploadInRange(const CachedUniform<T>& u, float lo, float hi) {
  // Only a temporary copy is clamped. The cached value keeps what was written, so the editor still
  // shows it, while the shader sees the limited value.
  UploadUniform(CachedUniform<T>{u.m_location, InRange(u.m_value, lo, hi)});
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] The program
//-----------------------------------------------------------------------------

const char* AmbientFieldFragment() { return kFieldFragment; }

// Order matters. The source is set only when none was given, so a caller's own fragment source
// wins. The shape constant follows, then the base build compiles and links. Uniform locations can
// only be looked up in the linked program.
void shAmbientParticles::Build() {
  if (m_stages[StageFragment].source == nullptr) m_stages[StageFragment].source = kFieldFragment;
  // The constant must exist before the first compile.
  SetConstInt("CONST_PARTICLE_SHAPE", m_shape, true);
  // Records which shape the compiled code holds, so Bind can tell when the attribute has changed
  // since.
  m_builtShape = m_shape;
  rvProgram2D::Build();
  // Pairs each cached uniform's location slot with its GLSL name, so one loop fills them all after
  // a (re)build.
  struct Named {
    int* location;
    const char* name;
  } const names[] = {
      {&m_seed.m_location, "SEED"},
      {&m_fade.m_location, "FADE"},
      {&m_enabled.m_location, "ENABLED"},
      {&m_color0.m_location, "COLOR0"},
      {&m_color1.m_location, "COLOR1"},
      {&m_globalMotion.m_location, "GLOBAL_MOTION"},
      {&m_blur.m_location, "BLUR"},
      {&m_noiseMotion.m_location, "NOISE_MOTION"},
      {&m_density.m_location, "DENSITY"},
      {&m_scale.m_location, "SCALE"},
      {&m_size.m_location, "SIZE"},
      {&m_depthScale.m_location, "DEPTH_SCALE"},
      {&m_depthAlpha.m_location, "DEPTH_ALPHA"},
      {&m_spotlight.m_location, "SPOTLIGHT"},
      {&m_lightPosXY.m_location, "LIGHT_POSXY"},
      {&m_lightRotZ.m_location, "LIGHT_ROTZ"},
      {&m_lightAperture.m_location, "LIGHT_APERTURE"},
      {&m_lightFallback.m_location, "LIGHT_FALLBACK"},
      {&m_lightDistance.m_location, "LIGHT_DISTANCE"},
      {&m_debugGrid.m_location, "DEBUG_GRID"},
      {&m_debugSpotlight.m_location, "DEBUG_SPOTLIGHT"},
      {&m_cameraPosition.m_location, "CAMERA_POSITION"},
      {&m_cameraRotation.m_location, "CAMERA_ROTATION"},
  };
  for (const Named& n : names) *n.location = Location(n.name);
  // A program of 0 means the build produced nothing to upload into.
  if (m_program != 0) UploadAll();
}

void shAmbientParticles::Bind() {
  // A new shape is a new constant, which marks the stages for a rebuild
  // in the bind below.
  if (m_shape != m_builtShape) SetConstInt("CONST_PARTICLE_SHAPE", m_shape, false);
  m_builtShape = m_shape;
  // The values are uploaded on every bind, after the base bind has made the program current and
  // possibly rebuilt it. Drivers and the editor change them between frames.
  rvProgram2D::Bind();
  UploadAll();
}

// Seed, fade, motion, camera, light rotation and the flags go up as they are. Every other value is
// clamped to the same range its attribute declares in RegisterAttributes.
void shAmbientParticles::UploadAll() const {
  UploadUniform(m_seed);
  UploadUniform(m_fade);
  UploadInRange(m_color0, 0.0f, 1.0f);
  UploadInRange(m_color1, 0.0f, 1.0f);
  UploadUniform(m_globalMotion);
  UploadUniform(m_cameraPosition);
  UploadUniform(m_cameraRotation);
  UploadUniform(m_enabled);
  UploadInRange(m_blur, 0.0f, 1.0f);
  UploadInRange(m_noiseMotion, 0.0f, 1.0f);
  // A density of 0 makes the shader's layer loop run zero times, so the field draws nothing rather
  // than failing.
  UploadInRange(m_density, 0.0f, static_cast<float>(kMaxDensity));
  // A scale of 0 passes the clamp; the shader itself skips the layers when SCALE is not above 0.
  UploadInRange(m_scale, 0.0f, 2.0f);
  UploadInRange(m_depthScale, 0.0f, 1.0f);
  // With SIZE at most 0.5, the centre's wobble radius (0.5 - SIZE) plus the particle's own radius
  // SIZE never exceeds 0.5. Each particle therefore stays inside its grid cell.
  UploadInRange(m_size, 0.0f, 0.5f);
  UploadInRange(m_depthAlpha, 0.0f, 1.0f);
  UploadInRange(m_spotlight, 0.0f, 1.0f);
  UploadInRange(m_lightPosXY, -10.0f, 10.0f);
  UploadUniform(m_lightRotZ);
  UploadInRange(m_lightAperture, 0.0f, kQuarterTurn);
  UploadInRange(m_lightFallback, 0.0f, kQuarterTurn);
  UploadInRange(m_lightDistance, 0.0f, 10.0f);
  UploadUniform(m_debugGrid);
  UploadUniform(m_debugSpotlight);
}

//-----------------------------------------------------------------------------
// [SECTION] Field motion
//-----------------------------------------------------------------------------

glm::vec3 TrackedPoint(const glm::mat4& invView, float distance) {
  // Column 3 of the inverse view is the camera's position and column 2 its z axis. The tracked
  // point lies `distance` along negative z: with an identity matrix and distance 2 it is (0, 0,
  // -2).
  return glm::vec3(invView[3]) - distance * glm::vec3(invView[2]);
}

FieldMotion MoveField(const FieldMotion& before, const glm::mat4& invView, const glm::vec4& cameraMotionScale,
                      const glm::vec3& globalMotion, float dt) {
  // The camera's right, up and z axes in world space.
  const glm::vec3 r(invView[0]), u(invView[1]), z(invView[2]);
  const glm::vec3 tracked = TrackedPoint(invView, cameraMotionScale.w);
  FieldMotion after = before;
  // A camera with a broken matrix leaves the field where it was rather than
  // sending it to NaN for good (the offset is never reset).
  if (std::isfinite(tracked.x) && std::isfinite(tracked.y) && std::isfinite(tracked.z)) {
    // How far the tracked point moved since the last frame, scaled per axis by the xyz of
    // CameraMotionScale; its w is the tracking distance used above. A scale of (1, 1, 0.5, w)
    // halves the depth part of the move.
    const glm::vec3 d = (tracked - before.tracked) * glm::vec3(cameraMotionScale);
    after.tracked = tracked;
    // The move is expressed along the camera's own axes. The z term is subtracted because the
    // shader's depth runs against the matrix's z column.
    after.offset.x += glm::dot(r, d);
    after.offset.y += glm::dot(u, d);
    after.offset.z -= glm::dot(z, d);
  }
  // The drift is GlobalMotion per second times the frame's time, projected on the same axes with
  // the opposite signs. A camera moving right by some amount shifts the offset as the field
  // drifting left by that amount would.
  after.offset.x -= glm::dot(r, globalMotion) * dt;
  after.offset.y -= glm::dot(u, globalMotion) * dt;
  after.offset.z += glm::dot(z, globalMotion) * dt;
  return after;
}

//-----------------------------------------------------------------------------
// [SECTION] Class description and attributes
//-----------------------------------------------------------------------------

namespace {

// The array position is the stored enum value. For shapes it is also CONST_PARTICLE_SHAPE: 0
// Sphere is the shader's default branch, and 1 to 5 are its numbered branches. Reordering a list
// changes both saved files and the drawn shape.
const char* const kBlendNames[4] = {"None", "Alpha", "Add", "Max"};
const char* const kShapeNames[6] = {"Sphere", "Square", "Bubble", "Diamond", "Cross", "Circle"};

// With no target bound, the camera matrix is read from "Default".
const RenderTarget& CurrentTarget() {
  return g_pCurrentRenderTarget ? *g_pCurrentRenderTarget : g_defaultRenderTarget;
}

}  // namespace

ClassDesc* fxAmbientParticles::GetClassDesc() {
  // One descriptor per process, with fxBase as its parent; RegisterAttributes fills it.
  static ClassDesc desc("fxAmbientParticles", fxBase::GetClassDesc(), &fxAmbientParticles::Create);
  return &desc;
}

fxBase* fxAmbientParticles::Create(ClassDesc* desc) { return CreateZeroFilled<fxAmbientParticles>(desc); }

// The shader values are attributes themselves: the editor and the drivers
// write straight into the program's uniform cache.
#define AMBIENT_VALUE(member) RV_OFFSETOF(fxAmbientParticles, m_program.member.m_value)

ClassDesc* fxAmbientParticles::RegisterAttributes() {
  ClassDesc* desc = GetClassDesc();
  using T = fxAmbientParticles;
  // Offsets point either into the effect's own members or, through AMBIENT_VALUE, into the
  // program's uniform cache.
  desc->AddAttribute(AttrBool, "Enabled", RV_OFFSETOF(T, m_enabled));
  desc->AddAttribute(AttrEnum, "BlendMode", RV_OFFSETOF(T, m_blendMode))->SetEnumNames(kBlendNames, 4);
  // Writes the program's shape directly; Bind compares it with the built shape and recompiles on a
  // change.
  desc->AddAttribute(AttrEnum, "Shape", RV_OFFSETOF(T, m_program.m_shape))->SetEnumNames(kShapeNames, 6);
  desc->AddAttribute(AttrInt, "Seed", AMBIENT_VALUE(m_seed));
  // GlobalMotion belongs to the effect, not the program: Update folds it into the field offset and
  // sends the shader's GLOBAL_MOTION as zero.
  desc->AddAttribute(AttrVec3, "GlobalMotion", RV_OFFSETOF(T, m_globalMotion))->SetRange(-10.0f, 10.0f);
  desc->AddAttribute(AttrVec4, "CameraMotionScale", RV_OFFSETOF(T, m_cameraMotionScale))->SetRange(0.0f, 10.0f);
  desc->AddAttribute(AttrFloat, "NoiseMotion", AMBIENT_VALUE(m_noiseMotion))->SetRange(0.0f, 1.0f);
  desc->AddAttribute(AttrVec2, "LightPosXY", AMBIENT_VALUE(m_lightPosXY))->SetRange(-10.0f, 10.0f);
  // Seed and LightRotZ have no range here, and UploadAll sends them unclamped.
  desc->AddAttribute(AttrFloat, "LightRotZ", AMBIENT_VALUE(m_lightRotZ));
  desc->AddAttribute(AttrFloat, "LightAperture", AMBIENT_VALUE(m_lightAperture))->SetRange(0.0f, kQuarterTurn);
  desc->AddAttribute(AttrFloat, "LightFallback", AMBIENT_VALUE(m_lightFallback))->SetRange(0.0f, kQuarterTurn);
  desc->AddAttribute(AttrFloat, "LightDistance", AMBIENT_VALUE(m_lightDistance))->SetRange(0.0f, 10.0f);
  desc->AddAttribute(AttrRGBA, "Color0", AMBIENT_VALUE(m_color0))->SetRange(0.0f, 1.0f);
  desc->AddAttribute(AttrRGBA, "Color1", AMBIENT_VALUE(m_color1))->SetRange(0.0f, 1.0f);
  desc->AddAttribute(AttrFloat, "Scale", AMBIENT_VALUE(m_scale))->SetRange(0.0f, 2.0f);
  desc->AddAttribute(AttrFloat, "Size", AMBIENT_VALUE(m_size))->SetRange(0.0f, 0.5f);
  desc->AddAttribute(AttrFloat, "Blur", AMBIENT_VALUE(m_blur))->SetRange(0.0f, 1.0f);
  desc->AddAttribute(AttrInt, "Density", AMBIENT_VALUE(m_density))->SetRangeInt(0, kMaxDensity);
  desc->AddAttribute(AttrFloat, "zScale", AMBIENT_VALUE(m_depthScale))->SetRange(0.0f, 1.0f);
  desc->AddAttribute(AttrFloat, "zAlpha", AMBIENT_VALUE(m_depthAlpha))->SetRange(0.0f, 1.0f);
  desc->AddAttribute(AttrFloat, "Spotlight", AMBIENT_VALUE(m_spotlight))->SetRange(0.0f, 1.0f);
  // These bools stay on the effect; Update turns the debug ones into the program's int uniforms
  // each frame, and UseStencil sets the stencil state around the draw.
  desc->AddAttribute(AttrBool, "UseStencil", RV_OFFSETOF(T, m_useStencil));
  desc->AddAttribute(AttrBool, "DebugGrid", RV_OFFSETOF(T, m_debugGrid));
  desc->AddAttribute(AttrBool, "DebugLight", RV_OFFSETOF(T, m_debugLight));
  return desc;
}

#undef AMBIENT_VALUE

fxAmbientParticles::fxAmbientParticles(ClassDesc* desc)
    : fxBase(desc),
      m_globalMotion(0.0f),
      m_cameraMotionScale(1.0f),
      m_useStencil(false),
      m_blendMode(BlendAlpha),
      m_enabled(true),
      m_debugLight(false),
      m_debugGrid(false) {
  // Each cell mixes Color0 and Color1 by a per-cell hash, so the defaults give particles from
  // opaque black to white.
  m_program.m_color0.m_value = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
  m_program.m_color1.m_value = glm::vec4(1.0f);
  m_program.m_noiseMotion.m_value = 1.0f;
  m_program.m_lightPosXY.m_value = glm::vec2(1.5f, 0.8f);
  m_program.m_lightRotZ.m_value = 0.7f;
  m_program.m_lightAperture.m_value = 0.15f;
  m_program.m_lightFallback.m_value = 0.15f;
  m_program.m_lightDistance.m_value = 0.25f;
  m_program.m_scale.m_value = 0.5f;
  m_program.m_size.m_value = 0.25f;
  m_program.m_blur.m_value = 0.75f;
  // With these defaults and a scale of 0.5 (k = 2), layer 1's grid scale is 2. Layer 10's is 2 ×
  // (9 × 0.8 + 1) = 16.4, and its weight is 0.8 to the 9th, about 0.13.
  m_program.m_density.m_value = 10;
  m_program.m_depthScale.m_value = 0.8f;
  m_program.m_depthAlpha.m_value = 0.8f;
}

// The program's GL objects go with the effect.
fxAmbientParticles::~fxAmbientParticles() { m_program.Release(); }

//-----------------------------------------------------------------------------
// [SECTION] Per-frame work
//-----------------------------------------------------------------------------

void fxAmbientParticles::Init() {
  // Re-anchored at the current camera: a camera that jumped between two
  // runs does not move the field.
  const glm::vec3 tracked = TrackedPoint(CurrentTarget().m_invView, m_cameraMotionScale.w);
  // A non-finite point keeps the previous anchor, as MoveField does.
  if (std::isfinite(tracked.x) && std::isfinite(tracked.y) && std::isfinite(tracked.z)) m_motion.tracked = tracked;
  m_program.m_timeOffset = 1234.0f;
}

void fxAmbientParticles::Update() {
  m_program.m_fade.m_value = GetFadeFactor();
  // The frame's applied time drives the global drift, so a paused or fixed-step timeline drifts by
  // exactly that step.
  m_motion = MoveField(m_motion, CurrentTarget().m_invView, m_cameraMotionScale, m_globalMotion, m_appliedDelta);
  m_program.m_cameraPosition.m_value = m_motion.offset;
  // Rotation and global motion are both already inside the offset; sending GLOBAL_MOTION too would
  // add the shader's iTime drift on top.
  m_program.m_cameraRotation.m_value = glm::vec3(0.0f);
  m_program.m_globalMotion.m_value = glm::vec3(0.0f);  // the drift already lives in the offset
  m_program.m_enabled.m_value = m_enabled ? 1 : 0;
  m_program.m_debugGrid.m_value = m_debugGrid ? 1 : 0;
  m_program.m_debugSpotlight.m_value = m_debugLight ? 1 : 0;
  // Every value above must be set before this call, which uploads them all and may recompile for a
  // new shape. Blend and stencil state follow the bind.
  m_program.Bind();
  ApplyEffectBlend(m_blendMode, AlphaEquation::SameAsColor);
  // Pixels whose stencil value is 1 are skipped, and the zero write mask keeps the particle pass
  // from changing the stencil.
  if (m_useStencil) {
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_NOTEQUAL, 1, 0xFF);
    glStencilMask(0);
  }
  m_program.DrawFull(0);
  m_program.Unbind();
  // Stencil testing is switched off again only when this effect switched it on.
  if (m_useStencil) {
    glDisable(GL_STENCIL_TEST);
    // A write mask left at 0 would turn every later stencil clear into
    // nothing.
    glStencilMask(0xFF);
  }
}
