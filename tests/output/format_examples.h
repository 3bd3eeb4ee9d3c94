// The reports the format renderers are shown on: the two-requirement
// example, clean, and a small repository with a gap of every kind. Each keeps
// its manifest alive beside the report, since a ReportContext refers to both.
#pragma once

#include <string_view>

#include "trace/trace_fixtures.h"
#include "zandrel/output/formats.h"

namespace zandrel::testing {

struct FormatExample {
  Manifest manifest;
  TraceReport report;

  ReportContext context() const {
    return ReportContext{.report = report, .manifest = manifest, .tool_version = "0.1.0"};
  }
};

// REQ-A-001 (Alpha, FR, doc in a.md:1 and impl in a.rs:2) and REQ-B-001 (no
// title, no type, doc in b.md:3), declared B first: complete, no findings.
inline FormatExample two_requirement_example() {
  Requirement a = requirement("REQ-A-001", {"doc", "impl"});
  a.title = "Alpha";
  a.req_type = "FR";
  FormatExample example;
  example.manifest = manifest_with({requirement("REQ-B-001", {"doc"}), a});
  ScanResult scan;
  scan.hits = {hit("doc", "REQ-B-001", "b.md", 3), hit("doc", "REQ-A-001", "a.md", 1),
               hit("impl", "REQ-A-001", "a.rs", 2)};
  example.report = build_trace(example.manifest, scan);
  return example;
}

// REQ-A-001 (Alpha, FR, must) has doc but lacks impl; REQ-B-001 (should)
// lacks impl and unit; REQ-C-001 (could, NFR) is complete. Besides the three
// missing stages: an undeclared id in ghost.rs:7, a malformed tag in
// bad.md:1 and an unreadable locked.rs. Finding order: missing_stage A impl,
// B impl, B unit; parse_error; scan_error; undeclared_id.
inline FormatExample incomplete_example() {
  Requirement a = requirement("REQ-A-001", {"doc", "impl"});
  a.title = "Alpha";
  a.req_type = "FR";
  Requirement c = requirement("REQ-C-001", {"doc"}, Priority::Could);
  c.req_type = "NFR";
  FormatExample example;
  example.manifest =
      manifest_with({a, requirement("REQ-B-001", {"impl", "unit"}, Priority::Should), c});
  ScanResult scan;
  scan.hits = {hit("doc", "REQ-A-001", "a.md", 1), hit("doc", "REQ-C-001", "c.md", 2),
               hit("impl", "REQ-Z-999", "ghost.rs", 7)};
  scan.parse_errors = {{"bad.md", 1}};
  scan.scan_errors = {{"locked.rs", "Permission denied (os error 13)"}};
  example.report = build_trace(example.manifest, scan);
  return example;
}

}  // namespace zandrel::testing
