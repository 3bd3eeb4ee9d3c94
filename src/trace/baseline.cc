#include "trace/baseline.h"

#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <utility>

#include "common/text.h"

namespace zandrel {

namespace {

using nlohmann::json;

BaselineError not_a_report(std::string_view what) {
  return BaselineError{"not a schema-1 report: " + std::string(what)};
}

// A string member of a finding as the document gave it.
struct Member {
  enum class State { Absent, String, NotString };
  State state = State::Absent;
  std::string text;  // for State::String
};

// Reads a report as the parser meets its parts, keeping only what a baseline
// needs: the schema version and the key of each finding, never the rest of
// the document. The first fault stops the parser: a syntax error, a number
// out of range, or nesting past MAX_BASELINE_DEPTH. Faults of the report's
// shape are noted as they are met and judged once the whole document has
// been read, in the order a reader of the finished document would find them,
// so that a syntax error anywhere comes first. When a member appears twice
// in one object, the last one counts.
class BaselineReader final : public nlohmann::json_sax<json> {
 public:
  // The baseline the document holds, or what is wrong with it; for after
  // the parse, given whether the parser accepted the document.
  Result<Baseline, BaselineError> finish(bool parsed) && {
    if (failure_) return *std::move(failure_);
    if (!parsed) return BaselineError{"not JSON: it cannot be parsed"};
    if (document_ != Document::Object) return not_a_report("the document is not an object");
    switch (version_) {
      case Version::Absent:
        return not_a_report("no \"schemaVersion\"");
      case Version::NotInteger:
        return not_a_report("\"schemaVersion\" is not a number");
      case Version::Integer:
        if (version_text_ != "1") {
          return not_a_report("\"schemaVersion\" is " + version_text_ + ", not 1");
        }
        break;
    }
    if (!findings_is_array_) return not_a_report("no \"findings\" array");
    if (finding_error_) return *std::move(finding_error_);
    return Baseline{std::move(keys_)};
  }

  bool null() override { return scalar(Scalar::Other, {}); }
  bool boolean(bool) override { return scalar(Scalar::Other, {}); }
  bool number_integer(number_integer_t value) override {
    return scalar(Scalar::Integer, std::to_string(value));
  }
  bool number_unsigned(number_unsigned_t value) override {
    return scalar(Scalar::Integer, std::to_string(value));
  }
  bool number_float(number_float_t, const string_t&) override { return scalar(Scalar::Other, {}); }
  bool string(string_t& value) override { return scalar(Scalar::String, std::move(value)); }
  bool binary(binary_t&) override { return scalar(Scalar::Other, {}); }
  bool start_object(std::size_t) override { return open(true); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    pending_ = Slot::Ignored;
    if (stack_.back() == Container::Report) {
      if (name == "schemaVersion") pending_ = Slot::SchemaVersion;
      if (name == "findings") pending_ = Slot::Findings;
    } else if (stack_.back() == Container::Finding) {
      if (name == "code") pending_ = Slot::Code;
      if (name == "requirementId") pending_ = Slot::RequirementId;
      if (name == "stage") pending_ = Slot::Stage;
      if (name == "path") pending_ = Slot::Path;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const json::exception& error) override {
    if (const auto* syntax = dynamic_cast<const json::parse_error*>(&error)) {
      failure_ = BaselineError{"not JSON: syntax error at byte " + std::to_string(syntax->byte)};
    } else if (dynamic_cast<const json::out_of_range*>(&error) != nullptr) {
      failure_ = BaselineError{"not JSON: a number is too large"};
    } else {
      failure_ = BaselineError{"not JSON: it cannot be parsed"};
    }
    return false;
  }

 private:
  enum class Document { Unseen, Object, NotObject };
  enum class Version { Absent, Integer, NotInteger };
  // What an open array or object is to the report.
  enum class Container { Report, Findings, Finding, Ignored };
  // What the next value is to the report.
  enum class Slot {
    Document,
    SchemaVersion,
    Findings,
    Finding,
    Code,
    RequirementId,
    Stage,
    Path,
    Ignored
  };
  enum class Scalar { Integer, String, Other };

  Slot next_slot() const {
    if (stack_.empty()) return Slot::Document;
    switch (stack_.back()) {
      case Container::Report:
      case Container::Finding:
        return pending_;
      case Container::Findings:
        return Slot::Finding;
      case Container::Ignored:
        break;
    }
    return Slot::Ignored;
  }

  Member& member(Slot slot) {
    switch (slot) {
      case Slot::Code:
        return code_;
      case Slot::RequirementId:
        return requirement_id_;
      case Slot::Stage:
        return stage_;
      default:
        return path_;
    }
  }

  // A new "findings" member: whatever an earlier one held no longer counts.
  void start_findings(bool is_array) {
    findings_is_array_ = is_array;
    keys_.clear();
    finding_error_.reset();
    finding_count_ = 0;
  }

  // A member of the findings array that is not an object.
  void finding_not_object() {
    const size_t index = finding_count_++;
    if (!finding_error_) {
      finding_error_ = not_a_report("findings[" + std::to_string(index) + "] is not an object");
    }
  }

  bool scalar(Scalar kind, std::string text) {
    switch (const Slot slot = next_slot()) {
      case Slot::Document:
        document_ = Document::NotObject;
        break;
      case Slot::SchemaVersion:
        version_ = kind == Scalar::Integer ? Version::Integer : Version::NotInteger;
        version_text_ = std::move(text);
        break;
      case Slot::Findings:
        start_findings(false);
        break;
      case Slot::Finding:
        finding_not_object();
        break;
      case Slot::Code:
      case Slot::RequirementId:
      case Slot::Stage:
      case Slot::Path:
        member(slot) = kind == Scalar::String ? Member{Member::State::String, std::move(text)}
                                              : Member{Member::State::NotString, {}};
        break;
      case Slot::Ignored:
        break;
    }
    return true;
  }

  bool open(bool is_object) {
    if (stack_.size() == MAX_BASELINE_DEPTH) {
      failure_ =
          BaselineError{"nested more than " + std::to_string(MAX_BASELINE_DEPTH) + " levels deep"};
      return false;
    }
    Container container = Container::Ignored;
    switch (const Slot slot = next_slot()) {
      case Slot::Document:
        document_ = is_object ? Document::Object : Document::NotObject;
        if (is_object) container = Container::Report;
        break;
      case Slot::SchemaVersion:
        version_ = Version::NotInteger;
        break;
      case Slot::Findings:
        start_findings(!is_object);
        if (!is_object) container = Container::Findings;
        break;
      case Slot::Finding:
        if (is_object) {
          code_ = requirement_id_ = stage_ = path_ = Member{};
          container = Container::Finding;
        } else {
          finding_not_object();
        }
        break;
      case Slot::Code:
      case Slot::RequirementId:
      case Slot::Stage:
      case Slot::Path:
        member(slot) = Member{Member::State::NotString, {}};
        break;
      case Slot::Ignored:
        break;
    }
    stack_.push_back(container);
    return true;
  }

  bool close() {
    if (stack_.back() == Container::Finding) finish_finding();
    stack_.pop_back();
    return true;
  }

  // The end of a finding's object: its key, or the first thing wrong with it.
  void finish_finding() {
    const size_t index = finding_count_++;
    if (finding_error_) return;
    const std::string where = "findings[" + std::to_string(index) + "]";
    if (code_.state != Member::State::String) {
      finding_error_ = not_a_report(where + " has no \"code\" string");
      return;
    }
    const std::pair<const char*, Member*> optional_members[] = {
        {"requirementId", &requirement_id_}, {"stage", &stage_}, {"path", &path_}};
    FindingKey key{std::move(code_.text), std::nullopt, std::nullopt, std::nullopt};
    std::optional<std::string>* const fields[] = {&key.requirement_id, &key.stage, &key.path};
    for (size_t i = 0; i < std::size(optional_members); ++i) {
      const auto& [name, value] = optional_members[i];
      if (value->state == Member::State::NotString) {
        finding_error_ = not_a_report(where + " has a \"" + name + "\" that is not a string");
        return;
      }
      if (value->state == Member::State::String) *fields[i] = std::move(value->text);
    }
    keys_.push_back(std::move(key));
  }

  std::vector<Container> stack_;  // the arrays and objects open now, outermost first
  Slot pending_ = Slot::Ignored;  // in an object, the slot of the member named last
  Document document_ = Document::Unseen;
  Version version_ = Version::Absent;
  std::string version_text_;  // the integer, as written back
  bool findings_is_array_ = false;
  size_t finding_count_ = 0;                     // members of the findings array met so far
  Member code_, requirement_id_, stage_, path_;  // of the finding being read
  std::vector<FindingKey> keys_;
  std::optional<BaselineError> finding_error_;  // the first finding at fault
  std::optional<BaselineError> failure_;        // what stopped the parser
};

}  // namespace

FindingKey finding_key(const Finding& finding) {
  return FindingKey{finding.code, finding.requirement_id, finding.stage, finding.path};
}

Result<Baseline, BaselineError> parse_baseline(std::string_view json_text) {
  BaselineReader reader;
  const bool parsed = json::sax_parse(json_text.begin(), json_text.end(), &reader);
  return std::move(reader).finish(parsed);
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

// [impl->ZR-BASELINE-001]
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

std::vector<FindingKey> fixed_findings(const Baseline& baseline,
                                       const std::vector<Finding>& findings) {
  std::map<FindingKey, size_t> current;
  for (const Finding& finding : findings) ++current[finding_key(finding)];
  std::vector<FindingKey> fixed;
  for (const FindingKey& key : baseline.findings) {
    const auto it = current.find(key);
    if (it != current.end() && it->second > 0) {
      --it->second;
    } else {
      fixed.push_back(key);
    }
  }
  return fixed;
}

}  // namespace zandrel
