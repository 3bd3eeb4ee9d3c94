#include "trace/baseline.h"

#include <map>
#include <nlohmann/json.hpp>

#include "common/text.h"

namespace zandrel {

namespace {

using nlohmann::json;

BaselineError not_a_report(std::string_view what) {
  return BaselineError{"not a schema-1 report: " + std::string(what)};
}

// The string member `name` of `object`, absent when there is none; an error
// when it holds anything but a string.
Result<std::optional<std::string>, BaselineError> optional_string(const json& object,
                                                                  const char* name,
                                                                  const std::string& where) {
  const auto it = object.find(name);
  if (it == object.end()) return std::optional<std::string>();
  if (!it->is_string()) {
    return not_a_report(where + " has a \"" + name + "\" that is not a string");
  }
  return std::optional<std::string>(it->get<std::string>());
}

}  // namespace

FindingKey finding_key(const Finding& finding) {
  return FindingKey{finding.code, finding.requirement_id, finding.stage, finding.path};
}

Result<Baseline, BaselineError> parse_baseline(std::string_view json_text) {
  json document;
  try {
    document = json::parse(json_text);
  } catch (const json::parse_error& e) {
    return BaselineError{"not JSON: syntax error at byte " + std::to_string(e.byte)};
  } catch (const json::out_of_range&) {
    return BaselineError{"not JSON: a number is too large"};
  } catch (const json::exception&) {
    return BaselineError{"not JSON: it cannot be parsed"};
  }
  if (!document.is_object()) return not_a_report("the document is not an object");
  const auto version = document.find("schemaVersion");
  if (version == document.end()) return not_a_report("no \"schemaVersion\"");
  if (!version->is_number_integer()) return not_a_report("\"schemaVersion\" is not a number");
  if (*version != 1) return not_a_report("\"schemaVersion\" is " + version->dump() + ", not 1");
  const auto findings = document.find("findings");
  if (findings == document.end() || !findings->is_array()) {
    return not_a_report("no \"findings\" array");
  }
  Baseline baseline;
  baseline.findings.reserve(findings->size());
  for (size_t i = 0; i < findings->size(); ++i) {
    const json& entry = (*findings)[i];
    const std::string where = "findings[" + std::to_string(i) + "]";
    if (!entry.is_object()) return not_a_report(where + " is not an object");
    const auto code = entry.find("code");
    if (code == entry.end() || !code->is_string()) {
      return not_a_report(where + " has no \"code\" string");
    }
    FindingKey key{code->get<std::string>(), std::nullopt, std::nullopt, std::nullopt};
    auto requirement_id = optional_string(entry, "requirementId", where);
    if (!requirement_id.ok()) return requirement_id.error();
    auto stage = optional_string(entry, "stage", where);
    if (!stage.ok()) return stage.error();
    auto path = optional_string(entry, "path", where);
    if (!path.ok()) return path.error();
    key.requirement_id = std::move(requirement_id).value();
    key.stage = std::move(stage).value();
    key.path = std::move(path).value();
    baseline.findings.push_back(std::move(key));
  }
  return baseline;
}

Result<Baseline, BaselineError> read_baseline(const std::filesystem::path& path) {
  const Result<std::string, ReadError> text = read_text_file(path);
  if (!text.ok()) {
    return BaselineError{"cannot read baseline " + path.string() + ": " + text.error().message};
  }
  Result<Baseline, BaselineError> parsed = parse_baseline(text.value());
  if (!parsed.ok()) {
    return BaselineError{"baseline " + path.string() + " is " + parsed.error().message};
  }
  return parsed;
}

std::vector<bool> mark_new_findings(const Baseline& baseline,
                                    const std::vector<Finding>& findings) {
  std::map<FindingKey, size_t> unmatched;
  for (const FindingKey& key : baseline.findings) ++unmatched[key];
  std::vector<bool> is_new;
  is_new.reserve(findings.size());
  for (const Finding& finding : findings) {
    const auto it = unmatched.find(finding_key(finding));
    if (it != unmatched.end() && it->second > 0) {
      --it->second;
      is_new.push_back(false);
    } else {
      is_new.push_back(true);
    }
  }
  return is_new;
}

}  // namespace zandrel
