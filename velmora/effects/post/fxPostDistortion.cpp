// The ripple pass. See fxPostDistortion.h.
//
// [SECTION] Stage text
// [SECTION] Program
// [SECTION] Class description and attributes
#include "effects/post/fxPostDistortion.h"

//-----------------------------------------------------------------------------
// [SECTION] Stage text
//-----------------------------------------------------------------------------

namespace {

// The fragment stage receives fragCoord in pixels, so it divides by iResolution. p runs -1..1 over
// the region, and the wave reaches a pixel once t > 0. For example, with speed 20 and period 3, a
// pixel at distance 1 from POSITION starts moving 0.15 s after BUMP_START. The division scales p
// about the region's centre. A BUMP_COLOR of 1 scales brightness by the same factor. The debug red
// appears only inside the radius and only after the front has passed.
const char* const kRippleFragment = R"(SHADER_HEADER
in vec2 fragCoord;
out vec4 fragColor;
uniform sampler2D iChannel0;
uniform vec4 iRegionUV;
uniform vec2 POSITION;
uniform vec2 BUMP_HEIGHTS;
uniform float BUMP_RANGE_RADIUS;
uniform float BUMP_RANGE_RAMP;
uniform float BUMP_PERIOD;
uniform float BUMP_SPEED;
uniform float BUMP_ATTENUATION;
uniform float BUMP_START;
uniform float BUMP_COLOR;
uniform int BUMP_DEBUG;
)" POST_REGION_GLSL R"(
void main()
{
  vec2 uv0 = fragCoord / iResolution.xy;
  if (OutsideRegion(uv0)) {
    fragColor = texture(iChannel0, uv0);
    return;
  }
  vec2 p = 2.0 * RegionCoord(uv0) - 1.0;
  float factor = 1.0;
  float debug = 0.0;
  float dist = length(p - POSITION);
  float t = (iTime - BUMP_START) * BUMP_SPEED - dist * BUMP_PERIOD;
  if (t > 0.0) {
    float kRange = pow(BUMP_RANGE_RADIUS <= 0.0 ? 1.0 : 1.0 - min(dist / BUMP_RANGE_RADIUS, 1.0), BUMP_RANGE_RAMP);
    float dh = smoothstep(0.0, 1.57, t) * mix(BUMP_HEIGHTS.x, BUMP_HEIGHTS.y, sin(t));
    factor = 1.0 + dh * kRange * exp(-0.02 * (t + dist) * BUMP_ATTENUATION);
    p /= factor;
    if (BUMP_DEBUG == 1) debug = step(dist, BUMP_RANGE_RADIUS);
  }
  vec4 col = texture(iChannel0, RegionToTexture((p + 1.0) * 0.5)) + vec4(debug, 0.0, 0.0, 0.0);
  col.rgb *= mix(1.0, factor, BUMP_COLOR);
  fragColor = clamp(col, 0.0, 1.0);
}
)";

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Program
//-----------------------------------------------------------------------------

shPostDistortion::shPostDistortion() : shPostRegionPass("fxPostDistortion") {
  // With heights 0 and 0.4, sin(t) swings dh between -0.4 and 0.4. The attenuation of 8 makes the
  // envelope exp(-0.16 * (t + dist)). Position, range radius, start and debug get no value here. A
  // range radius of 0 or below gives kRange 1, so the whole region ripples.
  m_bumpHeights.m_value = glm::vec2(0.0f, 0.4f);
  m_bumpRangeRamp.m_value = 1.0f;
  m_bumpPeriod.m_value = 3.0f;
  m_bumpSpeed.m_value = 20.0f;
  m_bumpAttenuation.m_value = 8.0f;
  m_bumpColor.m_value = 1.0f;
}

void shPostDistortion::Build() {
  // The vertex text is null, so the 2D program keeps its pixel-coordinate stage. When the build
  // fails, no locations are looked up and Bind uploads nothing.
  if (!BuildPass(nullptr, kRippleFragment)) return;
  Locate(m_channel0, "iChannel0");
  Locate(m_regionUV, "iRegionUV");
  Locate(m_position, "POSITION");
  Locate(m_bumpHeights, "BUMP_HEIGHTS");
  Locate(m_bumpRangeRadius, "BUMP_RANGE_RADIUS");
  Locate(m_bumpRangeRamp, "BUMP_RANGE_RAMP");
  Locate(m_bumpPeriod, "BUMP_PERIOD");
  Locate(m_bumpSpeed, "BUMP_SPEED");
  Locate(m_bumpAttenuation, "BUMP_ATTENUATION");
  Locate(m_bumpStart, "BUMP_START");
  Locate(m_bumpColor, "BUMP_COLOR");
  Locate(m_bumpDebug, "BUMP_DEBUG");
  // The region is uploaded here and by SetFullRegion and DrawRect, so UploadAll leaves it out.
  UploadUniform(m_regionUV);
  UploadAll();
}

void shPostDistortion::UploadAll() const {
  UploadUniform(m_channel0);
  UploadUniform(m_position);
  UploadUniform(m_bumpHeights);
  // A float uniform added to the class needs both a Locate call in Build and an entry in this
  // list.
  for (const CachedUniform<float>* u : {&m_bumpRangeRadius, &m_bumpRangeRamp, &m_bumpPeriod, &m_bumpSpeed,
                                      &m_bumpAttenuation, &m_bumpStart, &m_bumpColor}) {
    UploadUniform(*u);
  }
  UploadUniform(m_bumpDebug);
}

void shPostDistortion::Bind() {
  // The copy comes first because it binds the program. A program of 0 means the build failed, so
  // no uniform is uploaded.
  BindTargetCopy();
  if (m_program == 0) return;
  m_channel0.m_value = 0;
  // Resets any rectangle a previous DrawRect left, so every frame starts from the whole target.
  SetFullRegion();
  UploadAll();
}

//-----------------------------------------------------------------------------
// [SECTION] Class description and attributes
//-----------------------------------------------------------------------------

ClassDesc* fxPostDistortion::GetClassDesc() {
  // A function-local static: one description for the process, with fxBase's description as parent.
  static ClassDesc desc("fxPostDistortion", fxBase::GetClassDesc(), &fxPostDistortion::Create);
  return &desc;
}

fxBase* fxPostDistortion::Create(ClassDesc* desc) { return CreateZeroFilled<fxPostDistortion>(desc); }

// The byte offset of a cached uniform's value inside the effect. The editor writes straight into
// m_value, and the next Bind sends that value.
#define RIPPLE_OFFSET(member) RV_OFFSETOF(fxPostDistortion, m_program.member.m_value)

ClassDesc* fxPostDistortion::RegisterAttributes() {
  ClassDesc* desc = GetClassDesc();
  desc->AddAttribute(AttrVec2, "Position", RIPPLE_OFFSET(m_position))->SetRange(-1.0f, 1.0f);
  desc->AddAttribute(AttrVec2, ">.BumpHeights", RIPPLE_OFFSET(m_bumpHeights))->SetRange(0.0f, 2.0f);
  desc->AddAttribute(AttrFloat, "  BumpRangeRadius", RIPPLE_OFFSET(m_bumpRangeRadius))->SetRange(0.0f, 1.0f);
  desc->AddAttribute(AttrFloat, "  BumpRangeRamp", RIPPLE_OFFSET(m_bumpRangeRamp))->SetRange(0.1f, 10.0f);
  desc->AddAttribute(AttrFloat, "  BumpPeriod", RIPPLE_OFFSET(m_bumpPeriod))->SetRange(0.0f, 10.0f);
  // The default speed (20) lies outside the editor range: kept as designed.
  desc->AddAttribute(AttrFloat, "  BumpSpeed", RIPPLE_OFFSET(m_bumpSpeed))->SetRange(-10.0f, 10.0f);
  desc->AddAttribute(AttrFloat, "  BumpAttenuation", RIPPLE_OFFSET(m_bumpAttenuation))->SetRange(0.0f, 30.0f);
  // No range is set, because the start is a time on the effect's clock.
  desc->AddAttribute(AttrFloat, "  BumpStart", RIPPLE_OFFSET(m_bumpStart));
  desc->AddAttribute(AttrFloat, "  BumpColor", RIPPLE_OFFSET(m_bumpColor))->SetRange(0.0f, 1.0f);
  desc->AddAttribute(AttrBool, "  BumpDebug", RIPPLE_OFFSET(m_bumpDebug));
  return desc;
}

#undef RIPPLE_OFFSET

fxPostDistortion::fxPostDistortion(ClassDesc* desc) : fxBase(desc) {}

// The destructor is where the program's GL objects go: no Kill is declared.
fxPostDistortion::~fxPostDistortion() { m_program.Release(); }

// Every Init builds the program again.
void fxPostDistortion::Init() { m_program.Build(); }

void fxPostDistortion::Update() {
  // Alpha is not written, so the target keeps its alpha even though the stage clamps it.
  m_program.Bind();
  m_program.DrawPass(false);
}
