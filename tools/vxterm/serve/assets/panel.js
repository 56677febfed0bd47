// The terminal panel's page: the state and log lines pushed by vxterm serve
// (server-sent events) drawn into the cards, and the page's actions posted back.
'use strict';

// The token comes once, in the address vxterm serve printed. The tab keeps it
// in its session storage (per origin, so per port: a reload still has it), it
// leaves the address bar and the history, and every request sends it in a
// header; it is never a cookie, which every port of the host would receive.
const token = (() => {
  const params = new URLSearchParams(location.search);
  if (params.has('token')) {
    sessionStorage.setItem('vxpanel-token', params.get('token'));
    params.delete('token');
    const query = params.toString();
    history.replaceState(history.state, '', location.pathname + (query ? '?' + query : '') + location.hash);
  }
  return sessionStorage.getItem('vxpanel-token') || '';
})();
const authorised = () => ({ 'X-Panel-Token': token });
const $ = (id) => document.getElementById(id);
const MAX_ROWS = 2000;
let state = {};
let engine = { open: null };  // the scanner as the engine journal last showed it
let keys = [];
let keyTable = {};
const held = new Set();

function el(tag, props, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(props || {})) {
    if (k === 'class') e.className = v; else if (k === 'text') e.textContent = v; else e.setAttribute(k, v);
  }
  for (const c of children) e.append(c);
  return e;
}

function showMessage(text, error) {
  const m = $('message');
  m.textContent = text || '';
  m.classList.toggle('error', !!error);
}

async function act(name, params, body) {
  const query = new URLSearchParams(params || {}).toString();
  try {
    const res = await fetch('/api/' + name + (query ? '?' + query : ''), {
      method: 'POST', headers: authorised(), body: body,
    });
    const reply = await res.json();
    showMessage(reply.message || reply.error, !res.ok);
    return res.ok;
  } catch (e) {
    showMessage('the panel does not answer: ' + e, true);
    return false;
  }
}

// ---- Terminal ----------------------------------------------------------------

function drawState() {
  const t = state.terminal;
  $('dir').textContent = state.dir || '';
  $('mode').textContent = state.mode === 'hosted' ? 'the panel hosts the library'
    : state.mode === 'client' ? 'a program runs on the image' : 'image not held';
  $('mode').className = 'badge ' + (state.mode || '');
  // Before the panel loaded the library, the release and model as the image's files give them.
  const id = t || (keyTable.modelName ? keyTable : null);
  $('t-os').textContent = id ? id.osName + ' (' + id.os + ')' : '?';
  $('t-model').textContent = id ? id.modelName + ' (' + id.model + ')' : '?';
  $('t-engine').textContent = t ? t.engineName + ' (' + t.engine + ')' : '?';
  $('t-library').textContent = t && t.engineLibrary ? t.engineLibrary + ' ' + (t.engineVersion || '') : '-';
  $('t-program').textContent = state.program ? 'pid ' + state.program + (state.channel ? ' (channel connected)' : '') : 'none';
  $('terminal-note').textContent = t && !state.loaded ? '(as the panel last loaded the library)' : '';
  $('t-open').textContent = scannerText();
  const client = state.mode === 'client';
  $('load').disabled = state.loaded || !!state.program;
  $('unload').disabled = !state.loaded;
  $('open').disabled = !state.loaded || state.open;
  $('close').disabled = !state.loaded || !state.open;
  $('diagnostic').disabled = !!state.program;
  const note = $('owner-note');
  note.textContent = client ? 'A program (pid ' + state.program + ') owns the image and its library: loading, opening, ' +
    'scan keys and symbologies are the program\'s. The panel holds keys and changes the scanner\'s view.' : '';
  note.classList.toggle('hidden', !client);
  if (state.message) showMessage(state.message, false);
  drawSymbologies();
  drawFaults();
  drawSnapshots();
  drawRecording();
  drawRelay();
  $('set-keys').disabled = !keys.length || !state.loaded;  // the keypad itself stays: a key may be held
  markKeys();
  const select = $('label-symbology');
  if (!select.options.length && state.labelSymbologies) {
    for (const name of state.labelSymbologies) select.append(el('option', { value: name, text: name }));
    select.value = 'QR';
  }
}

function scannerText() {
  if (state.mode === 'hosted') return state.open ? 'open' : 'closed';
  if (state.mode === 'client') {
    return engine.open === true ? 'open (by the program, as its engine journal shows)'
      : engine.open === false ? 'closed (as the engine journal shows)' : 'unknown (the engine journal shows no open yet)';
  }
  return 'closed (the image is not held)';
}

// ---- Keypad --------------------------------------------------------------

function keyMap() {
  try { return JSON.parse(localStorage.getItem('vxpanel-keys') || '{}'); } catch (e) { return {}; }
}
function defaultKeyboardKey(k) {
  const named = { LEFT: 'ArrowLeft', UP: 'ArrowUp', RIGHT: 'ArrowRight', DOWN: 'ArrowDown', F6: 'F6', F7: 'F7' };
  return named[k.name] || (k.name.startsWith('SCAN') ? String(k.flag + 1) : '');
}
// The scan-key record's family and flag count, as the server's catalogue gives them.
function family() { return keyTable.family; }
function keyboardKeyOf(k) {
  const map = keyMap();
  return map[k.vk] !== undefined ? map[k.vk] : defaultKeyboardKey(k);
}
let listening = null;
// Ticks the user changed and has not set yet survive a redraw of the keypad.
const ticks = new Map();

function press(vk) {
  if (held.has(vk)) return;
  held.add(vk);
  drawHeld();
  act('press', { vk: vk });
}
function release(vk) {
  if (!held.has(vk)) return;
  held.delete(vk);
  drawHeld();
  act('release', { vk: vk });
}
function releaseAll() { for (const vk of [...held]) release(vk); }
function drawHeld() {
  for (const b of document.querySelectorAll('#keypad button')) b.classList.toggle('held', held.has(+b.dataset.vk));
}

// The keypad as a picture of the terminal: its screen naming the model, and
// the keys of its scan-key table as the panel serves them, each face showing
// the key's name and virtual-key code. The scan buttons sit under the screen,
// the arrows on a cross, any other key (F6, F7) in the row between.
const ARROWS = { UP: 'up', LEFT: 'left', RIGHT: 'right', DOWN: 'down' };
function drawKeys() {
  const pad = $('keypad');
  pad.replaceChildren();
  $('keypad-model').textContent = keyTable.modelName ? keyTable.modelName + ' on ' + keyTable.osName +
    (keyTable.record ? ': ' + keyTable.record : ': no key can be a scan key') : '';
  $('set-keys').disabled = !keys.length || !state.loaded;
  const screen = el('div', { class: 'screen' }, el('strong', { text: keyTable.modelName || '?' }),
    el('span', { text: (keyTable.osName || '') + (keyTable.record ? ' · ' + keyTable.record : '') }));
  if (!keys.length) screen.append(el('span', { text: 'no key can be a scan key' }));
  const triggers = el('div', { class: 'triggers' });
  const functions = el('div', { class: 'functions' });
  const cross = el('div', { class: 'cross' });
  for (const k of keys) {
    const code = '0x' + k.vk.toString(16).toUpperCase();
    const button = el('button', { 'data-vk': k.vk }, el('span', { class: 'name', text: k.name }),
      el('span', { class: 'code', text: code }));
    button.addEventListener('pointerdown', (e) => { button.setPointerCapture(e.pointerId); press(k.vk); });
    for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) button.addEventListener(type, () => release(k.vk));
    const map = el('span', { class: 'map', text: '[' + (keyboardKeyOf(k) || 'unmapped') + ']' });
    map.addEventListener('click', () => { listening = k.vk; map.classList.add('listening'); map.textContent = '[press a key]'; });
    const box = el('input', { type: 'checkbox', 'data-flag': k.flag });
    box.checked = ticks.has(k.flag) ? ticks.get(k.flag) : k.scan;
    box.addEventListener('change', () => ticks.set(k.flag, box.checked));
    const flags = el('label', { class: 'flags' }, box, ' flag ' + k.flag);
    const key = el('div', { class: 'key', 'data-vk': k.vk, 'data-name': k.name }, button, map, flags, el('span', { class: 'why' }));
    if (ARROWS[k.name]) { key.classList.add(ARROWS[k.name]); cross.append(key); }
    else (k.name.startsWith('SCAN') ? triggers : functions).append(key);
  }
  pad.append(screen, ...[triggers, functions, cross].filter((row) => row.children.length));
  markKeys();
  drawHeld();
}

// A key scans only while it is a registered hot key; a registry mark alone
// (after a close, or a reopen without setting the keys again) does nothing.
function markKeys() {
  const registered = new Set(state.hotKeys || []);
  for (const k of keys) {
    const box = document.querySelector('#keypad .key[data-vk="' + k.vk + '"]');
    if (!box) continue;
    const hot = registered.has(k.vk);
    const marked = !hot && k.scan;
    box.classList.toggle('scan', hot);
    box.classList.toggle('marked', marked);
    box.querySelector('.why').textContent = hot ? 'scan key' : marked ? 'marked, not registered' : '';
    box.querySelector('button').title = 'key 0x' + k.vk.toString(16).toUpperCase() +
      (hot ? ': a registered hot key, holding it scans' : marked ? ': marked in the registry but not registered, holding it does nothing' : '');
  }
}

function setScanKeys() {
  const flags = new Array(keyTable.flags || 0).fill(0);
  for (const box of document.querySelectorAll('#keypad input[data-flag]')) if (box.checked) flags[+box.dataset.flag] = 1;
  ticks.clear();
  act('scankeys', { family: family(), flags: flags.join(',') });
}

function typing(e) { return e.target.closest && e.target.closest('input, select, textarea'); }

document.addEventListener('keydown', (e) => {
  if (listening !== null) {
    const map = keyMap();
    map[listening] = e.key;
    localStorage.setItem('vxpanel-keys', JSON.stringify(map));
    listening = null;
    e.preventDefault();
    drawKeys();
    return;
  }
  if (typing(e) || e.repeat) return;
  const k = keys.find((k) => keyboardKeyOf(k) === e.key);
  if (k) { e.preventDefault(); press(k.vk); }
});
document.addEventListener('keyup', (e) => {
  const k = keys.find((k) => keyboardKeyOf(k) === e.key);
  if (k) release(k.vk);
});
window.addEventListener('blur', releaseAll);
window.addEventListener('pagehide', releaseAll);

// ---- View ------------------------------------------------------------------

async function sendPicture(file) {
  if (!file) return;
  if (file.type && file.type !== 'image/png') return showMessage(file.name + ' is not a PNG picture', true);
  await act('picture', { name: file.name }, file);
}

// A picture is fetched with the token's header (an image's own request could
// not send it) and shown from a blob address, kept while it is in view.
const pictures = new Map();
function pictureUrl(n) {
  if (!pictures.has(n)) {
    pictures.set(n, fetch('/api/picture?n=' + n, { headers: authorised() })
      .then((res) => (res.ok ? res.blob() : Promise.reject(new Error('status ' + res.status))))
      .then((blob) => URL.createObjectURL(blob)));
  }
  return pictures.get(n);
}

function drawView(items) {
  const view = $('view');
  view.replaceChildren();
  if (!items.length) view.append(el('p', { class: 'hint', text: 'Nothing in view.' }));
  const shown = new Set(items.map((item) => item.n));
  for (const [n, url] of pictures) {
    if (shown.has(n)) continue;
    pictures.delete(n);
    url.then(URL.revokeObjectURL, () => {});
  }
  for (const item of items) {
    const img = el('img', { alt: item.label });
    pictureUrl(item.n).then((url) => { img.src = url; }, () => pictures.delete(item.n));
    view.append(el('figure', {}, img, el('figcaption', { text: item.label })));
  }
}

// ---- Symbologies -------------------------------------------------------------

function drawSymbologies() {
  const box = $('symbologies');
  const names = state.symbologyNames || [];
  const filter = $('symbology-filter').value.toLowerCase();
  if (box.children.length !== names.length) {
    box.replaceChildren();
    names.forEach((name, id) => {
      const check = el('input', { type: 'checkbox', 'data-id': id });
      check.addEventListener('change', () => act('symbology', { id: id, on: check.checked ? 1 : 0 }));
      box.append(el('label', { class: 'sym', 'data-id': id, 'data-name': name.toLowerCase() }, check, ' ' + name + ' ',
        el('span', { class: 'state' })));
    });
  }
  $('sym-read').disabled = $('sym-on').disabled = $('sym-off').disabled = !state.loaded;
  $('sym-legend').textContent = state.loaded
    ? '(?) not read yet: "Read states" reads every one, or tick it to set it. (unsupported): the engine cannot switch it.'
    : state.mode === 'client' ? '(?) unknown: the symbologies are those of the program\'s own library, which the panel cannot ask.'
    : '(?) unknown: the library is not loaded (a page loads it, or "Load library").';
  const states = state.symbologies || {};
  for (const row of box.children) {
    const s = states[row.dataset.id] || '?';
    const mark = row.querySelector('.state');
    mark.textContent = s === 'on' || s === 'off' ? '' : '(' + s + ')';
    mark.title = s === '?' ? $('sym-legend').textContent : s === 'unsupported' ? 'the engine cannot switch it' : '';
    const check = row.querySelector('input');
    check.checked = s === 'on';
    check.indeterminate = s === '?';  // not read yet: "Read states", or set it
    check.disabled = !state.loaded || s === 'unsupported';
    row.classList.toggle('unsupported', s === 'unsupported');
    row.classList.toggle('hidden', !!filter && !row.dataset.name.includes(filter) && row.dataset.id !== filter);
  }
}

// ---- Faults -------------------------------------------------------------------

function drawFaults() {
  const f = state.faults || {};
  const select = $('fault-call');
  if (!select.options.length && f.calls) {
    for (const name of f.calls) select.append(el('option', { value: name, text: name }));
  }
  for (const id of ['fault-call', 'fault-error', 'fault-next', 'fault-open', 'fault-for', 'fault-open-set',
    'fault-record', 'fault-clear']) $(id).disabled = !state.loaded;
  const e = f.engine;
  $('fault-state').textContent = !state.loaded
    ? 'Faults are set in the process that runs the library: only while the panel hosts it.'
    : !e ? 'No engine fault: the engine answers as the profile says.'
    : 'Now: the engine\'s Open answers ' + e.openResult + (e.recordUnfilled ? ', its flag record is left unfilled' : '') +
      (e.timed ? ', for a time' : ', until cleared') + '.';
}

$('fault-call-form').addEventListener('submit', (e) => {
  e.preventDefault();
  act('fault', { call: $('fault-call').value, error: $('fault-error').value });
});
$('fault-engine-form').addEventListener('submit', (e) => {
  e.preventDefault();
  act('fault', { engine: 'open', result: $('fault-open').value, for: $('fault-for').value });
});
$('fault-record').addEventListener('click', () => act('fault', { engine: 'record', for: $('fault-for').value }));
$('fault-clear').addEventListener('click', () => act('fault', { engine: 'clear' }));

// ---- Recording ----------------------------------------------------------------

function drawRecording() {
  const r = state.recording || { on: false, lines: [] };
  $('rec-start').disabled = r.on;
  $('rec-save').disabled = !r.on;
  const text = r.lines.join('\n');
  const pre = $('rec-lines');
  if (pre.textContent !== text) {
    pre.textContent = r.on || r.lines.length ? text : '';
    pre.scrollTop = pre.scrollHeight;
  }
}

$('rec-start').addEventListener('click', () => act('record', { on: 1 }));
$('rec-form').addEventListener('submit', (e) => {
  e.preventDefault();
  act('record', { on: 0, name: $('rec-name').value });
});

// ---- Relay --------------------------------------------------------------------

function filterRelay(row) {
  const f = $('relay-function').value.toLowerCase();
  const m = $('relay-module').value.toLowerCase();
  row.classList.toggle('hidden', (!!f && !row.dataset.function.toLowerCase().includes(f)) ||
    (!!m && !row.dataset.module.toLowerCase().includes(m)));
}

function addRelay(line) {
  const row = el('div', { 'data-module': line.module, 'data-function': line.function },
    el('span', { class: 'time', text: line.time + ' ' }), line.text);
  filterRelay(row);
  const box = $('relay');
  const follow = box.scrollTop + box.clientHeight >= box.scrollHeight - 4;
  box.append(row);
  while (box.children.length > MAX_ROWS) box.firstElementChild.remove();
  if (follow) box.scrollTop = box.scrollHeight;
}

function drawRelay() {
  $('relay-switch').disabled = $('relay-mode').disabled = !state.loaded;
  $('relay-state').textContent = state.loaded ? 'now: ' + (state.relay || 'off')
    : state.mode === 'client' ? 'the program\'s relay is its own (vxterm exec --relay); its calls are followed here'
    : 'switched while the panel hosts the library';
}

$('relay-switch').addEventListener('click', () => act('relay', { mode: $('relay-mode').value }));
for (const id of ['relay-function', 'relay-module']) {
  $(id).addEventListener('input', () => { for (const row of $('relay').children) filterRelay(row); });
}

// ---- Snapshots ----------------------------------------------------------------

function drawSnapshots() {
  const names = state.snapshots || [];
  const box = $('snapshots');
  const busy = state.mode === 'client';
  $('snap-take').disabled = busy;
  if (box.dataset.names !== names.join('/') || box.dataset.busy !== String(busy)) {
    box.dataset.names = names.join('/');
    box.dataset.busy = String(busy);
    box.replaceChildren();
    if (!names.length) box.append(el('p', { class: 'hint', text: 'The image has no snapshot yet.' }));
    for (const name of names) {
      const restore = el('button', { 'data-name': name, text: 'Restore' });
      restore.disabled = busy;
      restore.addEventListener('click', () => act('restore', { name: name }));
      box.append(el('div', { class: 'row snapshot' }, el('code', { text: name }), restore));
    }
  }
}

$('snap-form').addEventListener('submit', (e) => {
  e.preventDefault();
  act('snapshot', { name: $('snap-name').value, replace: $('snap-replace').checked ? 1 : 0 });
});

// ---- Lists -------------------------------------------------------------------

function filterRow(list, row) {
  const input = document.querySelector('.filter[data-list="' + list + '"]');
  const f = input ? input.value.toLowerCase() : '';
  row.classList.toggle('hidden', !!f && !row.textContent.toLowerCase().includes(f));
}

function addRow(list, row) {
  const box = $(list);
  filterRow(list, row);
  if (list === 'reads') {
    // The newest read on top, where it is seen without scrolling.
    box.prepend(row);
    while (box.children.length > MAX_ROWS) box.lastElementChild.remove();
    $('reads-empty').classList.add('hidden');
    box.closest('.table-box').scrollTop = 0;
    return;
  }
  const follow = box.scrollTop + box.clientHeight >= box.scrollHeight - 4;
  box.append(row);
  while (box.children.length > MAX_ROWS) box.firstElementChild.remove();
  if (follow) box.scrollTop = box.scrollHeight;
}

// The library's symbology of an engine code, as the panel learned it ("codes").
let codes = {};
function nameRead(row, id) {
  if (id < 0 || !state.symbologyNames) return;
  row.querySelector('.sym-name').textContent = state.symbologyNames[id];
  row.querySelector('.sym-id').textContent = String(id);
}
function learnCodes(learned) {
  codes = learned;
  for (const row of document.querySelectorAll('#reads tr.read[data-unnamed]')) {
    if (codes[row.dataset.code] === undefined) continue;
    row.removeAttribute('data-unnamed');
    nameRead(row, codes[row.dataset.code]);
  }
}

function addRead(r) {
  const row = el('tr', { class: 'read', 'data-code': r.code },
    el('td', { class: 'time', text: r.time }), el('td', { class: 'sym-name', text: r.name }),
    el('td', { class: 'sym-id', text: r.symbology >= 0 ? String(r.symbology) : '?' }),
    el('td', { text: String(r.code) }), el('td', {}, el('code', { class: 'read-text', text: r.shown })),
    el('td', { text: r.window }));
  if (r.symbology < 0) row.setAttribute('data-unnamed', '');
  addRow('reads', row);
  if (r.symbology < 0 && codes[r.code] !== undefined) learnCodes(codes);
}

function addConsole(line) {
  const row = el('div', {}, el('span', { class: 'time', text: line.time + ' ' }));
  for (const run of line.runs) {
    row.append(el('span', { class: (run.c ? 'c-' + run.c : '') + (run.b ? ' bold' : ''), text: run.t }));
  }
  addRow('console', row);
}

function addLine(list, line) {
  addRow(list, el('div', {}, el('span', { class: 'time', text: line.time + ' ' }), line.text));
}

// "TIME LIBRARY ENTRY(ARGS) = RESULT [W0 W1 ...]": the call on its line, the
// flag record's words folded away under their count, one word each.
function addJournal(line) {
  const open = line.text.indexOf(' [');
  if (open < 0 || !line.text.endsWith(']')) return addLine('journal', line);
  const words = line.text.slice(open + 2, -1).split(' ').filter((w) => w);
  const list = el('div', { class: 'words' });
  words.forEach((w, i) => list.append(el('span', { class: 'word', title: 'word ' + i, text: w }), ' '));
  const details = el('details', {}, el('summary', { text: words.length + ' record words' }), list);
  addRow('journal', el('div', {}, el('span', { class: 'time', text: line.time + ' ' }), line.text.slice(0, open) + ' ', details));
}

for (const input of document.querySelectorAll('.filter[data-list]')) {
  input.addEventListener('input', () => { for (const row of $(input.dataset.list).children) filterRow(input.dataset.list, row); });
}

// ---- Registry --------------------------------------------------------------

const closedKeys = new Set();

function drawKey(key) {
  const d = el('details');
  d.open = !closedKeys.has(key.path);
  d.addEventListener('toggle', () => { if (d.open) closedKeys.delete(key.path); else closedKeys.add(key.path); });
  const summary = el('summary', {}, key.name || 'HKEY_LOCAL_MACHINE');
  if (key.note) summary.append(el('span', { class: 'note', text: key.note }));
  d.append(summary);
  for (const v of key.values) {
    const row = el('div', { class: 'value' }, el('span', { class: 'vname', text: v.name ? '"' + v.name + '"' : '@' }),
      ' = ', el('span', { class: 'vkind', text: v.kind + ' ' }), v.kind === 'string' ? '"' + v.text + '"' : v.text);
    if (v.note) row.append(el('span', { class: 'note', text: v.note }));
    d.append(row);
  }
  for (const sub of key.keys) d.append(drawKey(sub));
  return d;
}

// ---- Events ------------------------------------------------------------------

const handlers = {
  state: (data) => { state = data; drawState(); },
  keys: (data) => {
    keyTable = data;
    keys = keyTable.keys;
    drawKeys();
    drawState();
  },
  view: drawView,
  registry: (data) => $('registry').replaceChildren(drawKey(data)),
  read: addRead,
  codes: learnCodes,
  console: addConsole,
  journal: addJournal,
  relay: addRelay,
  engine: (data) => { engine = data; drawState(); },
  msgbox: (data) => addLine('msgbox', data),
  gap: () => addLine('console', { time: '', text: '(lines were missed while the page was away)' }),
};

let lastEventId = '';
function dispatch(block) {
  let type = 'message';
  const data = [];
  for (const line of block.split('\n')) {
    if (!line || line.startsWith(':')) continue;
    const colon = line.indexOf(':');
    const field = colon < 0 ? line : line.slice(0, colon);
    const value = colon < 0 ? '' : line.slice(colon + (line[colon + 1] === ' ' ? 2 : 1));
    if (field === 'event') type = value;
    else if (field === 'data') data.push(value);
    else if (field === 'id') lastEventId = value;
  }
  if (!handlers[type] || !data.length) return;
  try {
    handlers[type](JSON.parse(data.join('\n')));
  } catch (e) {
    console.error('panel event ' + type + ': ' + e);
  }
}

function showLink(text, kind) {
  $('link').textContent = text;
  $('link').className = 'badge ' + kind;
}

// The event stream, read through fetch so that it sends the token's header
// (an EventSource cannot); a stream that ends is asked for again from the
// last event it gave, as an EventSource would.
async function connect() {
  if (!token) {
    showLink('no token', 'down');
    return showMessage('open the address vxterm serve printed, with its token', true);
  }
  for (;;) {
    try {
      const headers = authorised();
      if (lastEventId) headers['Last-Event-ID'] = lastEventId;
      const res = await fetch('/api/events', { headers: headers, cache: 'no-store' });
      if (res.status === 403) {
        showLink('token refused', 'down');
        return showMessage('the panel refused this page\'s token: open the address vxterm serve printed', true);
      }
      if (!res.ok || !res.body) throw new Error('status ' + res.status);
      showLink('live', 'hosted');
      const reader = res.body.pipeThrough(new TextDecoderStream()).getReader();
      let buffer = '';
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        buffer += value;
        let end;
        while ((end = buffer.indexOf('\n\n')) >= 0) {
          dispatch(buffer.slice(0, end));
          buffer = buffer.slice(end + 2);
        }
      }
    } catch (e) {
      // The panel went away or the stream broke: asked again below.
    }
    showLink('reconnecting', 'down');
    await new Promise((resolve) => setTimeout(resolve, 1000));
  }
}

$('load').addEventListener('click', () => act('load', { diagnostic: $('diagnostic').checked ? 1 : 0 }));
$('unload').addEventListener('click', () => act('unload'));
$('open').addEventListener('click', () => act('open'));
$('close').addEventListener('click', () => act('close'));
$('set-keys').addEventListener('click', setScanKeys);
$('sym-read').addEventListener('click', () => act('symbologies'));
$('sym-on').addEventListener('click', () => act('symbologies', { set: 'on' }));
$('sym-off').addEventListener('click', () => act('symbologies', { set: 'off' }));
$('symbology-filter').addEventListener('input', drawSymbologies);
$('clear').addEventListener('click', () => act('clear'));
$('file').addEventListener('change', (e) => sendPicture(e.target.files[0]));
$('label-form').addEventListener('submit', (e) => {
  e.preventDefault();
  act('label', {}, new URLSearchParams({ symbology: $('label-symbology').value, text: $('label-text').value }));
});
const drop = $('drop');
drop.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (e) => {
  e.preventDefault();
  drop.classList.remove('over');
  sendPicture(e.dataTransfer.files[0]);
});
connect();
