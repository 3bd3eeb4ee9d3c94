// The zandrel HTML report, waivers: the marks of waived stages in the
// matrix and its details, and the waiver register. report.js calls these;
// with no waivers in the data they draw nothing, and the register stays
// hidden. Repository text is only ever inserted as text.
var ZandrelWaivers = (function (m) {
  'use strict';

  var el = m.el, fmt = m.fmt, waivers = m.waivers, stages = m.stages, reqs = m.reqs;

  // "not-applicable: reason (approved by A, expires D)": one waiver as text.
  function describe(w) {
    return w[2] + ': ' + w[3] + ' (approved by ' + w[4] + (w[6] ? ', expires ' + w[6] : '') + ')';
  }

  // The matrix cell of stage `s` of requirement `i` when a waiver decides
  // it (active, or expired without evidence); else null.
  function cell(i, s) {
    var w = waivers.length ? m.waiverOf(i, s) : null;
    if (!w || (w[7] !== 'active' && w[7] !== 'expired') || reqs[i][5][s].length) return null;
    var td;
    if (w[7] === 'active') {
      td = el('td', 'cell waived', 'WV waived');
      td.title = stages[s][0] + ': waived, ' + describe(w);
    } else {
      td = el('td', 'cell missing', '\u2718 expired');
      td.title = stages[s][0] + ': required, waiver expired on ' + w[6];
    }
    return td;
  }

  // The line of a requirement's details that tells the waiver of stage `s`;
  // null when none names it.
  function detail(i, s) {
    var w = waivers.length ? m.waiverOf(i, s) : null;
    if (!w) return null;
    var line = el('div', 'waiver waiver-' + w[7], 'waiver ' + w[7] + ': ' + describe(w));
    var href = w[5] ? m.webUrl(w[5]) : null;
    if (w[5]) {
      line.appendChild(document.createTextNode(' '));
      line.appendChild(href ? m.link(href, w[5]) : el('span', 'url', w[5]));
    }
    return line;
  }

  function legend(node) {
    if (!waivers.length) return;
    node.appendChild(el('span', 'cell waived', 'WV waived'));
    node.appendChild(document.createTextNode(' required, agreed to stand without evidence  '));
  }

  // The register: every stage a waiver names, with its category, reason,
  // approver, expiry and status.
  function register() {
    var section = document.getElementById('waivers');
    if (!waivers.length) return;
    section.hidden = false;
    document.getElementById('waivers-count').textContent =
        fmt(waivers.length) + ' waived stage(s), ' + fmt(m.data.summary.waived) + ' active';
    var body = document.getElementById('waivers-body');
    waivers.forEach(function (w) {
      var tr = el('tr', 'waiver-row status-' + w[7]);
      tr.setAttribute('data-status', w[7]);
      tr.appendChild(el('td', 'req-id', reqs[w[0]][0]));
      tr.appendChild(el('td', '', stages[w[1]][0]));
      tr.appendChild(el('td', '', w[2]));
      tr.appendChild(el('td', 'message', w[3]));
      tr.appendChild(el('td', '', w[4]));
      tr.appendChild(el('td', '', w[6] || '\u2014'));
      tr.appendChild(el('td', 'status', w[7]));
      var record = el('td', 'where');
      var href = w[5] ? m.webUrl(w[5]) : null;
      if (w[5]) record.appendChild(href ? m.link(href, w[5]) : el('span', 'url', w[5]));
      record.appendChild(m.sourceLink('zandrel.toml', w[8]));
      tr.appendChild(record);
      body.appendChild(tr);
    });
  }

  return { cell: cell, detail: detail, legend: legend, register: register };
})(ZandrelReport);
