#!/usr/bin/env bash
# Runs the official SARIF validator (installed by scripts/install-deps.sh) with
# the code-scanning and SARIF rules over `zandrel check --format sarif` for the
# demo repository, for a generated repository that holds every finding code
# a check can raise, at every severity, and for that repository compared
# against a baseline (results new, unchanged and absent), and for one with waivers (a
# suppressed result). Fails on any error or warning of the
# validator other than the driver's missing informationUri.
# Usage: validate_sarif.sh ZANDREL_BINARY SOURCE_DIR
set -euo pipefail

zandrel=$1
source_dir=$2
package="$source_dir/.tools/node/node_modules/@microsoft/sarif-multitool"
if ! validator=$(node -p "require(process.argv[1])" "$package" 2>/dev/null) ||
   [[ ! -x "$validator" ]]; then
  echo "FAIL: the SARIF validator is not installed in $source_dir/.tools/node;" \
       "run scripts/install-deps.sh" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'chmod -R u+rwX "$work"; rm -rf "$work"' EXIT

# A repository with a missing stage at each severity, a malformed tag, tags
# naming undeclared ids in files whose names need encoding, and files the
# scan cannot read.
repo="$work/every code"
mkdir -p "$repo/src" "$repo/docs"
cat > "$repo/zandrel.toml" <<'TOML'
[[requirements]]
id = "REQ-MUST-001"
title = "Sessions expire after thirty idle minutes"
required_stages = ["doc", "impl"]

[[requirements]]
id = "REQ-SHOULD-001"
title = "Login failures are logged with the client address"
priority = "should"
required_stages = ["unit"]

[[requirements]]
id = "REQ-COULD-001"
title = "The login page offers a dark theme"
priority = "could"
required_stages = ["doc"]
TOML
printf '# Sessions\n\n[doc->REQ-MUST-001]\nSee [doc -> REQ-MUST-001] too.\n' > "$repo/docs/sessions.md"
printf '// [impl->REQ-GHOST-001]\n' > "$repo/src/we ird#1%?.rs"
accented="$repo/src/$(printf 'caf\xc3\xa9 \xe2\x80\x94 \xe6\x97\xa5\xe6\x9c\xac')"  # "café — 日本"
mkdir -p "$accented"
printf '// [impl->REQ-GHOST-002]\n' > "$accented/a.rs"
printf '// [impl->REQ-GHOST-003]\n' > "$repo/src/back\\slash:colon,comma.rs"
printf '// [impl->REQ-GHOST-004]\n' > "$repo/src/$(printf 'not-utf8-\xff')name.rs"
printf '// caf\xe9 [impl->REQ-MUST-001]\n' > "$repo/src/latin1.rs"  # not UTF-8: a scan error
if [[ $(id -u) -ne 0 ]]; then
  # Permissions stop only other users than root.
  printf '// [impl->REQ-MUST-001]\n' > "$repo/src/locked.rs"
  chmod 000 "$repo/src/locked.rs"
fi

status=0
"$zandrel" check --root "$source_dir/examples/demo" --format sarif > "$work/demo.sarif" || status=$?
[[ $status -eq 0 ]] || { echo "FAIL: check of the demo exited $status" >&2; exit 1; }
status=0
"$zandrel" check --root "$repo" --format sarif > "$work/every-code.sarif" || status=$?
[[ $status -eq 1 ]] || { echo "FAIL: check of the generated repository exited $status" >&2; exit 1; }

# The generated log must really hold every code a check raises, at every level.
python3 - "$work/every-code.sarif" <<'PY'
import json, sys
run = json.load(open(sys.argv[1], encoding="utf-8"))["runs"][0]
rules = [rule["id"] for rule in run["tool"]["driver"]["rules"]]
codes = {result["ruleId"] for result in run["results"]}
levels = {result["level"] for result in run["results"]}
want_rules = ["missing_stage", "parse_error", "requirement_quality", "scan_error", "undeclared_id"]
problems = []
if rules != want_rules:
    problems.append(f"rules {rules}, want {want_rules}")
if codes != set(want_rules) - {"requirement_quality"}:
    problems.append(f"result codes {sorted(codes)}")
if levels != {"error", "warning", "note"}:
    problems.append(f"result levels {sorted(levels)}")
for problem in problems:
    print(f"FAIL: the generated repository's log: {problem}", file=sys.stderr)
sys.exit(1 if problems else 0)
PY

# Against a baseline that lacks one of today's findings and holds two that
# are gone: every result has a baselineState, and the gone ones are absent.
"$zandrel" check --root "$repo" --format json --fail-on never > "$work/today.json"
python3 - "$work/today.json" "$work/baseline.json" <<'PY'
import json, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
report["findings"] = report["findings"][1:] + [
    {"code": "missing_stage", "severity": "must", "requirementId": "REQ-GONE-001",
     "stage": "impl", "message": "Requirement is missing implementation evidence"},
    {"code": "parse_error", "severity": "must", "path": "src/gone.rs", "line": 3,
     "message": "Tag-shaped token does not match [stage->REQ-ID]"},
]
json.dump(report, open(sys.argv[2], "w", encoding="utf-8"), indent=2)
PY
status=0
"$zandrel" check --root "$repo" --format sarif --baseline "$work/baseline.json" \
  > "$work/baseline.sarif" 2> "$work/baseline.err" || status=$?
[[ $status -eq 1 ]] || { echo "FAIL: check against the baseline exited $status" >&2; exit 1; }
python3 - "$work/baseline.sarif" "$work/baseline.err" <<'PY'
import json, sys
results = json.load(open(sys.argv[1], encoding="utf-8"))["runs"][0]["results"]
states = [result.get("baselineState") for result in results]
want = ["new"] + ["unchanged"] * (len(results) - 3) + ["absent", "absent"]
problems = []
if states != want:
    problems.append(f"baseline states {states}, want {want}")
if [r["kind"] for r in results[-2:]] != ["pass", "pass"]:
    problems.append("the absent results are not of kind pass")
err = open(sys.argv[2], encoding="utf-8").read()
if not err.endswith("2 baseline finding(s) fixed; refresh the baseline with --baseline-update\n"):
    problems.append(f"standard error {err!r}")
for problem in problems:
    print(f"FAIL: the log against a baseline: {problem}", file=sys.stderr)
sys.exit(1 if problems else 0)
PY

# A repository checked with test results: a failed, a skipped and an unbound
# tested stage, and a result naming an undeclared id.
tested="$work/tested repo"
mkdir -p "$tested/tests" "$tested/build"
cat > "$tested/zandrel.toml" <<'TOML'
[[requirements]]
id = "REQ-FAIL-001"
title = "Sessions expire after thirty idle minutes"
required_stages = ["unit"]

[[requirements]]
id = "REQ-SKIP-001"
title = "Login failures are logged with the client address"
priority = "should"
required_stages = ["unit"]

[[requirements]]
id = "REQ-NONE-001"
title = "The login page offers a dark theme"
priority = "could"
required_stages = ["int"]
TOML
cat > "$tested/tests/session_test.cc" <<'CC'
// [unit->REQ-FAIL-001]
TEST(Session, Expires) {}
// [unit->REQ-SKIP-001]
TEST(Session, Logs) {}
CC
printf '// [int->REQ-NONE-001]\nint helper();\n' > "$tested/tests/helpers.cc"
cat > "$tested/build/unit.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<testsuites name="AllTests">
  <testsuite name="Session">
    <testcase name="Expires" classname="Session" file="tests/session_test.cc" line="2"><failure message="expired late"/></testcase>
    <testcase name="Logs" classname="Session" file="tests/session_test.cc" line="4"><skipped/></testcase>
    <testcase name="Ghost" classname="Session"><properties><property name="requirements" value="REQ-GHOST-009"/></properties></testcase>
  </testsuite>
</testsuites>
XML
status=0
"$zandrel" check --root "$tested" --test-results "$tested/build" --format sarif \
  > "$work/test-results.sarif" || status=$?
[[ $status -eq 1 ]] || { echo "FAIL: check with test results exited $status" >&2; exit 1; }
python3 - "$work/test-results.sarif" <<'PY'
import json, sys
run = json.load(open(sys.argv[1], encoding="utf-8"))["runs"][0]
rules = [rule["id"] for rule in run["tool"]["driver"]["rules"]]
codes = sorted({result["ruleId"] for result in run["results"]})
want = ["test_failed", "test_not_run", "test_result_missing", "undeclared_id"]
want_rules = ["missing_stage", "parse_error", "requirement_quality", "scan_error", "test_failed",
              "test_not_run", "test_result_missing", "undeclared_id"]
problems = []
if codes != want:
    problems.append(f"codes {codes}, want {want}")
if rules != want_rules:
    problems.append(f"rules {rules}, want {want_rules}")
if any(rules[r["ruleIndex"]] != r["ruleId"] for r in run["results"]):
    problems.append("a result's ruleIndex is not its rule's place")
for problem in problems:
    print(f"FAIL: the log with test results: {problem}", file=sys.stderr)
sys.exit(1 if problems else 0)
PY

# A repository with a lock: a reworded requirement's evidence is suspect, a
# tag added since the lock is unconfirmed.
locked="$work/locked repo"
mkdir -p "$locked/src"
cat > "$locked/zandrel.toml" <<'TOML'
[[requirements]]
id = "REQ-LOCK-001"
title = "Sessions expire after thirty idle minutes"
required_stages = ["impl"]

[[requirements]]
id = "REQ-LOCK-002"
title = "Login failures are logged with the client address"
required_stages = ["impl"]
TOML
printf '// [impl->REQ-LOCK-001]\n// [impl->REQ-LOCK-002]\n' > "$locked/src/session.c"
"$zandrel" ack --root "$locked" --all > /dev/null
sed -i 's/thirty idle minutes/ten idle minutes/' "$locked/zandrel.toml"
printf '// [impl->REQ-LOCK-002]\n' > "$locked/src/log.c"
status=0
"$zandrel" check --root "$locked" --format sarif > "$work/lock.sarif" || status=$?
[[ $status -eq 1 ]] || { echo "FAIL: check with a lock exited $status" >&2; exit 1; }
python3 - "$work/lock.sarif" <<'PY'
import json, sys
run = json.load(open(sys.argv[1], encoding="utf-8"))["runs"][0]
rules = [rule["id"] for rule in run["tool"]["driver"]["rules"]]
codes = sorted({result["ruleId"] for result in run["results"]})
want = ["suspect_evidence", "unconfirmed_evidence"]
want_rules = ["missing_stage", "parse_error", "requirement_quality", "scan_error",
              "suspect_evidence", "unconfirmed_evidence", "undeclared_id"]
problems = []
if codes != want:
    problems.append(f"codes {codes}, want {want}")
if rules != want_rules:
    problems.append(f"rules {rules}, want {want_rules}")
if any(rules[r["ruleIndex"]] != r["ruleId"] for r in run["results"]):
    problems.append("a result's ruleIndex is not its rule's place")
for problem in problems:
    print(f"FAIL: the log with a lock: {problem}", file=sys.stderr)
sys.exit(1 if problems else 0)
PY

# A repository with waivers: one active (its stage a suppressed result),
# one expired and one not needed, judged as of a fixed day.
waived="$work/waived repo"
mkdir -p "$waived/src"
cat > "$waived/zandrel.toml" <<'TOML'
[[requirements]]
id = "REQ-RIG-001"
title = "Lockout holds for fifteen minutes after five failures"
required_stages = ["impl", "unit"]

[[requirements]]
id = "REQ-LATE-001"
title = "Login failures are logged with the client address"
priority = "should"
required_stages = ["impl"]

[[waivers]]
requirement = "REQ-RIG-001"
stage = "unit"
category = "verified-otherwise"
reason = "Verified on the rig by analysis report AR-12"
approved_by = "M. Okafor"
url = "https://qa.example.com/approvals/88"
expires = 2027-03-31

[[waivers]]
requirement = "REQ-LATE-001"
stage = "impl"
category = "deferred"
reason = "Next release"
approved_by = "P. Lund"
expires = 2026-06-30

[[waivers]]
requirement = "REQ-RIG-001"
stage = "impl"
category = "not-applicable"
reason = "Written before the code was"
approved_by = "P. Lund"
TOML
printf '// [impl->REQ-RIG-001]\n' > "$waived/src/lockout.rs"
status=0
"$zandrel" check --root "$waived" --today 2027-01-01 --format sarif > "$work/waivers.sarif" ||
  status=$?
[[ $status -eq 1 ]] || { echo "FAIL: check with waivers exited $status" >&2; exit 1; }
python3 - "$work/waivers.sarif" <<'PY'
import json, sys
run = json.load(open(sys.argv[1], encoding="utf-8"))["runs"][0]
rules = [rule["id"] for rule in run["tool"]["driver"]["rules"]]
results = [(r["ruleId"], r["message"]["text"], r.get("suppressions")) for r in run["results"]]
want_rules = ["missing_stage", "parse_error", "requirement_quality", "scan_error",
              "undeclared_id", "waiver_expired", "waiver_unneeded"]
want = [
    ("missing_stage", "REQ-LATE-001: Requirement is missing implementation evidence.", None),
    ("waiver_expired",
     "REQ-LATE-001: Waiver expired on 2026-06-30: the stage counts as missing again.", None),
    ("waiver_unneeded", "REQ-RIG-001: Waiver is not needed: the stage has evidence of its own.",
     None),
    ("missing_stage", "REQ-RIG-001: Requirement is missing unit test evidence (waived).",
     [{"kind": "external", "justification": "verified-otherwise \u2014 Verified on the rig by "
       "analysis report AR-12 (approved by M. Okafor, expires 2027-03-31, "
       "https://qa.example.com/approvals/88)"}]),
]
problems = []
if rules != want_rules:
    problems.append(f"rules {rules}, want {want_rules}")
if results != want:
    problems.append(f"results {results}, want {want}")
if any(rules[r["ruleIndex"]] != r["ruleId"] for r in run["results"]):
    problems.append("a result's ruleIndex is not its rule's place")
for problem in problems:
    print(f"FAIL: the log with waivers: {problem}", file=sys.stderr)
sys.exit(1 if problems else 0)
PY

# A log the validator must refuse, so that this script is known to tell a
# bad log from a good one: a location with no line, and a "./" URI.
python3 - "$work/every-code.sarif" "$work/broken.sarif" <<'PY'
import json, sys
log = json.load(open(sys.argv[1], encoding="utf-8"))
location = log["runs"][0]["results"][0]["locations"][0]["physicalLocation"]
del location["region"]["startLine"]
location["artifactLocation"]["uri"] = "./" + location["artifactLocation"]["uri"]
json.dump(log, open(sys.argv[2], "w", encoding="utf-8"), indent=2)
PY

# Runs the validator on $1.sarif; succeeds when it finds no error and no
# warning but the missing informationUri.
validate() {
  local name=$1 status=0
  echo "== validate --rule-kind \"Gh;Sarif\" $name.sarif"
  "$validator" validate --rule-kind "Gh;Sarif" --level "Error;Warning" \
    --log ForceOverwrite -o "$work/$name.validation.sarif" "$work/$name.sarif" || status=$?
  if [[ $status -ne 0 ]]; then
    echo "$name.sarif: the validator exited $status" >&2
    return 1
  fi
  # Judge by the validator's own log, where every finding has its rule and level.
  python3 - "$work/$name.validation.sarif" "$name.sarif" <<'PY'
import json, sys
run = json.load(open(sys.argv[1], encoding="utf-8-sig"))["runs"][0]
rules = run["tool"]["driver"].get("rules", [])
def level_of(result):
    if "level" in result:
        return result["level"]
    index = result.get("ruleIndex", -1)
    if 0 <= index < len(rules):
        return rules[index].get("defaultConfiguration", {}).get("level", "warning")
    return "warning"
def allowed(result):
    # zandrel has no web page for the driver's informationUri to point at.
    message = result.get("message", {})
    return result.get("ruleId") == "SARIF2005" and "nformationUri" in (
        message.get("id", "") + message.get("text", ""))
bad = [r for r in run.get("results", []) if level_of(r) in ("error", "warning") and not allowed(r)]
for invocation in run.get("invocations", []):
    if not invocation.get("executionSuccessful", True):
        bad.append({"ruleId": "execution", "message": {"text": "the validator did not finish"}})
    for notification in (invocation.get("toolExecutionNotifications", []) +
                         invocation.get("toolConfigurationNotifications", [])):
        if notification.get("level", "warning") in ("error", "warning"):
            bad.append({"ruleId": "notification", "message": notification.get("message", {})})
for result in bad:
    print(f"{sys.argv[2]}: {level_of(result)} {result.get('ruleId')} "
          f"{json.dumps(result.get('message'))}", file=sys.stderr)
sys.exit(1 if bad else 0)
PY
}

failed=0
validate demo || { echo "FAIL: the demo's SARIF does not pass the validator" >&2; failed=1; }
validate every-code ||
  { echo "FAIL: the generated repository's SARIF does not pass the validator" >&2; failed=1; }
validate baseline ||
  { echo "FAIL: the SARIF against a baseline does not pass the validator" >&2; failed=1; }
validate test-results ||
  { echo "FAIL: the SARIF of a check with test results does not pass the validator" >&2; failed=1; }
validate lock ||
  { echo "FAIL: the SARIF of a check with a lock does not pass the validator" >&2; failed=1; }
validate waivers ||
  { echo "FAIL: the SARIF of a check with waivers does not pass the validator" >&2; failed=1; }
if validate broken >/dev/null 2>&1; then
  echo "FAIL: a log without a line and with a \"./\" URI passed: this check cannot fail" >&2
  failed=1
fi
[[ $failed -eq 0 ]] &&
  echo "the SARIF of the demo and of the generated repository, alone, against a baseline, with test results and with waivers, passes the validator"
exit $failed
