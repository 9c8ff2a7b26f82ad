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
  address: null,  // the address to write once the changes settle
  addressTimer: null,
  timer: null,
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

// Between structures' turns: a canvas that took a new size offers no
// picture of the old one, and its next frames clear it (WARM_FRAMES).
// True when it did.
function followCanvas() {
  if (!fitCanvas()) return false;
  forgetPicture();
  page.warmFrames = WARM_FRAMES;
  return true;
}

// --- the address -------------------------------------------------------------

// The address follows the settings once the changes settle: a browser
// limits how often a page may write its address (Chromium: about 200
// times in 10 s, then it ignores the writes), and a slider dragged or a
// list run through with the arrow keys changes a setting many times a
// second.
const ADDRESS_SETTLE_MS = 400;

function showAddress(query) {
  page.address = query;
  if (page.addressTimer !== null) clearTimeout(page.addressTimer);
  page.addressTimer = setTimeout(writeAddress, ADDRESS_SETTLE_MS);
  const seed = JSON.parse(call('q3d_status')).seed;
  document.getElementById('seed-line').textContent =
      seed === null ? 'Add seed=N to the address to grow the same structures every time.'
                    : 'Seed ' + seed + ': the same structures every time.';
}

function writeAddress() {
  if (page.addressTimer !== null) clearTimeout(page.addressTimer);
  page.addressTimer = null;
  if (page.address === null) return;
  const url = location.pathname + (page.address ? '?' + page.address : '');
  page.address = null;
  try {
    history.replaceState(null, '', url);
  } catch (e) {
    // A browser that keeps a file's address as it is: the settings still
    // hold, only a link to them is not offered.
  }
}

// The address the page was opened with. A colour typed by hand as
// color=#00ff00 ends the query at '#' (the browser takes the rest for the
// fragment): such a fragment is the colour's value, and what follows it
// the rest of the query.
function openedQuery() {
  const query = location.search;
  const hash = location.hash;
  if (/(^\?|&)color=$/.test(query) && /^#[0-9a-fA-F]{6}(&|$)/.test(hash)) return query + hash.slice(1);
  return query;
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

// A slider's value as shown beside it and as a screen reader says it.
function showNumber(setting, control, value) {
  const text = numberText(setting, value);
  document.getElementById(control.id + '-value').textContent = text;
  control.setAttribute('aria-valuetext', text);
}

// Tells a screen reader what came of something the user did (a setting
// changed, full screen), once.
function announce(text) {
  const region = document.getElementById('announce');
  region.textContent = '';
  // A new node, so that the same words twice are said twice.
  requestAnimationFrame(() => { region.textContent = text; });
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
      control.addEventListener('input', () => showNumber(setting, control, Number(control.value)));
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
      showNumber(setting, control, value);
    }
  }
  showActive();
}

// A setting that matters only while another has a value (Fog Density with
// Fog on, the colour with Single Persistent) is greyed otherwise.
function showActive() {
  for (const setting of page.schema) {
    if (!setting.activeWhen) continue;
    const active = page.values[setting.activeWhen.name] === setting.activeWhen.value;
    document.getElementById('set-' + setting.name).disabled = !active;
    document.querySelector('.setting[data-name="' + setting.name + '"]').classList.toggle('inactive', !active);
  }
}

// A setting's value in words, as the panel shows it.
function shownValue(setting) {
  const value = page.values[setting.name];
  if (setting.kind === 'choice') {
    const choice = setting.choices.find((c) => c.code === value);
    return choice ? choice.label : String(value);
  }
  if (setting.kind === 'switch') return (setting.inverted ? value === 0 : value !== 0) ? 'on' : 'off';
  if (setting.kind === 'color') return colorText(value);
  return numberText(setting, value);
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
  announce('A new structure with ' + setting.label.replace(/:$/, '') + ' ' + shownValue(setting) + '.');
}

// --- the structures ----------------------------------------------------------

function newStructure() {
  if (fitCanvas()) page.warmFrames = WARM_FRAMES;
  call('q3d_start', Date.now());
  forgetPicture();
  requestFrame();
}

// The display's frame, in milliseconds: a turn due sooner than this is
// taken at the next animation frame, a later one on a timer, so that no
// frame is asked for while nothing is drawn (the hold's five seconds, the
// gap between structures).
const FRAME_MS = 1000 / 60;

// Where the next turn comes from: an animation frame asked for, or a timer
// set (its id), never both.
function requestFrame() {
  if (document.hidden) {
    page.lastFrame = null;  // a pause is not a long frame
    return;
  }
  stopTimer();
  if (page.frameRequested) return;
  page.frameRequested = true;
  requestAnimationFrame(frame);
}

function stopTimer() {
  if (page.timer !== null) clearTimeout(page.timer);
  page.timer = null;
}

// What q3d_frame said: -1 nothing left, else the milliseconds until the
// next turn.
function schedule(next) {
  if (next < 0 || document.hidden) return;
  if (next < FRAME_MS) {
    requestFrame();
  } else {
    stopTimer();
    page.lastFrame = null;  // the frames resume after a wait, not a long frame
    // A browser rounds a timeout down to whole milliseconds and may fire it
    // a little before performance.now reaches it: a turn found not yet due
    // would cost a frame.
    page.timer = setTimeout(timerTurn, Math.ceil(next) + 1);
  }
}

// A turn on the timer: a tick of the hold, or the next structure's start;
// what it draws is shown at the browser's next frame without asking.
function timerTurn() {
  page.timer = null;
  if (document.hidden) return;  // visibilitychange asks again
  if (followCanvas()) {
    requestFrame();
    return;
  }
  const next = call('q3d_frame', FRAME_BUDGET_MS);
  maybeShowStatus(performance.now());
  schedule(next);
}

let lastStatus = 0;
function maybeShowStatus(time) {
  if (time - lastStatus > 250) {
    lastStatus = time;
    showStatus();
  }
}

function frame(time) {
  page.frameRequested = false;
  if (document.hidden) return;  // visibilitychange starts the frames again
  const started = performance.now();
  followCanvas();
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
  maybeShowStatus(time);
  schedule(next);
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

function showPanel(shown) {
  document.getElementById('panel').classList.toggle('hidden', !shown);
  document.getElementById('toggle-panel').setAttribute('aria-expanded', String(shown));
}

function togglePanel() {
  showPanel(document.getElementById('panel').classList.contains('hidden'));
}

// A narrow or touch screen (a phone): the panel would cover the structure,
// so it starts closed there (style.css makes it a sheet along the bottom).
const SMALL_SCREEN = '(max-width: 640px), (pointer: coarse)';

function wire() {
  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
  document.getElementById('toggle-panel').addEventListener('click', togglePanel);
  document.getElementById('about-button').addEventListener('click', () => document.getElementById('about').showModal());
  // Where the browser has no full screen for a page (an iPhone's), no button.
  if (!document.fullscreenEnabled) document.getElementById('fullscreen').hidden = true;
  document.addEventListener('keydown', (event) => {
    if (event.target.closest && event.target.closest('input, select, dialog')) return;
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    if (event.key === 'f' || event.key === 'F') toggleFullscreen();
    if (event.key === 's' || event.key === 'S') togglePanel();
  });
  document.addEventListener('fullscreenchange', () => {
    const full = !!document.fullscreenElement;
    showPanel(!full && !window.matchMedia(SMALL_SCREEN).matches);
    document.getElementById('bar').classList.toggle('hidden', full);
  });
  // In full screen the bar is hidden; a tap or click on the structure shows
  // it again (a phone has no Escape key), and another hides it.
  document.getElementById('canvas').addEventListener('click', () => {
    if (document.fullscreenElement) document.getElementById('bar').classList.toggle('hidden');
  });
  window.addEventListener('resize', requestFrame);
  // A page closed or hidden before its changes settled still leaves their
  // address (in the history, and for a link copied after).
  window.addEventListener('pagehide', writeAddress);
  document.addEventListener('visibilitychange', requestFrame);
}

// --- the battery ---------------------------------------------------------------

// The Battery Status API where the browser offers it (Chromium does): "On
// battery" follows whether it charges. Elsewhere, mains: run as usual.
function watchBattery() {
  if (!navigator.getBattery) return;
  navigator.getBattery().then((battery) => {
    const tell = () => {
      call('q3d_power', battery.charging ? 0 : 1);
      requestFrame();  // a black screen's wait ends at once
    };
    tell();
    battery.addEventListener('chargingchange', tell);
  }).catch(() => {});
}

// --- start -------------------------------------------------------------------

// How many frames a second the canvas shows at most while a structure
// grows or wipes, on a browser that draws WebGL in software: there every
// frame shown costs the processor a pass over the whole canvas and the
// page, whatever was drawn (about 20 ms of CPU at 1280x800), so the page
// shows one frame for several animation frames' work. The steps keep their
// times; the growth and the wipe look the same, a little less smooth.
const SOFTWARE_FRAMES_PER_SECOND = 20;

// Whether the browser draws WebGL in software (no GPU, or its driver
// blocked): it refuses a context asked for with failIfMajorPerformanceCaveat,
// or, where it was told to take its software renderer as the GPU (a
// headless Chromium's SwiftShader), names that renderer. Asked on a
// throwaway canvas, so that the page's own still gets its context; a
// browser with no WebGL 2 at all says so at q3d_init.
const SOFTWARE_RENDERER = /SwiftShader|llvmpipe|softpipe|Software|Basic Render Driver/i;

function softwareWebGL() {
  const probe = document.createElement('canvas');
  const gl = probe.getContext('webgl2', {failIfMajorPerformanceCaveat: true});
  if (!gl) return true;
  // Firefox names the renderer itself (and warns of the extension);
  // Chromium and Safari only through WEBGL_debug_renderer_info.
  let renderer = String(gl.getParameter(gl.RENDERER));
  const info = renderer === 'WebKit WebGL' ? gl.getExtension('WEBGL_debug_renderer_info') : null;
  if (info) renderer = String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL));
  const lose = gl.getExtension('WEBGL_lose_context');
  if (lose) lose.loseContext();
  return SOFTWARE_RENDERER.test(renderer);
}

function start() {
  if (!call('q3d_init', softwareWebGL() ? SOFTWARE_FRAMES_PER_SECOND : 0)) {
    showMessage('This page needs WebGL 2, and this browser gives none (it may be turned off, or the ' +
                'graphics driver may be blocked). Try a current Firefox, Chrome, Edge or Safari.');
    return;
  }
  page.schema = JSON.parse(call('q3d_schema'));
  buildPanel();
  showPanel(!window.matchMedia(SMALL_SCREEN).matches);
  showAddress(call('q3d_load', openedQuery()));
  writeAddress();
  showValues();
  watchBattery();
  wire();
  page.running = true;
  newStructure();
}

// What the page says when its program cannot run. Served over HTTP the
// page loads quindle3d.js and its quindle3d.wasm; opened from a folder
// (file://, where a browser fetches no .wasm) quindle3d-file.js, which holds
// the module itself.
const FROM_FILE = location.protocol === 'file:';
const PROGRAM = FROM_FILE ? 'quindle3d-file.js' : 'quindle3d.js';
const PROGRAM_MISSING = 'The page could not load its program, ' + PROGRAM + '. Keep all the files of the ' +
    'page together in one folder (unpack the whole zip, not just index.html) and open index.html again.';
const MODULE_MISSING = 'The page could not load its program\'s module, quindle3d.wasm, which belongs beside ' +
    'index.html. Put every file of the page on the server, or open index.html from the unpacked zip.';
const PROGRAM_DAMAGED = 'The page\'s program is damaged or incomplete, so nothing can be shown. ' +
    'Download the page again (the whole zip), unpack it, and open index.html.';

var Module = {
  onRuntimeInitialized: start,
  offerPicture: offerPicture,
  onAbort: (what) => {
    if (page.running) {
      showMessage('The page stopped because of an error (' + what + '). Reload the page to start again.');
    } else {
      // Emscripten's words when the .wasm could not be fetched at all.
      showMessage(/fetching of the wasm failed/.test(String(what)) ? MODULE_MISSING : PROGRAM_DAMAGED);
    }
  },
};

if (typeof WebAssembly !== 'object') {
  showMessage('This page needs WebAssembly, which this browser does not have.');
} else {
  const program = document.createElement('script');
  program.src = PROGRAM;
  program.async = true;
  program.onerror = () => showMessage(PROGRAM_MISSING);
  // A cut-off file fails as a script, before the module can abort.
  window.addEventListener('error', (event) => {
    if (!page.running && event.filename && event.filename.endsWith('/' + PROGRAM)) showMessage(PROGRAM_DAMAGED);
  });
  document.body.append(program);
}

// The offline copy and the app a browser installs (service-worker.js,
// manifest.webmanifest): from a web server only, a browser runs no worker
// for a file.
if ('serviceWorker' in navigator && (location.protocol === 'https:' || location.protocol === 'http:')) {
  window.addEventListener('load', () => {
    navigator.serviceWorker.register('service-worker.js').catch(() => {});
  });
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
