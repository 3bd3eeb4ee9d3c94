// Benchmark of the HTML report at two sizes: 2,000 requirements with 20,000
// tags, and 100,000 requirements with 1,000,000 tags. For each it generates a
// repository, renders `zandrel check --format json` and `--format html`, and
// opens the page in headless Chromium. It prints:
//   - the size of the page against the JSON document (target: at most 1.5x),
//   - the time from navigation to the first rows on screen (target: 2 s),
//   - the time each filter and search takes to show its rows (target: 0.3 s).
// Not a test: nothing here fails on a figure.
//
// Usage: node bench/html_report.js ZANDREL_BINARY [SIZE...]
//   (run scripts/install-deps.sh first; SIZE is small or large, default both)
'use strict';

const { spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { pathToFileURL } = require('url');

const zandrel = process.argv[2];
if (!zandrel) {
  console.error('usage: node bench/html_report.js ZANDREL_BINARY [small|large ...]');
  process.exit(2);
}
const source = path.resolve(__dirname, '..');
const { chromium } = require(path.join(source, '.tools/node/node_modules/playwright-core'));

const SIZES = {
  small: { requirements: 2000, tagsPerRequirement: 10 },
  large: { requirements: 100000, tagsPerRequirement: 10 },
};
const chosen = process.argv.slice(3).length ? process.argv.slice(3) : Object.keys(SIZES);

const STAGES = ['doc', 'impl', 'unit', 'int'];
const EXT = { doc: 'md', impl: 'rs', unit: 'py', int: 'py' };
const COMMENT = { md: '', rs: '// ', py: '# ' };
const WORDS = ['ledger', 'session', 'invoice', 'audit', 'export', 'login', 'report', 'cache'];

// A repository of `n` requirements and `n * tags` tags; one in five
// requirements lacks its unit test.
function generate(root, n, tags) {
  fs.mkdirSync(root, { recursive: true });
  const manifest = ['[types]', 'FR = { description = "Functional" }', 'NFR = { description = "Non-functional" }'];
  for (let i = 0; i < n; i++) {
    const id = 'REQ-' + String(i).padStart(6, '0');
    manifest.push('[[requirements]]', `id = "${id}"`,
                  `title = "The ${WORDS[i % 8]} service keeps record ${i} of the ${WORDS[(i >> 3) % 8]}"`);
    if (i % 3 !== 2) manifest.push(`type = "${i % 3 ? 'NFR' : 'FR'}"`);
    if (i % 4 === 1) manifest.push('priority = "should"');
    if (i % 4 === 2) manifest.push('priority = "could"');
  }
  fs.writeFileSync(path.join(root, 'zandrel.toml'), manifest.join('\n') + '\n');
  // Tags go to files of 1,000 lines each, per stage.
  const files = {};
  for (const stage of STAGES) files[stage] = [];
  for (let i = 0; i < n; i++) {
    const id = 'REQ-' + String(i).padStart(6, '0');
    for (let k = 0; k < tags; k++) {
      // The unit tags of every fifth requirement go to impl instead.
      const stage = STAGES[k % 4] === 'unit' && i % 5 === 0 ? 'impl' : STAGES[k % 4];
      files[stage].push(`${COMMENT[EXT[stage]]}[${stage}->${id}]`);
    }
  }
  let total = 0;
  for (const stage of STAGES) {
    const lines = files[stage];
    total += lines.length;
    fs.mkdirSync(path.join(root, stage), { recursive: true });
    for (let f = 0; f * 1000 < lines.length; f++) {
      fs.writeFileSync(path.join(root, stage, `part_${f}.${EXT[stage]}`),
                       lines.slice(f * 1000, (f + 1) * 1000).join('\n') + '\n');
    }
  }
  return total;
}

function render(root, format, out) {
  const run = spawnSync(zandrel, ['check', '--root', root, '--format', format],
                        { maxBuffer: 4 << 30 });
  if (run.status !== 0 && run.status !== 1) throw new Error(`zandrel: ${run.stderr}`);
  fs.writeFileSync(out, run.stdout);
  return run.stdout.length;
}

// Sets one control and returns the milliseconds until the new rows are
// painted (two animation frames after the change).
async function timeControl(page, id, value) {
  return page.evaluate(([id, value]) => new Promise((resolve) => {
    const control = document.getElementById(id);
    const start = performance.now();
    control.value = value;
    control.dispatchEvent(new Event(control.tagName === 'INPUT' ? 'input' : 'change'));
    requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - start)));
  }), [id, value]);
}

async function measure(browser, file) {
  const page = await browser.newPage();
  const wallStart = Date.now();
  await page.goto(pathToFileURL(file).href, { waitUntil: 'commit', timeout: 120000 });
  await page.waitForSelector('#matrix-body tr.req', { timeout: 120000 });
  const wall = Date.now() - wallStart;
  const firstRows = await page.evaluate(() =>
    new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() =>
      resolve(performance.getEntriesByName('zandrel-first-rows')[0].startTime)))));
  const filters = [
    ['filter-status', 'incomplete', 'status incomplete'],
    ['filter-status', '', 'status all'],
    ['filter-type', 'NFR', 'type NFR'],
    ['filter-missing', 'unit', 'missing unit'],
    ['filter-priority', 'should', 'priority should'],
    ['filter-search', 'ledger', 'search "ledger" (first search builds the index)'],
    ['filter-search', 'record 4242', 'search "record 4242"'],
    ['filter-search', 'REQ-0999', 'search "REQ-0999"'],
    ['filter-search', '', 'search cleared'],
  ];
  const times = [];
  for (const [id, value, label] of filters) times.push([label, await timeControl(page, id, value)]);
  await page.close();
  return { wall, firstRows, times };
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zandrel-html-bench-'));
  const browser = await chromium.launchPersistentContext(path.join(work, 'profile'), {
    executablePath: '/usr/bin/chromium',
    headless: true,
    viewport: { width: 1280, height: 900 },
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  try {
    for (const name of chosen) {
      const size = SIZES[name];
      const root = path.join(work, name);
      const tags = generate(root, size.requirements, size.tagsPerRequirement);
      const json = render(root, 'json', path.join(work, name + '.json'));
      const html = render(root, 'html', path.join(work, name + '.html'));
      console.log(`\n${name}: ${size.requirements} requirements, ${tags} tags`);
      console.log(`  JSON document ${(json / 1e6).toFixed(1)} MB, HTML page ${(html / 1e6).toFixed(1)} MB, ` +
                  `ratio ${(html / json).toFixed(3)}`);
      const runs = [];
      for (let r = 0; r < 3; r++) runs.push(await measure(browser, path.join(work, name + '.html')));
      const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
      console.log(`  first rows: ${median(runs.map((r) => r.firstRows)).toFixed(0)} ms after navigation ` +
                  `(median of 3; wall clock to the rows in the DOM ${median(runs.map((r) => r.wall))} ms)`);
      runs[0].times.forEach(([label], k) => {
        console.log(`  ${label}: ${median(runs.map((r) => r.times[k][1])).toFixed(0)} ms`);
      });
      fs.rmSync(root, { recursive: true, force: true });
    }
  } finally {
    await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
