// The rules of `[[waivers]]`: each entry checked against the requirements,
// the stage set and the waivers before it. Internal to the manifest module.
#pragma once

#include <string_view>
#include <unordered_set>
#include <vector>

#include "manifest/raw.h"
#include "zandrel/manifest.h"
#include "zandrel/result.h"
#include "zandrel/vocabulary.h"

namespace zandrel {

// The waivers of `raw`, validated in file order against the declared
// requirement `ids` and `stage_set`. Fails with the ManifestError of the
// first entry that breaks a rule: an undeclared requirement, both or neither
// of `stage` and `stages`, an empty `stages`, an invalid stage, an unknown
// category, a blank reason, approver or url, or a stage of a requirement
// that an earlier waiver (or the same one) already waives.
Result<std::vector<Waiver>, ManifestError> validate_waivers(
    const std::vector<RawWaiver>& raw, const std::unordered_set<std::string_view>& ids,
    const StageSet& stage_set);

}  // namespace zandrel
