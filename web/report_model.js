// The zandrel HTML report, first part: the report's data and what follows
// from it, with no drawing. report.js draws the view from `ZandrelReport`.
//
// The data (written by render_html_data in src/output/html.cc) is one object:
//   format        1
//   title         the repository's name
//   version       the zandrel version
//   commit, dirty the git commit the check ran on and whether the tree had
//                 changes (both absent outside a git work tree)
//   linkTemplate  a URL with {path}, {line} and {commit} for source locations (optional)
//   summary       {requirements, complete, incomplete, findings, newFindings?,
//                  verdict?}: newFindings in a run compared against a baseline;
//                  verdict ("pass", "fail" or "report only") when the gate
//                  gave one (a baseline, or --fail-on never)
//   stages        [[name, description]] in column order
//   types         [[name, description]]
//   paths         every evidence path once
//   requirements  [[id, title, typeIndex (-1: none), priority (0 must,
//                  1 should, 2 could), [required stage indexes],
//                  [evidence per stage: path index and line as two numbers
//                   for a tag, a string for a sign-off URL],
//                  and with test results: [verdict per stage (0 none,
//                   1 passed, 2 failed, 3 not run, 4 no result)],
//                  [test case indexes per stage]]]
//   tests         with test results only: {cases: [[name, className, path,
//                  line (0: none), status, resultFile, flaky (0/1),
//                  passedResultFile]]}, status one of "passed", "failed",
//                  "errored", "skipped", "not_run"
//   texts         only when a requirement has one: [[requirement index, its
//                  full statement]], ascending by index
//   doubted       only with a lock, when some stage is in doubt: [[requirement
//                  index, stage index]] of the stages whose evidence was
//                  confirmed for an earlier wording of their requirement
//   findings      [[code, severity (0..2), requirementId, stage, path, line
//                  (0: none), message, criterion, suggestedRevision, new (0/1)]]
//   waivers       [[requirement index, stage index, category, reason, approvedBy,
//                  url, expires ("YYYY-MM-DD"), status ("active", "expired", "stale",
//                  "unneeded"), line of zandrel.toml]]: only for a manifest
//                  with waivers (and then summary.waived counts the active ones)
// Absent texts are "". Repository text is only ever inserted as text.
var ZandrelReport = (function () {
  'use strict';

  var PRIORITIES = ['must', 'should', 'could'];
  var data = JSON.parse(document.getElementById('report-data').textContent);
  var stages = data.stages;
  var types = data.types;
  var reqs = data.requirements;
  var findings = data.findings;
  var waivers = data.waivers || [];
  var numberFormat = new Intl.NumberFormat('en-US');

  function fmt(n) { return numberFormat.format(n); }

  // An element with a class and text; the only way text enters the page.
  function el(tag, className, text) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined && text !== null) node.textContent = String(text);
    return node;
  }

  // `text` as a URL, when it is an absolute http or https one; else null.
  function webUrl(text) {
    var url;
    try { url = new URL(text); } catch (e) { return null; }
    return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : null;
  }

  function link(href, text) {
    var a = el('a', '', text);
    a.href = href;
    a.rel = 'noopener noreferrer';
    return a;
  }

  function encodePath(path) {
    return path.split('/').map(encodeURIComponent).join('/');
  }

  // A source location as text, or as a link when a template is given.
  function sourceLink(path, line) {
    var text = line ? path + ':' + line : path;
    // {commit} needs the commit the check ran on; without one, no link.
    if (data.linkTemplate && (data.commit || data.linkTemplate.indexOf('{commit}') < 0)) {
      var href = webUrl(data.linkTemplate.split('{path}').join(encodePath(path))
                                         .split('{line}').join(String(line || 1))
                                         .split('{commit}').join(data.commit || ''));
      if (href) return link(href, text);
    }
    return el('span', 'loc', text);
  }

  // ---- The model: what each requirement needs and has.

  // "requirement index:stage index" to the waiver that names the stage.
  var waiverAt = new Map();
  waivers.forEach(function (w) { waiverAt.set(w[0] + ':' + w[1], w); });

  function waiverOf(i, s) { return waiverAt.get(i + ':' + s) || null; }

  // True when an active waiver stands in for the stage's evidence.
  function isWaived(i, s) {
    var w = waiverAt.size ? waiverOf(i, s) : null;
    return !!w && w[7] === 'active';
  }

  // "requirement index:stage index" of each stage in doubt (with a lock).
  var doubted = new Set((data.doubted || []).map(function (d) { return d[0] + ':' + d[1]; }));
  var indexOf = doubted.size ? new Map(reqs.map(function (r, i) { return [r, i]; })) : null;

  // Whether the evidence of stage `s` of `r` was confirmed for an earlier
  // wording of its requirement.
  function isDoubted(r, s) { return doubted.size > 0 && doubted.has(indexOf.get(r) + ':' + s); }

  var VERDICTS = ['', 'passed', 'failed', 'not run', 'no result'];
  var testCases = data.tests ? data.tests.cases : [];

  // The verdict code of stage `s` of requirement `r`: 0 without test results.
  function verdict(r, s) { return r[6] ? r[6][s] : 0; }

  // Whether stage `s` of requirement `r` is covered: it has evidence and,
  // when tests verify it, they passed.
  function stageCovered(r, s) {
    var v = verdict(r, s);
    return r[5][s].length > 0 && (v === 0 || v === 1) && !isDoubted(r, s);
  }

  // Whether stage `s` of requirement `i` is done: covered, or an active
  // waiver stands in for it.
  function stageDone(i, s) { return stageCovered(reqs[i], s) || isWaived(i, s); }

  var complete = new Uint8Array(reqs.length);
  (function () {
    for (var i = 0; i < reqs.length; i++) {
      var r = reqs[i], ok = 1;
      for (var k = 0; k < r[4].length; k++) {
        if (!stageDone(i, r[4][k])) { ok = 0; break; }
      }
      complete[i] = ok;
    }
  })();

  // Whether some stage of `r` has a verdict the tests filter asks for:
  // "failed", "unverified" (not run or no result) or "any" of those.
  function testsMatch(r, wanted) {
    if (!r[6]) return false;
    for (var s = 0; s < r[6].length; s++) {
      var v = r[6][s];
      if (v === 2 && wanted !== 'unverified') return true;
      if (v >= 3 && wanted !== 'failed') return true;
    }
    return false;
  }

  function evidenceCount(cell) {
    var n = 0;
    for (var i = 0; i < cell.length; i++) {
      if (typeof cell[i] === 'string') { n++; } else { n++; i++; }
    }
    return n;
  }

  var searchText = null;  // lower-case "id\ttitle", built on the first search
  function haystack(i) {
    if (!searchText) {
      searchText = new Array(reqs.length);
      for (var k = 0; k < reqs.length; k++) {
        searchText[k] = (reqs[k][0] + '\t' + reqs[k][1]).toLowerCase();
      }
    }
    return searchText[i];
  }


  // The indexes of the requirements that pass the matrix filters of `state`.
  function matchingRequirements(state) {
    var typeIndex = -2, priority = -1, missing = -1, status = state.status;
    if (state.type === '-') typeIndex = -1;
    else if (state.type) types.forEach(function (t, i) { if (t[0] === state.type) typeIndex = i; });
    if (state.priority) priority = PRIORITIES.indexOf(state.priority);
    if (state.missing) stages.forEach(function (s, i) { if (s[0] === state.missing) missing = i; });
    var q = state.q.trim().toLowerCase();
    var rows = [];
    for (var i = 0; i < reqs.length; i++) {
      var r = reqs[i];
      if (status === 'complete' && !complete[i]) continue;
      if (status === 'incomplete' && complete[i]) continue;
      if (typeIndex !== -2 && r[2] !== typeIndex) continue;
      if (priority >= 0 && r[3] !== priority) continue;
      if (missing >= 0 && (stageDone(i, missing) || r[4].indexOf(missing) < 0)) continue;
      if (state.tests && !testsMatch(r, state.tests)) continue;
      if (q && haystack(i).indexOf(q) < 0) continue;
      rows.push(i);
    }
    return rows;
  }

  // Per stage: how many requirements require it and how many of those have
  // evidence (a waived stage is not covered); per type (and untyped) and per
  // priority: requirements and complete ones.
  function coverage() {
    var result = {
      required: stages.map(function () { return 0; }),
      covered: stages.map(function () { return 0; }),
      byType: types.map(function () { return [0, 0]; }),
      untyped: [0, 0],
      byPriority: [[0, 0], [0, 0], [0, 0]]
    };
    for (var i = 0; i < reqs.length; i++) {
      var r = reqs[i];
      for (var k = 0; k < r[4].length; k++) {
        result.required[r[4][k]]++;
        if (stageCovered(r, r[4][k])) result.covered[r[4][k]]++;
      }
      var t = r[2] >= 0 ? result.byType[r[2]] : result.untyped;
      t[0]++; t[1] += complete[i];
      result.byPriority[r[3]][0]++; result.byPriority[r[3]][1] += complete[i];
    }
    return result;
  }

  // Each requirement's full statement by its index, for those that have one.
  var texts = new Map(data.texts || []);

  return {
    texts: texts, data: data, stages: stages, types: types, reqs: reqs, findings: findings,
    waivers: waivers, waiverOf: waiverOf, isWaived: isWaived,
    PRIORITIES: PRIORITIES, complete: complete, fmt: fmt, el: el, webUrl: webUrl, link: link,
    sourceLink: sourceLink, evidenceCount: evidenceCount,
    VERDICTS: VERDICTS, testCases: testCases, verdict: verdict, isDoubted: isDoubted,
    matchingRequirements: matchingRequirements, coverage: coverage
  };
})();
