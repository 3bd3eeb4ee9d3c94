// The Markdown summary through a real renderer that makes links of plain
// text (markdown-it with linkify, installed by scripts/install-deps.sh):
// URLs, www. addresses and e-mail addresses that come from the repository
// (titles, paths, ids, messages, the root's name) become no link, and no
// bidirectional control or line separator reaches the page. As a control,
// the same summary without zandrel's link breaks is rendered too, and must
// link every one of them, so that the check cannot pass by accident.
//
// linkify-it recognises "www." only among its fuzzy links, by a fixed list of
// top-level domains; GitHub's and GitLab's renderers link any "www." address
// with a dot in its domain. A "www." schema below does as they do.
//
// Usage: node markdown_links_test.js --zandrel BIN --source DIR
'use strict';

const assert = require('assert');
const { spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].slice(2)] = process.argv[i + 1];
if (!args.zandrel || !args.source) {
  console.error('usage: node markdown_links_test.js --zandrel BIN --source DIR');
  process.exit(2);
}

const PACKAGE = path.resolve(args.source, '.tools/node/node_modules/markdown-it');
if (!fs.existsSync(PACKAGE)) {
  console.error(`markdown-it is missing at ${PACKAGE}: run scripts/install-deps.sh`);
  process.exit(1);
}
const MarkdownIt = require(PACKAGE);

function renderer() {
  const md = new MarkdownIt({ linkify: true });
  md.linkify.add('www.', {
    validate(text, pos) {
      const domain = /^[\p{L}\p{N}_-]+(?:\.[\p{L}\p{N}_-]+)+[^\s<]*/u.exec(text.slice(pos));
      return domain ? domain[0].length : 0;
    },
    normalize(match) { match.url = 'http://' + match.url; },
  });
  return md;
}

const RTL_OVERRIDE = '\u202e';
const LINE_SEPARATOR = '\u2028';
const ZERO_WIDTH_SPACE = '\u200b';

let passed = 0;
let failed = 0;
function step(name, body) {
  try {
    body();
    passed++;
    console.log(`ok - ${name}`);
  } catch (e) {
    failed++;
    console.log(`not ok - ${name}\n${e.stack || e}`);
  }
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zandrel-md-'));
try {
  // The root's name is the summary's heading.
  const root = path.join(work, 'www.evil.example');
  const write = (rel, content) => {
    fs.mkdirSync(path.dirname(path.join(root, rel)), { recursive: true });
    fs.writeFileSync(path.join(root, rel), content);
  };
  write('zandrel.toml', [
    '[[requirements]]',
    'id = "REQ-A-001"',
    `title = ${JSON.stringify('Fetch https://evil.example/x then www.evil.example/y')}`,
    'required_stages = ["doc", "impl"]',
    '[[requirements]]',
    'id = "REQ-B-001"',
    `title = ${JSON.stringify(`Mail user@evil.example ${RTL_OVERRIDE}desrever and${LINE_SEPARATOR}more`)}`,
    'required_stages = ["doc"]',
    '',
  ].join('\n'));
  write('www.evil.example/a.md', '[doc->REQ-A-001]\n[impl->REQ-NOPE-001]\n');
  write('mail/ops@evil.example/b.md', '[impl->REQ-NOPE-002]\n');

  const run = spawnSync(args.zandrel, ['check', '--root', root, '--format', 'markdown'],
                        { encoding: 'utf8' });
  const summary = run.stdout;
  step('zandrel check --format markdown reports the findings', () => {
    assert.strictEqual(run.status, 1, run.stderr);
    for (const text of ['evil.example/x', 'REQ-NOPE-001', 'REQ-NOPE-002', 'desrever']) {
      assert.ok(summary.includes(text), `${text} missing from:\n${summary}`);
    }
  });

  const md = renderer();
  const html = md.render(summary);
  step('no link is made from repository text', () => {
    assert.deepStrictEqual(html.match(/<a [^>]*>/g) || [], [], html);
  });
  step('no bidirectional control or line separator reaches the page', () => {
    for (const [name, text] of [['summary', summary], ['page', html]]) {
      for (const c of [RTL_OVERRIDE, LINE_SEPARATOR]) {
        assert.ok(!text.includes(c), `U+${c.codePointAt(0).toString(16)} in the ${name}`);
      }
    }
  });
  step('a reader still sees every address', () => {
    const text = html.replace(/<[^>]*>/g, '').split(ZERO_WIDTH_SPACE).join('');
    for (const address of ['https://evil.example/x', 'www.evil.example/y', 'user@evil.example',
                           'www.evil.example/a.md', 'ops@evil.example/b.md']) {
      assert.ok(text.includes(address), `${address} missing from:\n${text}`);
    }
  });
  step('control: without the breaks the renderer links every address', () => {
    const links = md.render(summary.split(ZERO_WIDTH_SPACE).join('')).match(/<a [^>]*>/g) || [];
    for (const href of ['https://evil.example/x', 'http://www.evil.example/y',
                        'mailto:user@evil.example', 'http://www.evil.example',
                        'mailto:mail/ops@evil.example']) {
      assert.ok(links.some((a) => a.includes(`href="${href}`)), `no link to ${href} in ${links}`);
    }
  });
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exitCode = failed ? 1 : 0;
