// The stage vocabulary inside the library: the grammar of a stage name as
// the scanner's hot path needs it, and what the built-in stages mean.
#pragma once

#include <string_view>

#include "zandrel/vocabulary.h"

namespace zandrel {

// [a-z][a-z0-9_-]*: the stage-name grammar, defined here so that the tag
// scanner can inline it. is_valid_custom_stage_name is this function.
inline bool is_stage_name(std::string_view name) {
  if (name.empty() || !(name[0] >= 'a' && name[0] <= 'z')) return false;
  for (char c : name.substr(1)) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
  }
  return true;
}

// True for the names of BUILTIN_STAGES.
bool is_builtin_stage(std::string_view name);

// What the built-in stage `stage` stands for ("documentation" for "doc",
// "unit test" for "unit"); empty for any other name.
std::string_view builtin_stage_description(std::string_view stage);

}  // namespace zandrel
