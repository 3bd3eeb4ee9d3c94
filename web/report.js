// The zandrel HTML report, second part: draws the header, the summary, the
// matrix and the findings from `ZandrelReport` (report_model.js), keeps the
// filters in the URL fragment, and renders only the rows near the screen.
// Repository text is only ever inserted as text.
(function (m) {
  'use strict';

  var PAGE = 200;  // rows rendered at a time: only what is near the screen
  var data = m.data, stages = m.stages, types = m.types, reqs = m.reqs, findings = m.findings;
  var PRIORITIES = m.PRIORITIES, complete = m.complete, fmt = m.fmt, el = m.el;
  var webUrl = m.webUrl, link = m.link, sourceLink = m.sourceLink, evidenceCount = m.evidenceCount;
  var VERDICTS = m.VERDICTS, testCases = m.testCases, verdict = m.verdict, texts = m.texts;
  var waivers = ZandrelWaivers;

  function $(id) { return document.getElementById(id); }

  // ---- The view's state, kept in the URL fragment.

  var state = {};
  var KEYS = ['status', 'type', 'priority', 'missing', 'tests', 'q', 'code', 'severity', 'new'];
  var MATRIX_KEYS = ['status', 'type', 'priority', 'missing', 'tests', 'q'];
  var CONTROLS = {
    status: 'filter-status', type: 'filter-type', priority: 'filter-priority',
    missing: 'filter-missing', tests: 'filter-tests', q: 'filter-search', code: 'filter-code',
    severity: 'filter-severity', 'new': 'filter-new'
  };

  function readFragment() {
    var params = new URLSearchParams(window.location.hash.replace(/^#/, ''));
    KEYS.forEach(function (key) {
      state[key] = params.get(key) || '';
      var control = $(CONTROLS[key]);
      // A filter the page does not show (no test results) is "all".
      if (control.parentNode.hidden) state[key] = '';
      // A value the page does not offer (a hand-edited link) shows as "all".
      control.value = state[key];
      if (control.value !== state[key]) {
        state[key] = '';
        control.value = '';
      }
    });
  }

  function writeFragment() {
    var params = new URLSearchParams();
    KEYS.forEach(function (key) { if (state[key]) params.set(key, state[key]); });
    var text = params.toString();
    var url = window.location.pathname + window.location.search + (text ? '#' + text : '');
    if (text || window.location.hash) window.history.replaceState(null, '', url);
  }

  // ---- Header and summary.

  function percent(part, whole) {
    return whole ? Math.round(part * 1000 / whole) / 10 : 0;
  }

  function renderHeader() {
    $('report-title').textContent = data.title;
    var s = data.summary, verdict = $('verdict');
    var baseline = typeof s.newFindings === 'number';
    // The gate's own verdict when it gave one; else judged from the findings.
    var pass = s.verdict ? s.verdict === 'pass'
                         : baseline ? s.newFindings === 0 : s.findings === 0;
    var text;
    if (s.verdict === 'report only') {
      text = 'Report only: ' + fmt(s.findings) + ' finding(s)' +
             (baseline ? ', ' + fmt(s.newFindings) + ' new since the baseline' : '') +
             '; nothing fails the build';
    } else if (!baseline) {
      text = pass ? 'Pass: every required stage is covered and nothing was found'
                  : 'Fail: ' + fmt(s.findings) + ' finding(s)';
    } else if (pass && s.newFindings > 0) {
      text = 'Pass: no new finding at the --fail-on severity (' + fmt(s.newFindings) +
             ' new below it, ' + fmt(s.findings - s.newFindings) + ' known from the baseline)';
    } else {
      text = pass ? 'Pass: no new findings (' + fmt(s.findings) + ' known from the baseline)'
                  : 'Fail: ' + fmt(s.newFindings) + ' new finding(s) of ' + fmt(s.findings);
    }
    var report = s.verdict === 'report only';
    verdict.className = report ? 'report' : pass ? 'pass' : 'fail';
    verdict.textContent = (report ? '\u2139 ' : pass ? '\u2714 ' : '\u2718 ') + text;
    var dl = $('provenance');
    function item(term, value) {
      var group = el('div');
      group.appendChild(el('dt', '', term));
      var dd = el('dd');
      dd.appendChild(typeof value === 'string' ? document.createTextNode(value) : value);
      group.appendChild(dd);
      dl.appendChild(group);
    }
    item('zandrel', data.version);
    if (data.commit) {
      var commit = el('span', '');
      commit.appendChild(el('code', 'commit', data.commit));
      if (data.dirty) commit.appendChild(el('span', 'dirty', ' with uncommitted changes'));
      item('commit', commit);
    } else {
      item('commit', 'not in a git work tree');
    }
    $('footer').textContent = 'zandrel ' + data.version +
        ' \u00b7 keys: / search, \u2191 \u2193 move between rows, Enter opens a row';
  }

  function countBox(label, value, id, className) {
    var box = el('div', 'count-box ' + (className || ''));
    var number = el('span', 'number', fmt(value));
    number.id = id;
    number.setAttribute('data-count', String(value));
    box.appendChild(number);
    box.appendChild(el('span', 'label', label));
    return box;
  }

  function barRow(table, name, title, done, whole, unit) {
    var tr = el('tr');
    var th = el('th', '', name);
    th.scope = 'row';
    if (title) th.title = title;
    tr.appendChild(th);
    var pct = percent(done, whole);
    var barCell = el('td', 'bar-cell');
    var bar = el('div', 'bar');
    var fill = el('div', 'fill' + (whole && done === whole ? ' full' : ''));
    fill.style.width = pct + '%';
    bar.appendChild(fill);
    barCell.appendChild(bar);
    tr.appendChild(barCell);
    tr.appendChild(el('td', 'num', fmt(done) + ' / ' + fmt(whole) + ' ' + unit));
    tr.appendChild(el('td', 'num pct', whole ? pct + '%' : '\u2014'));
    table.appendChild(tr);
  }

  function renderSummary() {
    var s = data.summary, counts = $('summary-counts');
    counts.appendChild(countBox('requirements', s.requirements, 'count-requirements'));
    counts.appendChild(countBox('complete', s.complete, 'count-complete', 'ok'));
    counts.appendChild(countBox('incomplete', s.incomplete, 'count-incomplete',
                                s.incomplete ? 'bad' : ''));
    counts.appendChild(countBox('findings', s.findings, 'count-findings', s.findings ? 'bad' : ''));
    if (typeof s.newFindings === 'number') {
      counts.appendChild(countBox('new findings', s.newFindings, 'count-new',
                                  s.newFindings ? 'bad' : ''));
    }
    if (data.tests) {
      var failedStages = 0, unverifiedStages = 0;
      reqs.forEach(function (r) {
        r[6].forEach(function (v) {
          if (v === 2) failedStages++;
          else if (v >= 3) unverifiedStages++;
        });
      });
      counts.appendChild(countBox('stages with failed tests', failedStages, 'count-tests-failed',
                                  failedStages ? 'bad' : ''));
      counts.appendChild(countBox('stages unverified', unverifiedStages, 'count-tests-unverified',
                                  unverifiedStages ? 'bad' : ''));
    }
    if (typeof s.waived === 'number') {
      counts.appendChild(countBox('waived stages', s.waived, 'count-waived'));
    }
    var c = m.coverage(), byType = c.byType, untyped = c.untyped, byPriority = c.byPriority;
    var stageTable = $('stage-coverage');
    stages.forEach(function (stage, s) {
      barRow(stageTable, stage[0], stage[1], c.covered[s], c.required[s], 'covered');
    });
    var typeTable = $('type-coverage');
    typeTable.parentNode.hidden = !types.length;
    types.forEach(function (type, t) {
      if (byType[t][0]) barRow(typeTable, type[0], type[1], byType[t][1], byType[t][0], 'complete');
    });
    if (untyped[0]) barRow(typeTable, '(no type)', '', untyped[1], untyped[0], 'complete');
    var priorityTable = $('priority-coverage');
    PRIORITIES.forEach(function (name, p) {
      if (byPriority[p][0]) {
        barRow(priorityTable, name, '', byPriority[p][1], byPriority[p][0], 'complete');
      }
    });
  }

  // ---- Filters.

  function addOptions(select, values) {
    values.forEach(function (v) {
      var option = el('option', '', v[1]);
      option.value = v[0];
      select.appendChild(option);
    });
  }

  function setUpFilters() {
    var usedTypes = {}, untyped = false;
    reqs.forEach(function (r) { if (r[2] >= 0) usedTypes[r[2]] = true; else untyped = true; });
    var typeOptions = [];
    types.forEach(function (t, i) { if (usedTypes[i]) typeOptions.push([t[0], t[0]]); });
    if (untyped) typeOptions.push(['-', '(no type)']);
    addOptions($('filter-type'), typeOptions);
    $('filter-type').parentNode.hidden = !types.length;
    addOptions($('filter-priority'), PRIORITIES.map(function (p) { return [p, p]; }));
    addOptions($('filter-missing'), stages.map(function (s) { return [s[0], s[0]]; }));
    $('filter-tests').parentNode.hidden = !data.tests;
    var codes = {};
    findings.forEach(function (f) { codes[f[0]] = (codes[f[0]] || 0) + 1; });
    addOptions($('filter-code'), Object.keys(codes).sort().map(function (c) {
      return [c, c + ' (' + fmt(codes[c]) + ')'];
    }));
    addOptions($('filter-severity'), PRIORITIES.map(function (p) { return [p, p]; }));
    if (typeof data.summary.newFindings === 'number') $('filter-new-label').hidden = false;
    if (!findings.length) {
      $('finding-filters').hidden = true;
      $('findings-table').parentNode.hidden = true;
    }

    Object.keys(CONTROLS).forEach(function (key) {
      var control = $(CONTROLS[key]);
      control.addEventListener(key === 'q' ? 'input' : 'change', function () {
        state[key] = control.value;
        writeFragment();
        if (key === 'code' || key === 'severity' || key === 'new') renderFindings();
        else renderMatrix();
      });
    });
    $('filter-reset').addEventListener('click', function () {
      MATRIX_KEYS.forEach(function (key) {
        state[key] = '';
        $(CONTROLS[key]).value = '';
      });
      writeFragment();
      renderMatrix();
    });
    $('matrix-filters').addEventListener('submit', function (e) { e.preventDefault(); });
    $('finding-filters').addEventListener('submit', function (e) { e.preventDefault(); });
  }

  // ---- The matrix.

  var matrix = { rows: [], shown: 0, open: new Set(), printing: false };

  function renderMatrixHead() {
    var head = $('matrix-head');
    (types.length ? ['Requirement', 'Title', 'Type', 'Priority'] : ['Requirement', 'Title', 'Priority']).forEach(function (name, i) {
      var th = el('th', i > 1 ? 'narrow' : '', name);
      th.scope = 'col';
      head.appendChild(th);
    });
    stages.forEach(function (stage) {
      var th = el('th', 'stage', stage[0]);
      th.scope = 'col';
      if (stage[1]) th.title = stage[1];
      head.appendChild(th);
    });
    var legend = $('legend');
    legend.appendChild(el('span', 'cell covered', '\u2714 n'));
    legend.appendChild(document.createTextNode(' covered, with n pieces of evidence  '));
    legend.appendChild(el('span', 'cell missing', '\u2718 missing'));
    legend.appendChild(document.createTextNode(' required, no evidence  '));
    waivers.legend(legend);
    legend.appendChild(el('span', 'cell optional', '\u2013'));
    legend.appendChild(document.createTextNode(' not required'));
    if (data.doubted) {
      legend.appendChild(document.createTextNode('  '));
      legend.appendChild(el('span', 'cell unverified', '? suspect'));
      legend.appendChild(document.createTextNode(' evidence confirmed for an earlier wording  '));
    }
    if (data.tests) {
      legend.appendChild(document.createTextNode('  '));
      legend.appendChild(el('span', 'cell failed', '\u2718 failed'));
      legend.appendChild(document.createTextNode(' a test of the stage failed  '));
      legend.appendChild(el('span', 'cell unverified', '? not run'));
      legend.appendChild(document.createTextNode(' its tests were skipped or not run, or no result binds to it'));
    }
  }

  function stageCell(i, s) {
    var waived = waivers.cell(i, s);
    if (waived) return waived;
    var r = reqs[i];
    var n = evidenceCount(r[5][s]);
    var isRequired = r[4].indexOf(s) >= 0;
    var td, v = verdict(r, s);
    if (n && m.isDoubted(r, s)) {
      td = el('td', 'cell unverified', '? suspect');
      td.title = stages[s][0] + ': ' + n + ' piece(s) of evidence confirmed for an earlier wording' +
                 (isRequired ? '' : ' (not required)');
    } else if (n && v >= 2) {
      td = el('td', v === 2 ? 'cell failed' : 'cell unverified',
              (v === 2 ? '\u2718 ' : '? ') + VERDICTS[v]);
      td.title = stages[s][0] + ': ' + n + ' piece(s) of evidence, tests ' + VERDICTS[v] +
                 (isRequired ? '' : ' (not required)');
    } else if (n) {
      td = el('td', 'cell covered' + (isRequired ? '' : ' extra'), '\u2714 ' + n);
      td.title = stages[s][0] + ': covered by ' + n + (v === 1 ? ', tests passed' : '') +
                 (isRequired ? '' : ' (not required)');
    } else if (isRequired) {
      td = el('td', 'cell missing', '\u2718 missing');
      td.title = stages[s][0] + ': required, no evidence';
    } else {
      td = el('td', 'cell optional', '\u2013');
      td.title = stages[s][0] + ': not required';
    }
    return td;
  }

  function requirementRow(i) {
    var r = reqs[i];
    var tr = el('tr', complete[i] ? 'req complete' : 'req incomplete');
    tr.setAttribute('data-id', r[0]);
    var idCell = el('th', 'id');
    idCell.scope = 'row';
    var toggle = el('button', 'toggle', r[0]);
    toggle.type = 'button';
    toggle.setAttribute('aria-expanded', matrix.open.has(i) ? 'true' : 'false');
    toggle.setAttribute('data-index', String(i));
    idCell.appendChild(toggle);
    tr.appendChild(idCell);
    tr.appendChild(el('td', 'title', r[1]));
    if (types.length) tr.appendChild(el('td', 'narrow', r[2] >= 0 ? types[r[2]][0] : ''));
    tr.appendChild(el('td', 'narrow priority-' + PRIORITIES[r[3]], PRIORITIES[r[3]]));
    for (var s = 0; s < stages.length; s++) tr.appendChild(stageCell(i, s));
    return tr;
  }

  // The verdict of a stage and the tests that gave it.
  function testList(v, indexes) {
    var box = el('div', 'tests');
    box.appendChild(el('span', 'verdict-' + VERDICTS[v].replace(' ', '-'),
                       'tests: ' + VERDICTS[v] +
                       (v === 4 ? ' (no test result binds to this evidence)' : '')));
    if (!indexes.length) return box;
    var ul = el('ul');
    indexes.forEach(function (t) {
      var c = testCases[t], li = el('li');
      li.appendChild(el('span', 'test-status status-' + c[4], c[4].replace('_', ' ')));
      li.appendChild(document.createTextNode(' '));
      li.appendChild(el('span', 'test-name', c[1] ? c[1] + '.' + c[0] : c[0]));
      if (c[2]) {
        li.appendChild(document.createTextNode(' '));
        li.appendChild(sourceLink(c[2], c[3]));
      }
      li.appendChild(el('span', 'kind', ' from ' + c[5]));
      if (c[6]) li.appendChild(el('span', 'flaky', ' flaky: passed in ' + c[7]));
      ul.appendChild(li);
    });
    box.appendChild(ul);
    return box;
  }

  function detailRow(i) {
    var r = reqs[i];
    var tr = el('tr', 'detail');
    tr.setAttribute('data-detail-for', r[0]);
    var td = el('td');
    td.colSpan = (types.length ? 4 : 3) + stages.length;
    if (texts.has(i)) td.appendChild(el('p', 'statement', texts.get(i)));
    var list = el('dl', 'evidence');
    stages.forEach(function (stage, s) {
      var cell = r[5][s], isRequired = r[4].indexOf(s) >= 0, waiver = waivers.detail(i, s);
      if (!cell.length && !isRequired && !waiver) return;
      list.appendChild(el('dt', '', stage[0] + (stage[1] ? ' \u2014 ' + stage[1] : '') +
                                    (isRequired ? '' : ' (not required)')));
      var dd = el('dd');
      if (!cell.length && !m.isWaived(i, s)) {
        dd.appendChild(el('span', 'missing-text', 'missing: no evidence'));
      }
      if (waiver) dd.appendChild(waiver);
      var ul = el('ul');
      for (var k = 0; k < cell.length; k++) {
        var li = el('li');
        if (typeof cell[k] === 'string') {
          var href = webUrl(cell[k]);
          li.appendChild(el('span', 'kind', 'sign-off '));
          li.appendChild(href ? link(href, cell[k]) : el('span', 'url', cell[k]));
        } else {
          li.appendChild(sourceLink(data.paths[cell[k]], cell[k + 1]));
          k++;
        }
        ul.appendChild(li);
      }
      if (cell.length) dd.appendChild(ul);
      if (r[6] && r[6][s]) dd.appendChild(testList(r[6][s], r[7][s]));
      list.appendChild(dd);
    });
    if (!list.firstChild) list.appendChild(el('dd', '', 'No stage is required and none has evidence.'));
    td.appendChild(list);
    tr.appendChild(td);
    return tr;
  }

  function appendRows(count) {
    var body = $('matrix-body'), end = Math.min(matrix.rows.length, matrix.shown + count);
    var fragment = document.createDocumentFragment();
    for (var k = matrix.shown; k < end; k++) {
      var i = matrix.rows[k];
      fragment.appendChild(requirementRow(i));
      if (matrix.open.has(i) || matrix.printing) fragment.appendChild(detailRow(i));
    }
    body.appendChild(fragment);
    matrix.shown = end;
    var left = matrix.rows.length - matrix.shown, more = $('matrix-more');
    more.hidden = left === 0;
    more.textContent = 'Show ' + fmt(Math.min(PAGE, left)) + ' more (' + fmt(left) + ' not shown)';
    $('matrix-count').textContent = matrix.rows.length === reqs.length
        ? 'Showing ' + fmt(matrix.shown) + ' of ' + fmt(reqs.length) + ' requirements'
        : 'Showing ' + fmt(matrix.shown) + ' of ' + fmt(matrix.rows.length) +
          ' matching requirements (' + fmt(reqs.length) + ' in all)';
    $('matrix-count').setAttribute('data-matching', String(matrix.rows.length));
  }

  function renderMatrix() {
    matrix.rows = m.matchingRequirements(state);
    matrix.shown = 0;
    $('matrix-body').replaceChildren();
    appendRows(PAGE);
    if (!matrix.rows.length) {
      var tr = el('tr', 'empty');
      var td = el('td', '', 'No requirement matches these filters.');
      td.colSpan = (types.length ? 4 : 3) + stages.length;
      tr.appendChild(td);
      $('matrix-body').appendChild(tr);
    }
    fillScreen();
  }

  function toggleRow(button) {
    var i = Number(button.getAttribute('data-index'));
    var tr = button.closest('tr');
    if (matrix.open.has(i)) {
      matrix.open.delete(i);
      var next = tr.nextElementSibling;
      if (next && next.classList.contains('detail')) next.remove();
      button.setAttribute('aria-expanded', 'false');
    } else {
      matrix.open.add(i);
      tr.after(detailRow(i));
      button.setAttribute('aria-expanded', 'true');
    }
  }

  // The toggle of the requirement row `step` rows away from `tr`.
  function neighbourToggle(tr, step) {
    var row = tr;
    do {
      row = step > 0 ? row.nextElementSibling : row.previousElementSibling;
      if (!row && step > 0 && matrix.shown < matrix.rows.length) {
        appendRows(PAGE);
        row = tr.nextElementSibling;
      }
    } while (row && !row.classList.contains('req'));
    return row ? row.querySelector('button.toggle') : null;
  }

  function setUpMatrix() {
    renderMatrixHead();
    var body = $('matrix-body');
    body.addEventListener('click', function (e) {
      var button = e.target.closest('button.toggle');
      if (button) toggleRow(button);
    });
    body.addEventListener('keydown', function (e) {
      var button = e.target.closest('button.toggle');
      if (!button) return;
      var step = e.key === 'ArrowDown' || e.key === 'j' ? 1
               : e.key === 'ArrowUp' || e.key === 'k' ? -1 : 0;
      if (!step) return;
      var target = neighbourToggle(button.closest('tr'), step);
      if (target) target.focus();
      e.preventDefault();
    });
    $('matrix-more').addEventListener('click', function () { appendRows(PAGE); });
  }

  // ---- Findings.

  var findingView = { rows: [], shown: 0 };

  function findingRow(f) {
    var tr = el('tr', 'finding severity-' + PRIORITIES[f[1]]);
    tr.setAttribute('data-code', f[0]);
    tr.appendChild(el('td', 'severity', PRIORITIES[f[1]]));
    var code = el('td', 'code', f[0]);
    if (f[9]) code.appendChild(el('span', 'new', 'new'));
    tr.appendChild(code);
    tr.appendChild(el('td', 'req-id', f[2]));
    tr.appendChild(el('td', '', f[3]));
    var where = el('td', 'where');
    if (f[4]) where.appendChild(sourceLink(f[4], f[5]));
    tr.appendChild(where);
    var message = el('td', 'message', f[6]);
    if (f[7]) message.appendChild(el('div', 'criterion', 'criterion: ' + f[7]));
    if (f[8]) message.appendChild(el('div', 'suggestion', 'suggested: ' + f[8]));
    tr.appendChild(message);
    return tr;
  }

  function appendFindings(count) {
    var end = Math.min(findingView.rows.length, findingView.shown + count);
    var fragment = document.createDocumentFragment();
    for (var k = findingView.shown; k < end; k++) {
      fragment.appendChild(findingRow(findings[findingView.rows[k]]));
    }
    $('findings-body').appendChild(fragment);
    findingView.shown = end;
    var left = findingView.rows.length - end, more = $('findings-more');
    more.hidden = left === 0;
    more.textContent = 'Show ' + fmt(Math.min(PAGE, left)) + ' more (' + fmt(left) + ' not shown)';
    var count_ = $('findings-count');
    count_.textContent = findings.length === 0 ? 'No findings.'
        : 'Showing ' + fmt(end) + ' of ' + fmt(findingView.rows.length) + ' matching findings (' +
          fmt(findings.length) + ' in all)';
    count_.setAttribute('data-matching', String(findingView.rows.length));
  }

  function renderFindings() {
    var severity = state.severity ? PRIORITIES.indexOf(state.severity) : -1;
    findingView.rows = [];
    for (var i = 0; i < findings.length; i++) {
      var f = findings[i];
      if (state.code && f[0] !== state.code) continue;
      if (severity >= 0 && f[1] !== severity) continue;
      if (state['new'] === 'new' && !f[9]) continue;
      findingView.rows.push(i);
    }
    findingView.shown = 0;
    $('findings-body').replaceChildren();
    appendFindings(PAGE);
    fillScreen();
  }

  // ---- Loading more rows as the reader scrolls, and printing everything.

  function nearScreen(button) {
    return !button.hidden && button.getBoundingClientRect().top < window.innerHeight + 600;
  }

  var fillPending = false;
  function fillScreen() {
    if (fillPending || matrix.printing) return;
    fillPending = true;
    window.requestAnimationFrame(function () {
      fillPending = false;
      if (nearScreen($('matrix-more'))) appendRows(PAGE);
      else if (nearScreen($('findings-more'))) appendFindings(PAGE);
      else return;
      fillScreen();
    });
  }

  window.addEventListener('scroll', fillScreen, { passive: true });
  window.addEventListener('resize', fillScreen, { passive: true });
  window.addEventListener('beforeprint', function () {
    matrix.printing = true;
    matrix.shown = 0;
    $('matrix-body').replaceChildren();
    appendRows(matrix.rows.length);
    appendFindings(findingView.rows.length);
  });
  window.addEventListener('afterprint', function () {
    matrix.printing = false;
    renderMatrix();
    renderFindings();
  });

  document.addEventListener('keydown', function (e) {
    var tag = e.target && e.target.tagName;
    if (e.key === '/' && tag !== 'INPUT' && tag !== 'SELECT' && tag !== 'TEXTAREA') {
      e.preventDefault();
      $('filter-search').focus();
    } else if (e.key === 'Escape' && e.target === $('filter-search') && state.q) {
      $('filter-search').value = '';
      state.q = '';
      writeFragment();
      renderMatrix();
    }
  });

  window.addEventListener('hashchange', function () {
    readFragment();
    renderMatrix();
    renderFindings();
  });

  renderHeader();
  renderSummary();
  waivers.register();
  setUpFilters();
  setUpMatrix();
  readFragment();
  renderMatrix();
  renderFindings();
  performance.mark('zandrel-first-rows');
  document.documentElement.setAttribute('data-ready', 'true');
})(ZandrelReport);
