// Small builders for manifests and scans, shared by the trace and output
// tests, so that each test states only what it is about.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "zandrel/manifest.h"
#include "zandrel/tag.h"
#include "zandrel/trace.h"

namespace zandrel {

// Readable failure output for the report records.
inline void PrintTo(const FileEvidence& e, std::ostream* os) {
  *os << "File{" << e.path << ":" << e.line << "}";
}
inline void PrintTo(const ExternalEvidence& e, std::ostream* os) {
  *os << "External{" << e.url << "}";
}
inline void PrintTo(const Finding& f, std::ostream* os) {
  *os << "{" << f.code << " sev=" << static_cast<int>(f.severity);
  if (f.requirement_id) *os << " id=" << *f.requirement_id;
  if (f.stage) *os << " stage=" << *f.stage;
  if (f.criterion) *os << " criterion=" << *f.criterion;
  if (f.path) *os << " path=" << *f.path;
  if (f.line) *os << " line=" << *f.line;
  *os << " msg=" << f.message << "}";
}

}  // namespace zandrel

namespace zandrel::testing {

inline Requirement requirement(std::string id, std::vector<std::string> required_stages,
                               Priority priority = Priority::Must) {
  Requirement r;
  r.id = std::move(id);
  r.required_stages = std::move(required_stages);
  r.priority = priority;
  return r;
}

inline TagHit hit(std::string stage, std::string id, std::string path, uint64_t line) {
  return TagHit{std::move(stage), std::move(id), std::move(path), line};
}

inline Manifest manifest_with(std::vector<Requirement> requirements,
                              std::vector<std::string> custom_stages = {},
                              std::vector<Signoff> signoffs = {}) {
  Manifest m;
  m.roots = {"."};
  m.requirements = std::move(requirements);
  for (std::string& name : custom_stages)
    m.custom_stages.push_back({std::move(name), std::nullopt});
  m.signoffs = std::move(signoffs);
  return m;
}

inline Evidence file(std::string path, uint64_t line) {
  return FileEvidence{std::move(path), line};
}
inline Evidence external(std::string url) { return ExternalEvidence{std::move(url)}; }

// The entry of `id`; fails the test (and returns a blank entry) when absent.
inline const RequirementTrace& entry_of(const TraceReport& report, std::string_view id) {
  for (const RequirementTrace& entry : report.requirements) {
    if (entry.id == id) return entry;
  }
  ADD_FAILURE() << "no entry " << id;
  static const RequirementTrace blank;
  return blank;
}

}  // namespace zandrel::testing
