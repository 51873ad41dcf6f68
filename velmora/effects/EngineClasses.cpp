// The engine's effects as the layers below them see them: see
// EngineClasses.h.
#include "effects/EngineClasses.h"

#include "core/ClassDesc.h"
#include "effects/buffers/fxBuffer.h"
#include "effects/images/fxAmbientParticles.h"
#include "effects/images/fxImage.h"
#include "effects/images/fxParticleEmitter.h"
#include "effects/music/fxMusic.h"
#include "effects/post/fxPostColorBasic.h"
#include "effects/post/fxPostColorGradingAA.h"
#include "effects/post/fxPostDistortion.h"
#include "effects/post/fxPostVHS.h"
#include "effects/scenes/fxBasicScene.h"
#include "effects/scenes/fxCamera.h"
#include "effects/scenes/fxGLTFLoader.h"
#include "effects/scenes/fxObjLoader.h"
#include "effects/sequencing/fxDemoGlobalParams.h"
#include "effects/sequencing/fxReference.h"
#include "effects/sequencing/fxSequence.h"
#include "effects/shaders/fxBasicShader.h"
#include "effects/shaders/fxShader.h"
#include "effects/vector/fxMorph.h"
#include "effects/vector/fxSVG.h"
#include "effects/vector/fxText.h"
#include "effects/vector/fxTextStash.h"
#include "effects/vector/fxVectorDisplay.h"
#include "render/EffectLink.h"
#include "sequence/fxBase.h"

namespace {

// fxCameraReference registers no attribute of its own: the registry gives
// it the name of the camera it follows. Built once, whatever the number of
// registries built.
ClassDesc* CameraReferenceWithCameraName() {
  // The lookup by name makes a second call a no-op. GetClassDesc hands back the same descriptor
  // every time, so without it each registry build would append another "FxCamera" entry to that
  // shared descriptor.
  ClassDesc* desc = fxCameraReference::GetClassDesc();
  if (FindAttributeInList(desc->m_attributes, "FxCamera") == nullptr)
    desc->AddAttribute(AttrString, "FxCamera", fxCameraReference::CameraNameOffset());
  return desc;
}

}  // namespace

// The engine classes in their fixed registry order.
void BuildClassRegistry(ClassRegistry& registry) {
  // Each line appends one class, so a line's position is its registry index: fxBase is 0 and
  // fxPostColorBasic, the thirtieth line, is 29. Inserting, removing or reordering a line shifts
  // every later index, including the production's three classes that start-up registers behind
  // these.
  RegisterClassDesc(registry, fxBase::RegisterAttributes());
  RegisterClassDesc(registry, fxSequence::RegisterAttributes());
  RegisterClassDesc(registry, fxDemoGlobalParams::RegisterAttributes());
  RegisterClassDesc(registry, fxMusic::RegisterAttributes());
  RegisterClassDesc(registry, fxMusicReference::RegisterAttributes());
  RegisterClassDesc(registry, fxReference::RegisterAttributes());
  // The two basic shaders and fxShader are registered through their descriptors as they stand, not
  // through a RegisterAttributes call.
  RegisterClassDesc(registry, fxBasicShader2d::GetClassDesc());
  RegisterClassDesc(registry, fxBasicShader3d::GetClassDesc());
  RegisterClassDesc(registry, fxBufferDisplay::RegisterAttributes());
  RegisterClassDesc(registry, fxBufferDefault::RegisterAttributes());
  RegisterClassDesc(registry, fxBufferStencil::RegisterAttributes());
  RegisterClassDesc(registry, fxBasicScene::RegisterAttributes());
  RegisterClassDesc(registry, fxCamera::RegisterAttributes());
  // Goes through the helper so the camera reference's descriptor already carries its "FxCamera"
  // attribute when the registry takes it.
  RegisterClassDesc(registry, CameraReferenceWithCameraName());
  RegisterClassDesc(registry, fxImage::RegisterAttributes());
  RegisterClassDesc(registry, fxShaderBase::RegisterAttributes());
  RegisterClassDesc(registry, fxShader::GetClassDesc());
  RegisterClassDesc(registry, fxAmbientParticles::RegisterAttributes());
  RegisterClassDesc(registry, fxVectorDisplay::RegisterAttributes());
  RegisterClassDesc(registry, fxMorph::RegisterAttributes());
  RegisterClassDesc(registry, fxText::RegisterAttributes());
  RegisterClassDesc(registry, fxTextStash::RegisterAttributes());
  RegisterClassDesc(registry, fxSVG::RegisterAttributes());
  RegisterClassDesc(registry, fxPostDistortion::RegisterAttributes());
  RegisterClassDesc(registry, fxPostVHS::RegisterAttributes());
  RegisterClassDesc(registry, fxParticleEmitter::RegisterAttributes());
  RegisterClassDesc(registry, fxObjLoader::RegisterAttributes());
  RegisterClassDesc(registry, fxGLTFLoader::RegisterAttributes());
  RegisterClassDesc(registry, fxPostColorGradingAA::RegisterAttributes());
  RegisterClassDesc(registry, fxPostColorBasic::RegisterAttributes());
}


void ConnectEngineEffects() {
  // Every field gets the address of a function of this layer; assigning the same addresses again
  // leaves the link unchanged, which is why a repeated call changes nothing.
  EffectLink& link = GetEffectLink();
  link.currentTime = &CurrentEffectTime;
  link.currentFade = &CurrentEffectFade;
  link.findBuffer = &FindBufferEffect;
  link.bufferOf = &BufferEffectTarget;
}
