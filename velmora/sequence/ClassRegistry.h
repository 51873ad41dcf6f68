// The effect class registry: the process-wide, ordered list of every effect
// class the player knows. Start-up installs it once, whole: the builder the
// shell hands over appends the engine classes in their fixed order, then the
// production's behind them (indices 0-32).
// A class's position is its registry index. CreateFxFromJson turns one item
// of a sequence file into a new effect with its properties and drivers.
// Depends on the class descriptions (core) and the effect base; owns only
// the list (the class descriptions live for the whole run).
#pragma once
#include <json/json.h>

#include <vector>

class ClassDesc;
class fxBase;
class rvSequence;

using ClassRegistry = std::vector<ClassDesc*>;

// The classes live in the layers above: start-up hands over the function
// that lists them all. The first call fills the list with it; a later call
// adds nothing.
using ClassRegistryBuilder = void (*)(ClassRegistry& registry);
void InstallClassRegistry(ClassRegistryBuilder builder);
bool ClassRegistryInstalled();

// The list start-up installed. A read before start-up is a fault of the
// caller: it logs a line and calls the check the process set (tests make
// it an assertion) and returns the list as it is, empty; nothing freezes,
// start-up fills the same list later.
ClassRegistry& GetClassRegistry();
using ClassRegistryCheck = void (*)(const char* message);
// Reads made before the check is set are reported to it at once.
void SetClassRegistryCheck(ClassRegistryCheck check);

// Stores the list size as the description's registry index, then appends it.
void RegisterClassDesc(ClassRegistry& registry, ClassDesc* desc);

// A new effect (state 0) for a sequence item, or null when its "Class" names
// no registered class.
fxBase* CreateFxFromJson(const ClassRegistry& registry, const Json::Value& item, rvSequence* owner);
