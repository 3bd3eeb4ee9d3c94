/*
 * Looks up built-in stages and joins them with custom ones into a single set. The names come from
 * BUILTIN_STAGES; a private table adds the descriptions and is tied to those names at compile
 * time.
 */
#include "vocabulary/stages.h"

#include <algorithm>
#include <array>

namespace zandrel {
namespace {

struct BuiltinStage {
  std::string_view name;
  std::string_view description;
};

constexpr std::array<BuiltinStage, BUILTIN_STAGES.size()> BUILTIN_STAGE_TABLE = {{
    {"doc", "documentation"},
    {"impl", "implementation"},
    {"unit", "unit test"},
    {"int", "integration test"},
}};

// Compares position by position, because the array's size alone does not catch a forgotten row:
// the last element would be value-initialised, with an empty name, and still compile.
constexpr bool table_follows_builtin_stages() {
  for (size_t i = 0; i < BUILTIN_STAGES.size(); ++i) {
    if (BUILTIN_STAGE_TABLE[i].name != BUILTIN_STAGES[i]) return false;
  }
  return true;
}
static_assert(table_follows_builtin_stages(),
              "each built-in stage has its description, in the order of BUILTIN_STAGES");

}  // namespace

bool is_builtin_stage(std::string_view name) {
  return std::find(BUILTIN_STAGES.begin(), BUILTIN_STAGES.end(), name) != BUILTIN_STAGES.end();
}

std::string_view builtin_stage_description(std::string_view stage) {
  for (const BuiltinStage& entry : BUILTIN_STAGE_TABLE) {
    if (entry.name == stage) return entry.description;
  }
  // An empty view is the answer for a custom stage too, so callers must handle a stage without a
  // description.
  return {};
}

// [impl->ZR-MANIFEST-STAGES-001]
StageSet stage_set(std::span<const CustomStage> custom_stages) {
  StageSet stages;
  stages.reserve(BUILTIN_STAGES.size() + custom_stages.size());
  for (std::string_view stage : BUILTIN_STAGES) stages.emplace(stage);
  for (const CustomStage& stage : custom_stages) stages.insert(stage.name);
  return stages;
}

StageSet builtin_stage_set() { return stage_set({}); }

bool is_valid_custom_stage_name(std::string_view name) { return is_stage_name(name); }

}  // namespace zandrel
