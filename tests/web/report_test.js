// The HTML report in a real browser (headless Chromium driven by
// playwright-core, both installed by scripts/install-deps.sh). It opens the
// demo's report and the report of a generated repository holding incomplete
// requirements, every finding code of the check and hostile text, and checks
// what a reader relies on: counts that match the JSON document, filters and
// search, views restored from the URL fragment, links built from the
// template, keyboard use, print and phone layouts, no console error, no
// script run from repository text, and no request other than the file.
// It also takes the screenshot of the demo's report shown in the README.
//
// Usage: node report_test.js --zandrel BIN --source DIR [--screenshot PNG]
'use strict';

const assert = require('assert');
const { execFileSync, spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { pathToFileURL } = require('url');

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].slice(2)] = process.argv[i + 1];
if (!args.zandrel || !args.source) {
  console.error('usage: node report_test.js --zandrel BIN --source DIR [--screenshot PNG]');
  process.exit(2);
}

const CHROMIUM = '/usr/bin/chromium';
const PLAYWRIGHT = path.resolve(args.source, '.tools/node/node_modules/playwright-core');
for (const [what, where] of [['Chromium', CHROMIUM], ['playwright-core', PLAYWRIGHT]]) {
  if (!fs.existsSync(where)) {
    console.error(`${what} is missing at ${where}: run scripts/install-deps.sh`);
    process.exit(1);
  }
}
const { chromium } = require(PLAYWRIGHT);

const LINK_TEMPLATE = 'https://git.example.com/org/repo/blob/main/{path}#L{line}';
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zandrel-web-'));

// ---- Running zandrel.

// Runs `zandrel check` and returns its output; any other status than
// `status` fails the test.
function check(root, format, extra, status) {
  const run = spawnSync(args.zandrel, ['check', '--root', root, '--format', format, ...extra],
                        { encoding: 'utf8', maxBuffer: 1 << 30 });
  if (run.status !== status) {
    throw new Error(`zandrel check ${format} on ${root}: status ${run.status}\n${run.stderr}`);
  }
  return run.stdout;
}

// Requirement id to priority, read from a manifest's [[requirements]] tables.
function priorities(manifestText) {
  const map = {};
  for (const block of manifestText.split('[[requirements]]').slice(1)) {
    const table = block.split(/^\[/m)[0];
    const id = /^id = "([^"]+)"/m.exec(table)[1];
    const priority = /^priority = "([a-z]+)"/m.exec(table);
    map[id] = priority ? priority[1] : 'must';
  }
  return map;
}

// Requirement id to the line of its [[requirements]] table in a manifest,
// where the report places a finding that has no file of its own.
function declarationLines(manifestText) {
  const map = {};
  let table = 0;
  manifestText.split('\n').forEach((line, i) => {
    if (line.startsWith('[[requirements]]')) table = i + 1;
    const id = /^id = "([^"]+)"/.exec(line);
    if (id && table) map[id[1]] = table;
  });
  return map;
}

// ---- The generated repository.

const HOSTILE_TITLES = [
  '<script>window.__pwned = 1</script>',
  '</script><img src=x onerror="window.__pwned = 2">',
  '"onerror=window.__pwned=3 x="',
  'javascript:window.__pwned = 4',
];
const HOSTILE_FILE = 'src/<img src=x onerror=window.__pwned=5> "q".md';
const JS_URL = 'javascript:window.__pwned = 6';
const ODD_URL = 'https://qa.example.com/r?q=<b>"x"</b>&y=1';

function toml(text) { return JSON.stringify(text); }

function writeGenerated(root) {
  const write = (rel, content) => {
    fs.mkdirSync(path.dirname(path.join(root, rel)), { recursive: true });
    fs.writeFileSync(path.join(root, rel), content);
  };
  const lines = [
    '[types]',
    'FR = { description = "Functional requirement" }',
    'NFR = { description = "Non-functional <b>requirement</b>" }',
    '[stages.qc]',
    'description = ' + toml('QC "sign-off" <script>window.__pwned = 7</script>'),
  ];
  const stageSets = [['doc', 'impl', 'unit'], ['impl'], ['doc', 'qc'], ['impl', 'unit', 'int'], []];
  const tags = [];
  for (let i = 1; i <= 30; i++) {
    const id = 'REQ-GEN-' + String(i).padStart(3, '0');
    const required = stageSets[i % stageSets.length];
    lines.push('[[requirements]]', `id = "${id}"`,
               `title = ${toml(i % 7 === 0 ? 'Export the Ledger as CSV' : 'Generated requirement number ' + i)}`);
    if (i % 3 === 0) lines.push('type = "FR"');
    if (i % 3 === 1) lines.push('type = "NFR"');
    if (i % 4) lines.push(`priority = "${['must', 'should', 'could'][i % 4 - 1]}"`);
    lines.push(`required_stages = [${required.map(toml).join(', ')}]`);
    // Every second requirement gets all its stages but qc; the rest one.
    const covered = i % 2 ? required.filter((s) => s !== 'qc') : required.slice(0, 1);
    for (const stage of covered) tags.push([stage, id]);
    if (i % 5 === 0) tags.push(['int', id]);  // evidence for a stage it does not require
  }
  HOSTILE_TITLES.forEach((title, k) => {
    lines.push('[[requirements]]', `id = "REQ-XSS-00${k + 1}"`, `title = ${toml(title)}`,
               'required_stages = ["doc", "qc"]');
  });
  lines.push('[[signoffs]]', 'requirement = "REQ-XSS-001"', 'stage = "qc"', `url = ${toml(JS_URL)}`);
  lines.push('[[signoffs]]', 'requirement = "REQ-XSS-002"', 'stage = "qc"', `url = ${toml(ODD_URL)}`);
  lines.push('[[signoffs]]', 'requirement = "REQ-GEN-003"', 'stage = "qc"',
             'url = "https://qa.example.com/reports/3"');
  write('zandrel.toml', lines.join('\n') + '\n');
  const bySuffix = { doc: 'md', impl: 'rs', unit: 'py', int: 'py', qc: 'md' };
  const comment = { md: '', rs: '// ', py: '# ' };
  tags.forEach(([stage, id], k) => {
    const ext = bySuffix[stage];
    write(`src/${stage}/file_${k % 4}.${ext}`, '');
    fs.appendFileSync(path.join(root, `src/${stage}/file_${k % 4}.${ext}`),
                      `${comment[ext]}[${stage}->${id}]\n`);
  });
  write(HOSTILE_FILE, '[doc->REQ-XSS-002]\n[doc->REQ-XSS-003]\n');
  write('docs/ghost.md', 'see [impl->REQ-NOPE-001]\n');   // undeclared_id
  write('docs/broken.md', '[impl -> REQ-GEN-001]\n');      // parse_error
  write('src/latin1.rs', Buffer.from([0x2f, 0x2f, 0x20, 0xe9, 0xff, 0x0a]));  // scan_error
  return fs.readFileSync(path.join(root, 'zandrel.toml'), 'utf8');
}

// ---- What the page should show, from the JSON document.

function expectedModel(doc, priorityOf) {
  return doc.requirements.map((r) => {
    const missing = r.requiredStages.filter((s) => !r.stages[s].complete);
    return {
      id: r.id, title: r.title || '', type: r.type || '', priority: priorityOf[r.id],
      complete: missing.length === 0, missing,
      stages: r.stages, required: r.requiredStages,
    };
  });
}

// ---- The checks.

let passed = 0;
let failed = 0;
async function step(name, body) {
  try {
    await body();
    passed++;
    console.log(`ok - ${name}`);
  } catch (e) {
    failed++;
    console.log(`not ok - ${name}\n  ${String(e && e.stack || e).split('\n').join('\n  ')}`);
  }
}

async function openReport(context, file, fragment) {
  const page = await context.newPage();
  page.setDefaultTimeout(10000);
  const problems = [];
  const requests = [];
  page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warning') problems.push(`console ${m.type()}: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('request', (r) => requests.push(r.url()));
  page.on('dialog', (d) => { problems.push(`dialog: ${d.message()}`); d.dismiss(); });
  const url = pathToFileURL(file).href;
  await page.goto(url + (fragment || ''));
  await page.waitForSelector('html[data-ready="true"]');
  return { page, problems, requests, url };
}

async function rowIds(page) {
  return page.$$eval('#matrix-body tr.req', (rows) => rows.map((r) => r.getAttribute('data-id')));
}

async function findingCodes(page) {
  return page.$$eval('#findings-body tr.finding', (rows) => rows.map((r) => r.getAttribute('data-code')));
}

async function setFilters(page, filters) {
  for (const [control, value] of Object.entries(filters)) {
    if (control === 'filter-search') await page.fill('#' + control, value);
    else await page.selectOption('#' + control, value);
  }
}

async function resetFilters(page) {
  await page.click('#filter-reset');
  // The findings' filters are hidden when there is no finding.
  if (!(await page.isVisible('#finding-filters'))) return;
  for (const id of ['filter-code', 'filter-severity']) await page.selectOption('#' + id, '');
}

// Every filter alone, some together, and the search, against the model.
async function checkFilters(page, model, stages) {
  const cases = [
    [{ 'filter-status': 'complete' }, (r) => r.complete],
    [{ 'filter-status': 'incomplete' }, (r) => !r.complete],
  ];
  for (const type of new Set(model.map((r) => r.type))) {
    cases.push([{ 'filter-type': type || '-' }, (r) => r.type === type]);
  }
  for (const priority of ['must', 'should', 'could']) {
    cases.push([{ 'filter-priority': priority }, (r) => r.priority === priority]);
  }
  for (const stage of stages) {
    cases.push([{ 'filter-missing': stage }, (r) => r.missing.includes(stage)]);
  }
  const someTitle = model.find((r) => r.title).title;
  for (const q of ['ledger', 'REQ-GEN-01', someTitle.slice(2, 9).toUpperCase(), '  001 ', '<script>', 'no such thing']) {
    const needle = q.trim().toLowerCase();
    cases.push([{ 'filter-search': q }, (r) => (r.id + '\t' + r.title).toLowerCase().includes(needle)]);
  }
  cases.push([{ 'filter-status': 'incomplete', 'filter-priority': 'must', 'filter-search': 'req' },
              (r) => !r.complete && r.priority === 'must']);
  for (const [filters, keep] of cases) {
    await resetFilters(page);
    await setFilters(page, filters);
    const expected = model.filter(keep).map((r) => r.id);
    assert.deepStrictEqual(await rowIds(page), expected, JSON.stringify(filters));
    const matching = await page.getAttribute('#matrix-count', 'data-matching');
    assert.strictEqual(Number(matching), expected.length, JSON.stringify(filters));
  }
  await resetFilters(page);
}

async function checkCounts(page, doc, model) {
  const counts = await page.$$eval('[data-count]', (nodes) =>
    Object.fromEntries(nodes.map((n) => [n.id, Number(n.getAttribute('data-count'))])));
  assert.deepStrictEqual(counts, {
    'count-requirements': doc.summary.requirementCount,
    'count-complete': doc.summary.completeCount,
    'count-incomplete': doc.summary.incompleteCount,
    'count-findings': doc.summary.findingCount,
  });
  assert.deepStrictEqual(await rowIds(page), model.map((r) => r.id));
  assert.deepStrictEqual(await findingCodes(page), doc.findings.map((f) => f.code));
  // Coverage per stage: required and covered, as the numbers beside the bars.
  const stageRows = await page.$$eval('#stage-coverage tr', (rows) =>
    rows.map((r) => [r.querySelector('th').textContent, r.querySelector('td.num').textContent]));
  const stages = stageRows.map(([name]) => name);
  for (const [name, text] of stageRows) {
    const needing = model.filter((r) => r.required.includes(name));
    const covered = needing.filter((r) => r.stages[name].complete).length;
    assert.strictEqual(text, `${covered} / ${needing.length} covered`, name);
  }
  return stages;
}

// The matrix cells of one requirement, as text, in column order.
async function cellTexts(page, id) {
  return page.$$eval(`#matrix-body tr.req[data-id="${id}"] td.cell`, (cells) => cells.map((c) => c.textContent));
}

function expectedCells(requirement, stages) {
  return stages.map((s) => {
    const n = requirement.stages[s].evidence.length;
    if (n) return '\u2714 ' + n;
    return requirement.required.includes(s) ? '\u2718 missing' : '\u2013';
  });
}

// The hrefs of the evidence links in a requirement's opened row.
async function openRow(page, id) {
  const toggle = page.locator(`#matrix-body tr.req[data-id="${id}"] button.toggle`);
  if ((await toggle.getAttribute('aria-expanded')) !== 'true') await toggle.click();
  return page.$$eval(`#matrix-body tr.detail[data-detail-for="${id}"] a`, (links) =>
    links.map((a) => [a.textContent, a.getAttribute('href')]));
}

function expectedLinks(requirement, stages) {
  const links = [];
  for (const s of stages) {
    for (const e of requirement.stages[s].evidence) {
      if (e.url !== undefined) {
        if (/^https?:/.test(e.url)) links.push([e.url, new URL(e.url).href]);
      } else {
        const encoded = e.path.split('/').map(encodeURIComponent).join('/');
        links.push([`${e.path}:${e.line}`,
                    LINK_TEMPLATE.replace('{path}', encoded).replace('{line}', String(e.line))]);
      }
    }
  }
  return links;
}

async function checkFragment(context, file, model) {
  const fragment = '#status=incomplete&type=FR&priority=must&q=gen';
  const { page, problems } = await openReport(context, file, fragment);
  assert.deepStrictEqual(
    await page.$$eval('#matrix-filters select, #matrix-filters input', (c) => c.map((x) => x.value)),
    ['incomplete', 'FR', 'must', '', '', 'gen']);
  assert.deepStrictEqual(await rowIds(page), model.filter((r) =>
    !r.complete && r.type === 'FR' && r.priority === 'must' && r.id.toLowerCase().includes('gen')).map((r) => r.id));
  // Changing a filter writes the fragment; a new page opened on it shows the same.
  await page.selectOption('#filter-missing', 'doc');
  await page.selectOption('#filter-severity', 'should');
  const hash = await page.evaluate(() => window.location.hash);
  assert.strictEqual(hash, '#status=incomplete&type=FR&priority=must&missing=doc&q=gen&severity=should');
  const shown = await rowIds(page);
  const again = await openReport(context, file, hash);
  assert.deepStrictEqual(await rowIds(again.page), shown);
  assert.deepStrictEqual(await findingCodes(again.page), await findingCodes(page));
  // Editing the fragment by hand is followed too; unknown values mean "all".
  await again.page.evaluate(() => { window.location.hash = '#status=bogus&type=NFR'; });
  await again.page.waitForFunction(() => document.getElementById('filter-type').value === 'NFR');
  assert.deepStrictEqual(await rowIds(again.page), model.filter((r) => r.type === 'NFR').map((r) => r.id));
  assert.deepStrictEqual([...problems, ...again.problems], []);
  await page.close();
  await again.page.close();
}

async function checkKeyboardPrintPhone(page) {
  await page.focus('#matrix-body tr.req button.toggle');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowUp');
  const focused = await page.evaluate(() => document.activeElement.closest('tr').getAttribute('data-id'));
  const ids = await rowIds(page);
  assert.strictEqual(focused, ids[1]);
  const before = await page.evaluate(() => document.activeElement.getAttribute('aria-expanded'));
  await page.keyboard.press('Enter');
  const after = await page.evaluate(() => document.activeElement.getAttribute('aria-expanded'));
  assert.deepStrictEqual([before, after], before === 'true' ? ['true', 'false'] : ['false', 'true']);
  await page.keyboard.press('/');
  assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'filter-search');
  await page.keyboard.type('zzz-none');
  assert.deepStrictEqual(await rowIds(page), []);
  await page.keyboard.press('Escape');
  assert.deepStrictEqual(await rowIds(page), ids);

  // Print: every row opened, the controls gone.
  await page.emulateMedia({ media: 'print' });
  await page.evaluate(() => window.dispatchEvent(new Event('beforeprint')));
  const printed = await page.evaluate(() => ({
    rows: document.querySelectorAll('#matrix-body tr.req').length,
    details: document.querySelectorAll('#matrix-body tr.detail').length,
    filters: getComputedStyle(document.getElementById('matrix-filters')).display,
  }));
  assert.deepStrictEqual(printed, { rows: ids.length, details: ids.length, filters: 'none' });
  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  await page.emulateMedia({ media: 'screen' });

  // A phone's width: the page itself never scrolls sideways.
  await page.setViewportSize({ width: 375, height: 740 });
  const widths = await page.evaluate(() => [document.documentElement.scrollWidth, window.innerWidth]);
  assert.ok(widths[0] <= widths[1], `page is ${widths[0]}px wide at ${widths[1]}px`);
  await page.setViewportSize({ width: 1280, height: 900 });
}

// A repository whose manifest declares no types, in a git work tree: no
// Type column, filter or bar; a percentage that truncation would get wrong
// (8 of 9 is 88.9 %); {commit} in the link template; a phone's width with
// nothing cut off and the matrix saying that it scrolls.
// A repository whose unit tests ran: each verdict in the matrix, the tests
// of a stage in its opened row, and the filter for failed and unverified
// stages, against the JSON document of the same run.
async function checkTestedRepository(context, untestedFile) {
  const root = path.join(work, 'tested');
  fs.mkdirSync(path.join(root, 'src'), { recursive: true });
  fs.mkdirSync(path.join(root, 'tests'), { recursive: true });
  const lines = [];
  let impl = '';
  let tests = '';
  for (let i = 1; i <= 5; i++) {
    const id = `REQ-T-00${i}`;
    lines.push('[[requirements]]', `id = "${id}"`, `title = "Tested requirement ${i}"`,
               'required_stages = ["impl", "unit"]');
    impl += `// [impl->${id}]\n`;
    if (i < 4) tests += `# [unit->${id}]\ndef test_${i}(): pass\n`;
  }
  fs.writeFileSync(path.join(root, 'zandrel.toml'), lines.join('\n') + '\n');
  fs.writeFileSync(path.join(root, 'src/a.rs'), impl);
  fs.writeFileSync(path.join(root, 'tests/test_a.py'), tests);
  fs.writeFileSync(path.join(root, 'tests/test_b.py'), '# [unit->REQ-T-004]\ndef test_4(): pass\n');
  // pytest's xunit1 family: a 0-based line per test; test_b.py is not in the run.
  const results = path.join(work, 'tested-results.xml');
  fs.writeFileSync(results, [
    '<testsuites><testsuite name="pytest" tests="3">',
    '<testcase classname="tests.test_a" name="test_1" file="tests/test_a.py" line="1"/>',
    '<testcase classname="tests.test_a" name="test_2" file="tests/test_a.py" line="3"><failure message="boom"/></testcase>',
    '<testcase classname="tests.test_a" name="test_3" file="tests/test_a.py" line="5"><skipped/></testcase>',
    '</testsuite></testsuites>', ''].join('\n'));
  const extra = ['--test-results', results];
  const doc = JSON.parse(check(root, 'json', extra, 1));
  const verdicts = Object.fromEntries(doc.requirements.map((r) => [r.id, r.stages.unit.verdict || '']));
  const file = path.join(work, 'tested.html');
  fs.writeFileSync(file, check(root, 'html', extra, 1));
  const { page, problems } = await openReport(context, file);
  try {
    await step('tested: the run binds the verdicts this test expects', async () => {
      assert.deepStrictEqual(verdicts, { 'REQ-T-001': 'passed', 'REQ-T-002': 'failed',
        'REQ-T-003': 'not_run', 'REQ-T-004': 'no_result', 'REQ-T-005': '' });
    });
    await step('tested: counts, cells and coverage follow the verdicts', async () => {
      const count = (id) => page.getAttribute('#' + id, 'data-count').then(Number);
      assert.strictEqual(await count('count-complete'), doc.summary.completeCount);
      assert.strictEqual(await count('count-incomplete'), doc.summary.incompleteCount);
      assert.strictEqual(await count('count-tests-failed'), 1);
      assert.strictEqual(await count('count-tests-unverified'), 2);
      const cells = {};
      for (const r of doc.requirements) cells[r.id] = (await cellTexts(page, r.id))[2];
      assert.deepStrictEqual(cells, { 'REQ-T-001': '\u2714 1', 'REQ-T-002': '\u2718 failed',
        'REQ-T-003': '? not run', 'REQ-T-004': '? no result', 'REQ-T-005': '\u2718 missing' });
      const unit = await page.$$eval('#stage-coverage tr', (rows) => rows.filter((r) => r.querySelector('th').textContent === 'unit')
        .map((r) => r.querySelector('td.num').textContent));
      assert.deepStrictEqual(unit, ['1 / 5 covered']);
    });
    await step('tested: the tests filter keeps failed and unverified stages', async () => {
      const cases = [
        ['failed', ['REQ-T-002']],
        ['unverified', ['REQ-T-003', 'REQ-T-004']],
        ['any', ['REQ-T-002', 'REQ-T-003', 'REQ-T-004']],
        ['', doc.requirements.map((r) => r.id)],
      ];
      for (const [value, ids] of cases) {
        await page.selectOption('#filter-tests', value);
        assert.deepStrictEqual(await rowIds(page), ids, value);
      }
      await page.selectOption('#filter-tests', 'failed');
      await page.selectOption('#filter-status', 'complete');
      assert.deepStrictEqual(await rowIds(page), []);
      await page.click('#filter-reset');
      assert.strictEqual(await page.inputValue('#filter-tests'), '');
      const restored = await openReport(context, file, '#tests=unverified');
      assert.deepStrictEqual(await rowIds(restored.page), ['REQ-T-003', 'REQ-T-004']);
      assert.deepStrictEqual(restored.problems, []);
      await restored.page.close();
    });
    await step('tested: an opened row names each test, its status and its result file', async () => {
      await openRow(page, 'REQ-T-002');
      const unit = await page.$$eval('#matrix-body tr.detail[data-detail-for="REQ-T-002"] .tests',
                                     (boxes) => boxes.map((b) => b.textContent));
      assert.deepStrictEqual(unit, [`tests: failedfailed tests.test_a.test_2 tests/test_a.py:4 from ${results}`]);
      await openRow(page, 'REQ-T-004');
      const none = await page.textContent('#matrix-body tr.detail[data-detail-for="REQ-T-004"] .tests');
      assert.strictEqual(none, 'tests: no result (no test result binds to this evidence)');
      assert.deepStrictEqual(problems, []);
    });
  } finally {
    await page.close();
  }
  await step('without test results the tests filter is hidden and a link to it shows all', async () => {
    const plain = await openReport(context, untestedFile, '#tests=failed');
    assert.strictEqual(await plain.page.isVisible('#filter-tests'), false);
    assert.strictEqual((await rowIds(plain.page)).length > 0, true);
    assert.deepStrictEqual(plain.problems, []);
    await plain.page.close();
  });
}

// A repository with a lock whose first requirement was reworded since: its
// stages count as incomplete, as the JSON document says, and show as suspect.
async function checkRewordedRepository(context) {
  const root = path.join(work, 'reworded');
  fs.mkdirSync(path.join(root, 'src'), { recursive: true });
  const manifest = (title) => ['[[requirements]]', 'id = "REQ-R-001"', `title = "${title}"`,
    'required_stages = ["impl"]', '[[requirements]]', 'id = "REQ-R-002"',
    'title = "Sessions expire after an hour"', 'required_stages = ["impl"]', ''].join('\n');
  fs.writeFileSync(path.join(root, 'zandrel.toml'), manifest('Users sign in with their email address'));
  fs.writeFileSync(path.join(root, 'src/a.rs'), '// [impl->REQ-R-001]\n// [impl->REQ-R-002]\n');
  execFileSync(args.zandrel, ['ack', '--all', '--root', root], { stdio: 'ignore' });
  fs.writeFileSync(path.join(root, 'zandrel.toml'), manifest('Users sign in with a verified email address'));
  const doc = JSON.parse(check(root, 'json', [], 1));
  const file = path.join(work, 'reworded.html');
  fs.writeFileSync(file, check(root, 'html', [], 1));
  const { page, problems } = await openReport(context, file);
  try {
    await step('reworded: suspect stages are incomplete, as in the JSON document', async () => {
      assert.deepStrictEqual(doc.requirements.map((r) => r.stages.impl.complete), [false, true]);
      assert.strictEqual(Number(await page.getAttribute('#count-complete', 'data-count')), 1);
      assert.deepStrictEqual((await cellTexts(page, 'REQ-R-001'))[1], '? suspect');
      assert.deepStrictEqual((await cellTexts(page, 'REQ-R-002'))[1], '\u2714 1');
      await page.selectOption('#filter-status', 'incomplete');
      assert.deepStrictEqual(await rowIds(page), ['REQ-R-001']);
      await page.selectOption('#filter-status', '');
      await page.selectOption('#filter-missing', 'impl');
      assert.deepStrictEqual(await rowIds(page), ['REQ-R-001']);
      const impl = await page.$$eval('#stage-coverage tr', (rows) => rows.filter((r) => r.querySelector('th').textContent === 'impl')
        .map((r) => r.querySelector('td.num').textContent));
      assert.deepStrictEqual(impl, ['1 / 2 covered']);
      assert.deepStrictEqual(problems, []);
    });
  } finally {
    await page.close();
  }
}

async function checkUntypedRepository(context) {
  const root = path.join(work, 'untyped');
  fs.mkdirSync(path.join(root, 'docs'), { recursive: true });
  const lines = [];
  let doc = '';
  for (let i = 1; i <= 9; i++) {
    const id = `REQ-U-00${i}`;
    lines.push('[[requirements]]', `id = "${id}"`, `title = "Untyped requirement ${i}"`,
               'required_stages = ["doc"]');
    if (i < 9) doc += `[doc->${id}]\n`;
  }
  fs.writeFileSync(path.join(root, 'zandrel.toml'), lines.join('\n') + '\n');
  fs.writeFileSync(path.join(root, 'docs/guide.md'), doc);
  const git = (...a) => execFileSync('git', ['-C', root, '-c', 'user.name=t', '-c', 'user.email=t@example.com', ...a],
                                     { encoding: 'utf8' }).trim();
  git('init', '-q');
  git('add', '.');
  git('commit', '-qm', 'start');
  const commit = git('rev-parse', 'HEAD');
  const template = 'https://git.example.com/r/blob/{commit}/{path}#L{line}';
  const file = path.join(work, 'untyped.html');
  fs.writeFileSync(file, check(root, 'html', ['--link-template', template], 1));
  const { page, problems } = await openReport(context, file);
  try {
    await step('untyped: no Type column, filter or bar when the manifest declares no types', async () => {
      assert.deepStrictEqual(await page.$$eval('#matrix-head th', (h) => h.map((x) => x.textContent)),
                             ['Requirement', 'Title', 'Priority', 'doc', 'impl', 'unit', 'int']);
      assert.strictEqual(await page.isVisible('#type-coverage'), false);
      assert.strictEqual(await page.isVisible('#filter-type'), false);
      const widths = await page.$$eval('#matrix-body tr.req', (rows) => rows.map((r) => r.children.length));
      assert.deepStrictEqual([...new Set(widths)], [7]);
    });
    await step('untyped: percentages are rounded', async () => {
      const doc = await page.$$eval('#stage-coverage tr', (rows) => rows.filter((r) => r.querySelector('th').textContent === 'doc')
        .map((r) => [r.querySelector('td.num').textContent, r.querySelector('td.pct').textContent]));
      assert.deepStrictEqual(doc, [['8 / 9 covered', '88.9%']]);
    });
    await step('untyped: {commit} in the link template is the commit checked', async () => {
      const evidence = await openRow(page, 'REQ-U-001');
      assert.deepStrictEqual(evidence, [['docs/guide.md:1', `https://git.example.com/r/blob/${commit}/docs/guide.md#L1`]]);
      const findings = await page.$$eval('#findings-body td.where a', (links) => links.map((a) => [a.textContent, a.getAttribute('href')]));
      assert.deepStrictEqual(findings, [['zandrel.toml:33', `https://git.example.com/r/blob/${commit}/zandrel.toml#L33`]]);
    });
    await step('untyped: at a phone\'s width nothing is cut off and the matrix says it scrolls', async () => {
      assert.strictEqual(await page.isVisible('#matrix-scroll-hint'), false);
      await page.setViewportSize({ width: 390, height: 844 });
      const view = await page.evaluate(() => ({
        page: document.documentElement.scrollWidth,
        width: window.innerWidth,
        items: [...document.querySelectorAll('#provenance > div, #report-title, #verdict')].map((e) => {
          const r = e.getBoundingClientRect();
          return [e.textContent, Math.floor(r.left), Math.ceil(r.right)];
        }),
      }));
      assert.ok(view.page <= view.width, `page is ${view.page}px wide at ${view.width}px`);
      for (const [text, left, right] of view.items) {
        assert.ok(left >= 0 && right <= view.width, `${JSON.stringify(text)} spans ${left}..${right} of ${view.width}`);
      }
      assert.ok(view.items.some(([text]) => text.includes(commit)), JSON.stringify(view.items));
      assert.strictEqual(await page.isVisible('#matrix-scroll-hint'), true);
      await page.setViewportSize({ width: 1280, height: 900 });
    });
    await step('untyped: no console error', async () => assert.deepStrictEqual(problems, []));
  } finally {
    await page.close();
  }
}

// A requirement's full statement shows, as text, at the head of its opened
// row; a requirement without one shows none.
async function checkStatement(context) {
  const root = path.join(work, 'statement');
  fs.mkdirSync(path.join(root, 'src'), { recursive: true });
  fs.writeFileSync(path.join(root, 'zandrel.toml'), [
    '[[requirements]]', 'id = "REQ-S-001"', 'title = "Stated requirement"',
    'text = """', 'Line <b>one</b>.', 'Line two."""', 'required_stages = ["impl"]',
    '[[requirements]]', 'id = "REQ-S-002"', 'title = "Unstated requirement"',
    'required_stages = ["impl"]',
  ].join('\n') + '\n');
  fs.writeFileSync(path.join(root, 'src/a.rs'), '// [impl->REQ-S-001]\n// [impl->REQ-S-002]\n');
  const file = path.join(work, 'statement.html');
  fs.writeFileSync(file, check(root, 'html', [], 0));
  const { page, problems } = await openReport(context, file);
  try {
    await step('statement: an opened row shows the requirement\'s text as text', async () => {
      await openRow(page, 'REQ-S-001');
      await openRow(page, 'REQ-S-002');
      const statements = await page.$$eval('#matrix-body tr.detail p.statement',
                                           (ps) => ps.map((p) => [p.closest('tr').getAttribute('data-detail-for'), p.textContent, p.children.length]));
      assert.deepStrictEqual(statements, [['REQ-S-001', 'Line <b>one</b>.\nLine two.', 0]]);
      assert.deepStrictEqual(problems, []);
    });
  } finally {
    await page.close();
  }
}

// A repository with waivers, checked as of a fixed day: an active waiver
// (its reason hostile text), an expired one and one not needed. The waived
// stage is marked and counted apart from covered ones, its requirement is
// complete, and the register lists every waived stage as the JSON says.
async function checkWaivedRepository(context) {
  const root = path.join(work, 'waived');
  fs.mkdirSync(path.join(root, 'src'), { recursive: true });
  const hostileReason = '<img src=x onerror="window.__pwned = 8"> rig';
  const lines = [
    '[[requirements]]', 'id = "REQ-W-001"', 'title = "Lockout after five failures"',
    'required_stages = ["impl", "unit"]',
    '[[requirements]]', 'id = "REQ-W-002"', 'title = "Failures are logged"', 'priority = "should"',
    'required_stages = ["impl"]',
    '[[waivers]]', 'requirement = "REQ-W-001"', 'stage = "unit"', 'category = "verified-otherwise"',
    `reason = ${toml(hostileReason)}`, 'approved_by = "M. Okafor"',
    'url = "https://qa.example.com/approvals/88"', 'expires = 2027-03-31',
    '[[waivers]]', 'requirement = "REQ-W-002"', 'stage = "impl"', 'category = "deferred"',
    'reason = "Next release"', 'approved_by = "P. Lund"', 'expires = 2026-06-30',
    '[[waivers]]', 'requirement = "REQ-W-001"', 'stage = "impl"', 'category = "not-applicable"',
    'reason = "Written first"', 'approved_by = "P. Lund"',
  ];
  fs.writeFileSync(path.join(root, 'zandrel.toml'), lines.join('\n') + '\n');
  fs.writeFileSync(path.join(root, 'src/lockout.rs'), '// [impl->REQ-W-001]\n');
  const today = ['--today', '2027-01-01'];
  const doc = JSON.parse(check(root, 'json', today, 1));
  const file = path.join(work, 'waived.html');
  fs.writeFileSync(file, check(root, 'html', [...today, '--link-template', LINK_TEMPLATE], 1));
  const { page, problems } = await openReport(context, file);
  try {
    await step('waived: the waived stage is marked, counted apart and makes its requirement complete', async () => {
      const counts = await page.$$eval('[data-count]', (nodes) =>
        Object.fromEntries(nodes.map((n) => [n.id, Number(n.getAttribute('data-count'))])));
      assert.deepStrictEqual(counts, {
        'count-requirements': 2, 'count-complete': 1, 'count-incomplete': 1,
        'count-findings': doc.summary.findingCount, 'count-waived': doc.summary.waivedCount,
      });
      assert.strictEqual(doc.summary.waivedCount, 1);
      assert.deepStrictEqual(await cellTexts(page, 'REQ-W-001'), ['\u2013', '\u2714 1', 'WV waived', '\u2013']);
      assert.deepStrictEqual(await cellTexts(page, 'REQ-W-002'), ['\u2013', '\u2718 expired', '\u2013', '\u2013']);
      const unit = await page.$$eval('#stage-coverage tr', (rows) => rows.filter((r) => r.querySelector('th').textContent === 'unit')
        .map((r) => r.querySelector('td.num').textContent));
      assert.deepStrictEqual(unit, ['0 / 1 covered']);
      await setFilters(page, { 'filter-status': 'complete' });
      assert.deepStrictEqual(await rowIds(page), ['REQ-W-001']);
      await resetFilters(page);
      await setFilters(page, { 'filter-missing': 'unit' });
      assert.deepStrictEqual(await rowIds(page), []);
      await resetFilters(page);
    });
    await step('waived: the register lists every waived stage as the JSON document does', async () => {
      assert.strictEqual(await page.isVisible('#waivers'), true);
      const rows = await page.$$eval('#waivers-body tr', (trs) => trs.map((tr) =>
        [...tr.children].slice(0, 7).map((td) => td.textContent)));
      const expected = [];
      for (const r of doc.requirements) {
        for (const [stage, trace] of Object.entries(r.stages)) {
          const w = trace.waiver;
          if (w) expected.push([r.id, stage, w.category, w.reason, w.approvedBy, w.expires || '\u2014', w.status]);
        }
      }
      assert.deepStrictEqual(rows, expected);
      assert.deepStrictEqual(rows.map((row) => row[6]), ['unneeded', 'active', 'expired']);
      const links = await page.$$eval('#waivers-body a', (as) => as.map((a) => a.getAttribute('href')));
      assert.deepStrictEqual(links, [
        'https://git.example.com/org/repo/blob/main/zandrel.toml#L25',
        'https://qa.example.com/approvals/88',
        'https://git.example.com/org/repo/blob/main/zandrel.toml#L10',
        'https://git.example.com/org/repo/blob/main/zandrel.toml#L18',
      ]);
    });
    await step('waived: an opened row tells the waiver, and its text stays text', async () => {
      await openRow(page, 'REQ-W-001');
      const detail = await page.textContent('#matrix-body tr.detail[data-detail-for="REQ-W-001"]');
      assert.ok(detail.includes(`waiver active: verified-otherwise: ${hostileReason} (approved by M. Okafor, expires 2027-03-31)`), detail);
      assert.ok(!detail.includes('missing: no evidence'), detail);
      assert.strictEqual(await page.evaluate(() => window.__pwned), undefined);
      assert.strictEqual(await page.$$eval('img', (n) => n.length), 0);
    });
    await step('waived: no console error', async () => assert.deepStrictEqual(problems, []));
  } finally {
    await page.close();
  }
}

async function main() {
  const demoRoot = path.join(args.source, 'examples/demo');
  const genRoot = path.join(work, 'generated');
  const genManifest = writeGenerated(genRoot);
  const reports = [
    { name: 'demo', root: demoRoot, manifest: fs.readFileSync(path.join(demoRoot, 'zandrel.toml'), 'utf8'), status: 0 },
    { name: 'generated', root: genRoot, manifest: genManifest, status: 1 },
  ];
  for (const r of reports) {
    r.file = path.join(work, r.name + '.html');
    fs.writeFileSync(r.file, check(r.root, 'html', ['--link-template', LINK_TEMPLATE], r.status));
    r.doc = JSON.parse(check(r.root, 'json', [], r.status));
    r.model = expectedModel(r.doc, priorities(r.manifest));
  }
  const generated = reports[1];
  await step('the generated repository holds every finding code of the check', async () => {
    assert.deepStrictEqual([...new Set(generated.doc.findings.map((f) => f.code))].sort(),
                           ['missing_stage', 'parse_error', 'scan_error', 'undeclared_id']);
    assert.ok(generated.doc.summary.incompleteCount > 0 && generated.doc.summary.completeCount > 0);
  });

  const userDataDir = fs.mkdtempSync(path.join(work, 'profile-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: CHROMIUM,
    headless: true,
    viewport: { width: 1280, height: 900 },
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  try {
    for (const r of reports) {
      const { page, problems, requests, url } = await openReport(context, r.file);
      let stages = [];
      await step(`${r.name}: summary, rows and findings match the JSON document`, async () => {
        stages = await checkCounts(page, r.doc, r.model);
        const builtin = ['doc', 'impl', 'unit', 'int'];
        const custom = Object.keys(r.model[0].stages).filter((s) => !builtin.includes(s)).sort();
        assert.deepStrictEqual(stages, [...builtin, ...custom]);
        for (const req of r.model) assert.deepStrictEqual(await cellTexts(page, req.id), expectedCells(req, stages), req.id);
      });
      await step(`${r.name}: the verdict follows the findings`, async () => {
        const verdict = await page.textContent('#verdict');
        assert.strictEqual(verdict, r.doc.summary.findingCount
          ? `\u2718 Fail: ${r.doc.summary.findingCount} finding(s)`
          : '\u2714 Pass: every required stage is covered and nothing was found');
      });
      await step(`${r.name}: each filter and the search give the right rows`, async () => {
        await checkFilters(page, r.model, stages);
      });
      await step(`${r.name}: findings filter by code and severity`, async () => {
        for (const code of new Set(r.doc.findings.map((f) => f.code))) {
          await page.selectOption('#filter-code', code);
          assert.deepStrictEqual(await findingCodes(page), r.doc.findings.filter((f) => f.code === code).map((f) => f.code));
        }
        if (!r.doc.findings.length) {
          assert.strictEqual(await page.isVisible('#findings-table'), false);
          assert.strictEqual(await page.textContent('#findings-count'), 'No findings.');
          return;
        }
        await page.selectOption('#filter-code', '');
        for (const severity of new Set(r.doc.findings.map((f) => f.severity))) {
          await page.selectOption('#filter-severity', severity);
          assert.strictEqual((await findingCodes(page)).length, r.doc.findings.filter((f) => f.severity === severity).length);
        }
        await page.selectOption('#filter-severity', '');
      });
      await step(`${r.name}: opened rows link every location through the template`, async () => {
        for (const req of r.model) {
          assert.deepStrictEqual(await openRow(page, req.id), expectedLinks(req, stages), req.id);
        }
        // A finding without a file (a missing stage) points at the line of
        // zandrel.toml that declares its requirement.
        const findingLinks = await page.$$eval('#findings-body td.where a', (links) => links.map((a) => a.getAttribute('href')));
        const declared = declarationLines(r.manifest);
        assert.deepStrictEqual(findingLinks, r.doc.findings.map((f) => LINK_TEMPLATE
          .replace('{path}', f.path ? f.path.split('/').map(encodeURIComponent).join('/') : 'zandrel.toml')
          .replace('{line}', String(f.path ? f.line || 1 : declared[f.requirementId]))));
      });
      await step(`${r.name}: keyboard, print and a phone's width`, async () => {
        await checkKeyboardPrintPhone(page);
      });
      if (r.name === 'generated') {
        await step('hostile text stays text and runs nothing', async () => {
          assert.strictEqual(await page.evaluate(() => window.__pwned), undefined);
          assert.strictEqual(await page.$$eval('img, iframe, object, embed', (n) => n.length), 0);
          const titles = await page.$$eval('#matrix-body tr.req td.title', (cells) => cells.map((c) => c.textContent));
          for (const title of HOSTILE_TITLES) assert.ok(titles.includes(title), title);
          assert.strictEqual(await page.textContent('#report-title'), 'generated');
          const detail = await page.textContent('#matrix-body tr.detail[data-detail-for="REQ-XSS-001"]');
          assert.ok(detail.includes(JS_URL), detail);
          assert.strictEqual(await page.$$eval('a', (links) => links.filter((a) => !/^https?:\/\//.test(a.href) && !a.getAttribute('href').startsWith('#')).length), 0);
          const hostileLinks = await openRow(page, 'REQ-XSS-002');
          assert.ok(hostileLinks.some(([text, href]) => text === HOSTILE_FILE + ':1' &&
            href === 'https://git.example.com/org/repo/blob/main/src/%3Cimg%20src%3Dx%20onerror%3Dwindow.__pwned%3D5%3E%20%22q%22.md#L1'),
            JSON.stringify(hostileLinks));
          assert.ok(hostileLinks.some(([text]) => text === ODD_URL), JSON.stringify(hostileLinks));
          const stageTitle = await page.getAttribute('#matrix-head th.stage:last-child', 'title');
          assert.strictEqual(stageTitle, 'QC "sign-off" <script>window.__pwned = 7</script>');
          assert.strictEqual(await page.evaluate(() => window.__pwned), undefined);
        });
        await step('the URL fragment restores a view', async () => {
          await checkFragment(context, r.file, r.model);
        });
      }
      await step(`${r.name}: no console error and no request but the file`, async () => {
        assert.deepStrictEqual(problems, []);
        assert.deepStrictEqual(requests.map((u) => u.split('#')[0]), [url]);
      });
      if (r.name === 'demo' && args.screenshot) {
        await page.setViewportSize({ width: 1200, height: 900 });
        await resetFilters(page);
        await page.evaluate(() => window.scrollTo(0, 0));
        for (const id of await page.$$eval('#matrix-body tr.detail', (rows) => rows.map((x) => x.getAttribute('data-detail-for')))) {
          await page.click(`#matrix-body tr.req[data-id="${id}"] button.toggle`);
        }
        await openRow(page, 'REQ-LOGIN-001');
        await page.screenshot({ path: args.screenshot, fullPage: true });
        console.log(`screenshot: ${args.screenshot}`);
      }
      await page.close();
    }
    await checkUntypedRepository(context);
    await checkStatement(context);
    await checkTestedRepository(context, generated.file);
    await checkRewordedRepository(context);
    await checkWaivedRepository(context);
    await step('without waivers the register stays hidden', async () => {
      const { page } = await openReport(context, reports[0].file);
      assert.strictEqual(await page.isVisible('#waivers'), false);
      assert.strictEqual(await page.$$eval('#count-waived', (n) => n.length), 0);
      await page.close();
    });
    await step('generated: the verdict is the gate\'s under --fail-on never and a baseline', async () => {
      const findings = generated.doc.findings;
      const n = findings.length;
      const below = findings.filter((f) => f.severity !== 'must').length;
      assert.ok(below > 0 && below < n, 'the generated repository has findings of each kind');
      const known = path.join(work, 'baseline-all.json');
      fs.writeFileSync(known, JSON.stringify(generated.doc));
      const mustOnly = path.join(work, 'baseline-must.json');
      fs.writeFileSync(mustOnly, JSON.stringify({ ...generated.doc, findings: findings.filter((f) => f.severity === 'must') }));
      const cases = [
        [['--fail-on', 'never'], 0, 'report', `\u2139 Report only: ${n} finding(s); nothing fails the build`],
        [['--baseline', known, '--fail-on', 'never'], 0, 'report',
         `\u2139 Report only: ${n} finding(s), 0 new since the baseline; nothing fails the build`],
        [['--baseline', known], 0, 'pass', `\u2714 Pass: no new findings (${n} known from the baseline)`],
        [['--baseline', mustOnly, '--fail-on', 'must'], 0, 'pass',
         `\u2714 Pass: no new finding at the --fail-on severity (${below} new below it, ${n - below} known from the baseline)`],
        [['--baseline', mustOnly], 1, 'fail', `\u2718 Fail: ${below} new finding(s) of ${n}`],
      ];
      for (const [extra, status, className, text] of cases) {
        const file = path.join(work, 'verdict.html');
        fs.writeFileSync(file, check(generated.root, 'html', extra, status));
        const { page, problems } = await openReport(context, file);
        assert.strictEqual(await page.textContent('#verdict'), text, extra.join(' '));
        assert.strictEqual(await page.getAttribute('#verdict', 'class'), className, extra.join(' '));
        assert.deepStrictEqual(problems, []);
        await page.close();
      }
    });
  } finally {
    await context.close();
  }
}

main()
  .catch((e) => { failed++; console.log(`not ok - ${e.stack || e}`); })
  .finally(() => {
    fs.rmSync(work, { recursive: true, force: true });
    console.log(`${passed} passed, ${failed} failed`);
    process.exitCode = failed ? 1 : 0;
  });
