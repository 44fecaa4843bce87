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
      item.appendChild(element('span', 'slot-name', texts.slot + ' ' + slot.slot));
      item.appendChild(element('span', 'slot-result', slot.result));
      item.title = slot.time;
      slots.appendChild(item);
    }
    card.appendChild(slots);
    cards.push(card);
  }
  if (cards.length === 0) cards.push(element('p', 'empty', texts.noStations));
  box.replaceChildren(...cards);

  const select = document.querySelector('#search select[name=station]');
  const chosen = select.value;
  const options = [select.options[0]];
  for (const s of stations) {
    const o = element('option', '', s.name);
    o.value = s.id;
    options.push(o);
  }
  select.replaceChildren(...options);
  select.value = chosen;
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

function showTab() {
  const history = location.hash === '#history';
  document.getElementById('now').hidden = history;
  document.getElementById('history').hidden = !history;
}

document.getElementById('search').addEventListener('submit', search);
window.addEventListener('hashchange', showTab);
// A search in the page's address (#history?label=...) runs at once.
const asked = new URLSearchParams(location.search);
for (const name of ['label', 'station', 'slot', 'from', 'to', 'result']) {
  if (asked.has(name)) document.getElementById('search').elements[name].value = asked.get(name);
}
showTab();
pollNow();
if (location.hash === '#history') search();
