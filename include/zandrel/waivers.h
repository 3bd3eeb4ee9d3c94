// Waivers in the trace: the manifest's agreed exceptions applied to a
// report as of a given day, with the register of every waived stage and the
// findings of waivers that expired or are no longer needed.
#pragma once

#include "zandrel/export.h"
#include "zandrel/manifest.h"
#include "zandrel/trace.h"

namespace zandrel {

// Applies the waivers of `manifest` to `report` (built from it, with test
// results bound first when there are any) as of `today`, which the caller
// supplies: nothing here reads a clock. Returns the report with
// `report.waivers` listing every stage a waiver names and each such stage's
// `waiver` status:
// - a stage with evidence of its own (tags, sign-offs or bound tests), or
//   one the requirement does not require, is Unneeded: it is judged as
//   before, and a "waiver_unneeded" finding (severity could) says the
//   waiver can go;
// - otherwise, a waiver whose `expires` is before `today` is Expired: the
//   stage stays incomplete with its "missing_stage" finding, and a
//   "waiver_expired" finding (the requirement's priority) says so;
// - otherwise the waiver is Active: the stage counts as complete and its
//   "missing_stage" finding is dropped.
// Waiver findings point at the waiver's line of zandrel.toml. A manifest
// without waivers leaves the report as it is. Cannot fail.
ZANDREL_EXPORT TraceReport apply_waivers(TraceReport report, const Manifest& manifest,
                                         CalendarDate today);

}  // namespace zandrel
