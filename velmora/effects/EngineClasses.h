// The engine's effects as the layers below them see them.
//
// The class registry, the render layer's texture slots and program clocks
// know effects only through registration points of their own; this module
// offers what fills them: the engine classes in their fixed registry order
// (BuildClassRegistry, which start-up installs with the production's behind
// them) and the render layer's EffectLink (the clocks of the effect being
// drawn, render-target effects found by name), which ConnectEngineEffects
// fills. Start-up (the shell's ConnectEngineLayers) uses both, once.
#pragma once
#include "sequence/ClassRegistry.h"

// Appends the engine classes in their fixed registry order.
void BuildClassRegistry(ClassRegistry& registry);

// Fills the render layer's EffectLink; calling it again changes nothing.
void ConnectEngineEffects();
