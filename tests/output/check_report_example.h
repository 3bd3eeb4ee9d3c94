// The two-requirement report the check formats are shown on: a finding at
// each severity, one anchored to a file and two to the manifest.
#pragma once

#include "trace/trace_fixtures.h"
#include "zandrel/manifest.h"
#include "zandrel/output/formats.h"
#include "zandrel/trace.h"

namespace zandrel::testing {

// zandrel.toml declares REQ-A-001 ("Alpha", could, doc and impl) at line 1
// and REQ-B-001 (should, doc) at line 6; a.md:1 tags REQ-A-001 doc and
// src/ghost.rs:7 tags the undeclared REQ-Z-999. Findings, in report order:
// missing_stage REQ-A-001 impl (could), missing_stage REQ-B-001 doc
// (should), undeclared_id REQ-Z-999 (must).
struct CheckReportExample {
  CheckReportExample() {
    Requirement a = requirement("REQ-A-001", {"doc", "impl"}, Priority::Could);
    a.title = "Alpha";
    a.line = 1;
    Requirement b = requirement("REQ-B-001", {"doc"}, Priority::Should);
    b.line = 6;
    manifest = manifest_with({a, b});
    ScanResult scan;
    scan.hits = {hit("doc", "REQ-A-001", "a.md", 1), hit("impl", "REQ-Z-999", "src/ghost.rs", 7)};
    report = build_trace(manifest, scan);
  }

  ReportContext context() const {
    return ReportContext{.report = report, .manifest = manifest, .tool_version = "0.1.0"};
  }

  Manifest manifest;
  TraceReport report;
};

}  // namespace zandrel::testing
