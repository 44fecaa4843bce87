// The line's page: fills the frame the server sent from its JSON endpoints.
// Every word from the database is set as text (textContent), never as
// markup.
'use strict';

const texts = JSON.parse(document.getElementById('texts').textContent);
const kPollMs = 1000;  // the line now is asked again every second

function element(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = String(text);
  return e;
}

// A slot named by its number alone is called a slot; one with a name of
// its own ("Стенд 3") keeps it as it is.
function slotName(name) {
  return /^[0-9]/.test(name) ? texts.slot + ' ' + name : name;
}

function resultClass(result) {
  if (result === 'updated') return 'ok';
  if (result === 'no-label') return 'neutral';
  return 'bad';
}

function drawStations(stations) {
  const box = document.getElementById('stations');
  const cards = [];
  for (const s of stations) {
    const card = element('article', s.silent ? 'station silent' : 'station');
    card.dataset.station = s.id;
    card.appendChild(element('h2', '', s.name));
    const last = element('p', 'last', texts.last + ': ' + s.last);
    if (s.silent) last.appendChild(element('span', 'silent-mark', ' ' + texts.silent));
    card.appendChild(last);
    const counts = element('p', 'counts');
    counts.appendChild(element('span', 'updated', s.updated));
    counts.appendChild(element('span', 'label', ' ' + texts.updated + ' · '));
    counts.appendChild(element('span', 'failed', s.failed));
    counts.appendChild(element('span', 'label', ' ' + texts.failed));
    card.appendChild(counts);
    const slots = element('ul', 'slots');
    for (const slot of s.slots) {
      const item = element('li', 'slot ' + resultClass(slot.result));
      item.appendChild(element('span', 'slot-name', slotName(slot.slot)));
      item.appendChild(element('span', 'slot-result', slot.result));
      item.title = slot.time;
      slots.appendChild(item);
    }
    card.appendChild(slots);
    cards.push(card);
  }
  if (cards.length === 0) cards.push(element('p', 'empty', texts.noStations));
  box.replaceChildren(...cards);

  for (const select of document.querySelectorAll('select[name=station]')) {
    const chosen = select.value || select.dataset.wanted || '';
    delete select.dataset.wanted;
    const options = [select.options[0]];
    for (const s of stations) {
      const o = element('option', '', s.name);
      o.value = s.id;
      options.push(o);
    }
    select.replaceChildren(...options);
    select.value = chosen;
  }
}

async function pollNow() {
  const status = document.getElementById('status');
  try {
    const answer = await fetch('/api/now', {cache: 'no-store'});
    if (!answer.ok) throw new Error(String(answer.status));
    drawStations((await answer.json()).stations);
    status.textContent = '';
  } catch (e) {
    status.textContent = texts.unreachable;
  }
  setTimeout(pollNow, kPollMs);
}

function selection() {
  const form = document.getElementById('search');
  const params = new URLSearchParams();
  for (const name of ['label', 'station', 'slot', 'from', 'to', 'result']) {
    const value = form.elements[name].value.trim();
    if (value !== '') params.set(name, value);
  }
  return params;
}

async function search(event) {
  if (event) event.preventDefault();
  const params = selection();
  document.getElementById('export').href = '/export.csv?' + params.toString();
  const table = document.getElementById('results');
  const count = document.getElementById('count');
  const answer = await fetch('/api/history?' + params.toString(), {cache: 'no-store'});
  const data = await answer.json();
  if (!answer.ok) {
    count.textContent = data.error;
    table.replaceChildren();
    return;
  }
  const head = element('tr');
  for (const column of data.columns) head.appendChild(element('th', '', column));
  const rows = [head];
  for (const row of data.rows) {
    const tr = element('tr', 'attempt ' + resultClass(row[data.columns.indexOf('result')]));
    for (const value of row) tr.appendChild(element('td', '', value));
    rows.push(tr);
  }
  table.replaceChildren(...rows);
  count.textContent = texts.found + ' ' + data.rows.length;
}

// A text with %1... filled in, as the program's own texts are.
function fill(pattern, values) {
  return pattern.replace(/%([1-9])/g, (all, n) => (n <= values.length ? String(values[n - 1]) : all));
}

// A share as the page's language writes it: "97,4 %" in Russian.
const percentFormat = new Intl.NumberFormat(document.documentElement.lang,
                                            {minimumFractionDigits: 1, maximumFractionDigits: 1});
function percent(part, whole) {
  return whole === 0 ? '–' : percentFormat.format(100 * part / whole) + ' %';
}

// The failures' results as bars, most first: an SVG drawn here, its words
// set as text.
function drawPareto(pareto) {
  const box = document.getElementById('pareto');
  if (pareto.length === 0) {
    box.replaceChildren(element('p', 'empty', texts.none));
    return;
  }
  const ns = 'http://www.w3.org/2000/svg';
  const kRow = 24;
  const svg = document.createElementNS(ns, 'svg');
  svg.setAttribute('viewBox', '0 0 400 ' + kRow * pareto.length);
  svg.setAttribute('class', 'pareto');
  const most = pareto[0].count;
  pareto.forEach((p, i) => {
    const bar = document.createElementNS(ns, 'rect');
    bar.setAttribute('x', '150');
    bar.setAttribute('y', String(i * kRow + 4));
    bar.setAttribute('height', String(kRow - 8));
    bar.setAttribute('width', String(Math.max(1, 200 * p.count / most)));
    svg.appendChild(bar);
    const name = document.createElementNS(ns, 'text');
    name.setAttribute('x', '145');
    name.setAttribute('y', String(i * kRow + 16));
    name.setAttribute('text-anchor', 'end');
    name.textContent = p.result;
    svg.appendChild(name);
    const count = document.createElementNS(ns, 'text');
    count.setAttribute('x', String(155 + 200 * p.count / most));
    count.setAttribute('y', String(i * kRow + 16));
    count.setAttribute('class', 'count');
    count.textContent = String(p.count);
    svg.appendChild(count);
  });
  box.replaceChildren(svg);
}

function listOrNone(id, items) {
  document.getElementById(id).replaceChildren(...(items.length ? items : [element('li', 'empty', texts.none)]));
}

// Updated and failed by period, stacked, for the whole choice: an SVG
// drawn here whose bars keep their width on a phone and a wall screen.
function drawPeriods(periods) {
  const box = document.getElementById('period-chart');
  if (periods.length === 0) {
    box.replaceChildren();
    return;
  }
  const ns = 'http://www.w3.org/2000/svg';
  const kHeight = 160;
  // A bar at least this wide, at most that: a few periods stay bars, not blocks.
  const kNarrowest = 6;
  const kWidest = 60;
  const width = Math.max(800, periods.length * kNarrowest);
  const pitch = Math.min(kWidest, width / periods.length);
  const svg = document.createElementNS(ns, 'svg');
  svg.setAttribute('viewBox', '0 0 ' + width + ' ' + (kHeight + 44));
  svg.setAttribute('class', 'periods');
  const most = Math.max(...periods.map(p => p.updated + p.failed));
  const step = Math.max(1, Math.ceil(periods.length * 90 / width));  // period names that fit
  periods.forEach((p, i) => {
    const x = i * pitch;
    const w = Math.max(2, pitch - 4);
    let top = kHeight;
    for (const [count, kind] of [[p.updated, 'ok'], [p.failed, 'bad']]) {
      const h = kHeight * count / most;
      const bar = document.createElementNS(ns, 'rect');
      bar.setAttribute('x', String(x));
      bar.setAttribute('y', String(top - h));
      bar.setAttribute('width', String(w));
      bar.setAttribute('height', String(h));
      bar.setAttribute('class', kind);
      const title = document.createElementNS(ns, 'title');
      title.textContent = p.period + ': ' + texts.updatedHeading + ' ' + p.updated + ', ' + texts.failedHeading + ' ' +
          p.failed;
      bar.appendChild(title);
      svg.appendChild(bar);
      top -= h;
    }
    if (i % step === 0) {
      const name = document.createElementNS(ns, 'text');
      name.setAttribute('x', String(x));
      name.setAttribute('y', String(kHeight + 16));
      name.textContent = p.period.slice(5);
      svg.appendChild(name);
    }
  });
  // What the colours stand for.
  [['ok', texts.updatedHeading], ['bad', texts.failedHeading]].forEach(([kind, name], i) => {
    const mark = document.createElementNS(ns, 'rect');
    mark.setAttribute('x', String(i * 140));
    mark.setAttribute('y', String(kHeight + 30));
    mark.setAttribute('width', '12');
    mark.setAttribute('height', '12');
    mark.setAttribute('class', kind + ' legend');
    svg.appendChild(mark);
    const label = document.createElementNS(ns, 'text');
    label.setAttribute('x', String(i * 140 + 18));
    label.setAttribute('y', String(kHeight + 41));
    label.textContent = name;
    svg.appendChild(label);
  });
  box.replaceChildren(svg);
}

function firstPassText(f) {
  return f.station + ': ' + percent(f.first_pass, f.count) + ' (' +
      (f.by === 'label' ? texts.firstPassOf : texts.firstPassAttempts) + ' ' + f.first_pass + ' / ' + f.count + ')';
}

let yieldTimer = null;

async function showPareto(params) {
  try {
    const answer = await fetch('/api/pareto?' + params.toString(), {cache: 'no-store'});
    const data = await answer.json();
    if (answer.ok) drawPareto(data.pareto);
  } catch (e) {
    // The yield's own answer says what went wrong.
  }
}

async function showYield(event) {
  if (event) event.preventDefault();
  clearTimeout(yieldTimer);
  const form = document.getElementById('yield-form');
  const params = new URLSearchParams();
  for (const name of ['from', 'to', 'by', 'station', 'slot']) {
    const field = form.elements[name];
    const value = (field.value || field.dataset.wanted || '').trim();
    if (value !== '') params.set(name, value);
  }
  const status = document.getElementById('yield-status');
  // The failures are counted apart, and shown as soon as they are.
  const failures = showPareto(params);
  try {
    const answer = await fetch('/api/yield?' + params.toString(), {cache: 'no-store'});
    const data = await answer.json();
    if (!answer.ok) throw new Error(data.error);
    status.textContent = '';
    document.getElementById('yield-range').textContent =
        texts.counted + ' ' + data.from + ' – ' + (data.to === '' ? texts.untilNow : data.to);
    listOrNone('outliers', data.outliers.map(o => element('li', 'outlier bad',
        o.station + ' · ' + slotName(o.slot) + ': ' +
        fill(texts.outlier, [o.failed, o.attempts, o.others_failed, o.others_attempts, o.p.toPrecision(2)]))));
    listOrNone('first-pass', data.first_pass.map(f => element('li', 'first-pass', firstPassText(f))));
    drawPeriods(data.line_periods);
    const head = element('tr');
    for (const name of ['station', 'slotHeading', 'period', 'updatedHeading', 'failedHeading', 'yield'])
      head.appendChild(element('th', '', texts[name]));
    const rows = [head];
    // Each station's periods, its slots' below them.
    for (const s of data.station_periods) {
      const tr = element('tr', 'station-period');
      for (const value of [s.station, texts.allSlots, s.period, s.updated, s.failed,
                           percent(s.updated, s.updated + s.failed)])
        tr.appendChild(element('td', '', value));
      rows.push(tr);
      for (const p of data.periods) {
        if (p.station_id !== s.station_id || p.period !== s.period) continue;
        const slot = element('tr', 'period');
        for (const value of [p.station, p.slot, p.period, p.updated, p.failed,
                             percent(p.updated, p.updated + p.failed)])
          slot.appendChild(element('td', '', value));
        rows.push(slot);
      }
    }
    document.getElementById('periods').replaceChildren(...rows);
  } catch (e) {
    // The server's words when it answered, else its silence; a range open
    // to now is asked again below all the same.
    status.textContent = e.message || texts.unreachable;
  }
  await failures;
  // A range open to now keeps counting while the view is shown.
  if (form.elements.to.value === '' && location.hash === '#yield') yieldTimer = setTimeout(showYield, kPollMs);
}

function showTab() {
  const tab = ['#history', '#yield'].includes(location.hash) ? location.hash.slice(1) : 'now';
  for (const id of ['now', 'history', 'yield']) document.getElementById(id).hidden = id !== tab;
  if (tab === 'yield') showYield();
}

document.getElementById('search').addEventListener('submit', search);
document.getElementById('yield-form').addEventListener('submit', showYield);
window.addEventListener('hashchange', showTab);
// A choice in the page's address fills the form of the tab it opens
// (?label=...#history, ?from=...#yield), and runs at once.
const asked = new URLSearchParams(location.search);
const askedForm = location.hash === '#yield' ? 'yield-form' : 'search';
for (const name of ['label', 'station', 'slot', 'from', 'to', 'result', 'by']) {
  const field = document.getElementById(askedForm).elements[name];
  if (!field || !asked.has(name)) continue;
  field.value = asked.get(name);
  // A station's option comes with the line's first answer.
  if (name === 'station') field.dataset.wanted = asked.get(name);
}
showTab();
pollNow();
if (location.hash === '#history') search();
