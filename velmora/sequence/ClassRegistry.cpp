// The effect class registry and the creation of effects from sequence items.
// See ClassRegistry.h.
#include "sequence/ClassRegistry.h"

#include "core/AppLog.h"
#include "core/ClassDesc.h"
#include "sequence/fxBase.h"

namespace {

// The list itself never depends on when it was first read: it is made
// empty and filled by InstallClassRegistry alone.
ClassRegistry& Registry() {
  static ClassRegistry registry;
  return registry;
}

bool s_installed = false;
int s_readsBeforeStartUp = 0;
ClassRegistryCheck s_check = nullptr;

constexpr const char* kReadBeforeStartUp =
    "[Registry] read before start-up: no effect class is installed yet (call ConnectEngineLayers first)\n";

}  // namespace

void InstallClassRegistry(ClassRegistryBuilder builder) {
  if (s_installed || !builder) return;
  s_installed = true;
  builder(Registry());
}

bool ClassRegistryInstalled() { return s_installed; }

ClassRegistry& GetClassRegistry() {
  if (!s_installed) {
    // One line for the first read, and the check for every read: a tool
    // that reads in a loop does not flood its log.
    if (s_readsBeforeStartUp++ == 0) AppLog::Get().AddLog("%s", kReadBeforeStartUp);
    if (s_check) s_check(kReadBeforeStartUp);
  }
  return Registry();
}

void SetClassRegistryCheck(ClassRegistryCheck check) {
  s_check = check;
  if (s_check && s_readsBeforeStartUp > 0) s_check(kReadBeforeStartUp);
}

void RegisterClassDesc(ClassRegistry& registry, ClassDesc* desc) {
  desc->m_registryIndex = static_cast<int>(registry.size());
  registry.push_back(desc);
}

fxBase* CreateFxFromJson(const ClassRegistry& registry, const Json::Value& item, rvSequence* owner) {
  if (!item.isObject()) return nullptr;
  const Json::Value& className = item["Class"];
  if (!className.isString()) return nullptr;
  const std::string name = className.asString();

  ClassDesc* desc = nullptr;
  for (ClassDesc* candidate : registry) {
    if (candidate->m_name == name) {
      desc = candidate;
      break;
    }
  }
  if (!desc || !desc->m_create) return nullptr;
  fxBase* fx = desc->m_create(desc);
  if (!fx) return nullptr;

  // Loading hooks may reach the sequence through the owner; the sequence sets
  // it for good when it appends the effect.
  const Json::Value& properties = item["Properties"];
  fx->m_owner = owner;
  fx->LoadAttributes(properties);
  fx->LoadAttributes(item["PropertiesDynamic"]);
  fx->LoadDrivers(properties);
  fx->m_owner = nullptr;
  return fx;
}
