// The page around the WebAssembly module (quindle3d.js, web/main.cpp): the
// canvas sized to the device's pixels, the animation frames that drive the
// structure's steps, the settings panel built from the module's table, the
// address that carries the settings, full screen, and the PNG offer of a
// finished picture. The module owns the settings and the seed; the page
// shows what it says.
'use strict';

// The module's work in one animation frame, in milliseconds: the frames stay
// well under 50 ms however slow the drawing, and the growth keeps most of
// each frame.
const FRAME_BUDGET_MS = 14;

// The browser's first showings of a canvas of a new size cost a long frame
// each: the canvas is cleared for this many frames first, so that they come
// before the structure grows.
const WARM_FRAMES = 4;

const page = {
  warmFrames: 0,
  schema: [],
  values: {},
  running: false,
  frameRequested: false,
  pictureUrl: null,
  picturesOffered: 0,
  // The newest frames, for the benchmark: milliseconds from the frame
  // before (the animation frames' own times), of the module's work in it,
  // and the frame's time (performance.now's clock).
  frameTimes: [],
  lastFrame: null,
};

function call(name, ...args) {
  const types = args.map((a) => (typeof a === 'number' ? 'number' : 'string'));
  const returns = {q3d_frame: 'number', q3d_init: 'number', q3d_resize: null, q3d_start: null, q3d_clear: null, q3d_power: null}[name];
  return Module.ccall(name, returns === undefined ? 'string' : returns, types, args);
}

function showMessage(text) {
  const box = document.getElementById('message');
  box.textContent = text;
  box.hidden = false;
}

// --- the canvas --------------------------------------------------------------

function canvasPixels() {
  const canvas = document.getElementById('canvas');
  const ratio = window.devicePixelRatio || 1;
  return {
    width: Math.max(1, Math.round(canvas.clientWidth * ratio)),
    height: Math.max(1, Math.round(canvas.clientHeight * ratio)),
  };
}

function fitCanvas() {
  const canvas = document.getElementById('canvas');
  const size = canvasPixels();
  if (canvas.width === size.width && canvas.height === size.height) return false;
  canvas.width = size.width;
  canvas.height = size.height;
  call('q3d_resize', size.width, size.height);
  return true;
}

// --- the address -------------------------------------------------------------

function showAddress(query) {
  const url = location.pathname + (query ? '?' + query : '') + location.hash;
  history.replaceState(null, '', url);
  const seed = JSON.parse(call('q3d_status')).seed;
  document.getElementById('seed-line').textContent =
      seed === null ? 'Add seed=N to the address to grow the same structures every time.'
                    : 'Seed ' + seed + ': the same structures every time.';
}

// --- the panel ---------------------------------------------------------------

function colorText(colorRef) {
  // A COLORREF is 0x00BBGGRR; an <input type=color> takes #rrggbb.
  const r = colorRef & 0xff, g = (colorRef >> 8) & 0xff, b = (colorRef >> 16) & 0xff;
  return '#' + [r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('');
}

function numberText(setting, value) {
  const digits = setting.step < 1 ? Math.max(0, -Math.floor(Math.log10(setting.step))) : 0;
  return value.toFixed(digits) + (setting.unit ? ' ' + setting.unit : '');
}

function buildPanel() {
  const form = document.getElementById('settings');
  form.textContent = '';
  for (const setting of page.schema) {
    const row = document.createElement('div');
    row.className = 'setting ' + setting.kind;
    row.dataset.name = setting.name;
    const id = 'set-' + setting.name;
    const label = document.createElement('label');
    label.htmlFor = id;
    label.textContent = setting.label;
    let control;
    if (setting.kind === 'choice') {
      control = document.createElement('select');
      for (const choice of setting.choices) {
        const option = document.createElement('option');
        option.value = choice.keyword;
        option.textContent = choice.label;
        option.dataset.code = choice.code;
        control.append(option);
      }
      row.append(label, control);
    } else if (setting.kind === 'switch') {
      control = document.createElement('input');
      control.type = 'checkbox';
      row.append(control, ' ', label);
    } else if (setting.kind === 'color') {
      control = document.createElement('input');
      control.type = 'color';
      row.append(label, control);
    } else {
      control = document.createElement('input');
      control.type = 'range';
      control.min = setting.low;
      control.max = setting.high;
      control.step = setting.step;
      const shown = document.createElement('output');
      shown.htmlFor = id;
      shown.id = id + '-value';
      control.addEventListener('input', () => {
        shown.textContent = numberText(setting, Number(control.value));
      });
      row.append(label, control, ' ', shown);
    }
    control.id = id;
    control.name = setting.name;
    control.addEventListener('change', () => changeSetting(setting, control));
    if (setting.note) {
      const note = document.createElement('small');
      note.className = 'note';
      note.textContent = setting.note;
      row.append(note);
    }
    form.append(row);
  }
}

function showValues() {
  page.values = JSON.parse(call('q3d_values'));
  for (const setting of page.schema) {
    const control = document.getElementById('set-' + setting.name);
    const value = page.values[setting.name];
    if (setting.kind === 'choice') {
      const choice = setting.choices.find((c) => c.code === value);
      control.value = choice ? choice.keyword : '';
    } else if (setting.kind === 'switch') {
      control.checked = setting.inverted ? value === 0 : value !== 0;
    } else if (setting.kind === 'color') {
      control.value = colorText(value);
    } else {
      control.value = value;
      document.getElementById(control.id + '-value').textContent = numberText(setting, value);
    }
  }
}

function changeSetting(setting, control) {
  let text;
  if (setting.kind === 'switch') {
    text = control.checked !== setting.inverted ? '1' : '0';
  } else {
    text = control.value;
  }
  showAddress(call('q3d_set', setting.name, text));
  showValues();
  newStructure();
}

// --- the structures ----------------------------------------------------------

function newStructure() {
  if (fitCanvas()) page.warmFrames = WARM_FRAMES;
  call('q3d_start', Date.now());
  forgetPicture();
  requestFrame();
}

function requestFrame() {
  if (page.frameRequested || document.hidden) {
    if (document.hidden) page.lastFrame = null;  // a pause is not a long frame
    return;
  }
  page.frameRequested = true;
  requestAnimationFrame(frame);
}

let lastStatus = 0;
function frame(time) {
  page.frameRequested = false;
  if (document.hidden) return;  // visibilitychange starts the frames again
  const started = performance.now();
  if (fitCanvas()) {
    forgetPicture();
    page.warmFrames = WARM_FRAMES;
  }
  let next = 0;
  if (page.warmFrames > 0) {
    --page.warmFrames;
    call('q3d_clear');
  } else {
    next = call('q3d_frame', FRAME_BUDGET_MS);
  }
  const took = performance.now() - started;
  if (page.lastFrame !== null) page.frameTimes.push([time - page.lastFrame, took, time]);
  page.lastFrame = time;
  if (page.frameTimes.length > 20000) page.frameTimes.splice(0, 10000);
  if (time - lastStatus > 250) {
    lastStatus = time;
    showStatus();
  }
  if (next >= 0) requestFrame();
}

function showStatus() {
  const s = JSON.parse(call('q3d_status'));
  document.getElementById('status').textContent =
      s.phase === 'growing' ? 'Growing: ' + s.nodes + ' of ' + s.target + ' nodes'
                            : s.phase.charAt(0).toUpperCase() + s.phase.slice(1) + ': ' + s.nodes + ' nodes';
}

// --- the finished picture ----------------------------------------------------

function forgetPicture() {
  const link = document.getElementById('picture');
  link.hidden = true;
  if (page.pictureUrl) URL.revokeObjectURL(page.pictureUrl);
  page.pictureUrl = null;
}

// Called by the module when a finished picture is to be saved ("Save
// Wallpaper" on): the drawing buffer holds it now.
function offerPicture() {
  const canvas = document.getElementById('canvas');
  const number = ++page.picturesOffered;
  canvas.toBlob((blob) => {
    if (!blob) return;
    forgetPicture();
    page.pictureUrl = URL.createObjectURL(blob);
    const link = document.getElementById('picture');
    link.href = page.pictureUrl;
    link.download = 'quindle3d-' + number + '.png';
    link.hidden = false;
    link.dataset.number = number;
  }, 'image/png');
}

// --- full screen and keys ----------------------------------------------------

function toggleFullscreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen();
  } else if (document.documentElement.requestFullscreen) {
    document.documentElement.requestFullscreen().catch(() => {});
  }
}

function togglePanel() {
  document.getElementById('panel').classList.toggle('hidden');
}

function wire() {
  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
  document.getElementById('toggle-panel').addEventListener('click', togglePanel);
  document.addEventListener('keydown', (event) => {
    if (event.target.closest && event.target.closest('input, select')) return;
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    if (event.key === 'f' || event.key === 'F') toggleFullscreen();
    if (event.key === 's' || event.key === 'S') togglePanel();
  });
  document.addEventListener('fullscreenchange', () => {
    const full = !!document.fullscreenElement;
    document.getElementById('panel').classList.toggle('hidden', full);
    document.getElementById('bar').classList.toggle('hidden', full);
  });
  window.addEventListener('resize', requestFrame);
  document.addEventListener('visibilitychange', requestFrame);
}

// --- the battery ---------------------------------------------------------------

// The Battery Status API where the browser offers it (Chromium does): "On
// battery" follows whether it charges. Elsewhere, mains: run as usual.
function watchBattery() {
  if (!navigator.getBattery) return;
  navigator.getBattery().then((battery) => {
    const tell = () => call('q3d_power', battery.charging ? 0 : 1);
    tell();
    battery.addEventListener('chargingchange', tell);
  }).catch(() => {});
}

// --- start -------------------------------------------------------------------

function start() {
  if (!call('q3d_init')) {
    showMessage('This page needs WebGL 2, and this browser gives none (it may be turned off, or the ' +
                'graphics driver may be blocked). Try a current Firefox, Chrome, Edge or Safari.');
    return;
  }
  page.schema = JSON.parse(call('q3d_schema'));
  buildPanel();
  showAddress(call('q3d_load', location.search));
  showValues();
  watchBattery();
  wire();
  page.running = true;
  newStructure();
}

var Module = {
  onRuntimeInitialized: start,
  offerPicture: offerPicture,
  onAbort: (what) => showMessage('The page stopped: ' + what),
};

if (typeof WebAssembly !== 'object') {
  showMessage('This page needs WebAssembly, which this browser does not have.');
}

// For tests and the benchmark: where the page stands, its settings and its
// picture.
window.quindle = {
  status: () => JSON.parse(call('q3d_status')),
  values: () => JSON.parse(call('q3d_values')),
  schema: () => page.schema,
  running: () => page.running,
  frameTimes: () => page.frameTimes.slice(),
  picture: () => document.getElementById('canvas').toDataURL('image/png'),
};
