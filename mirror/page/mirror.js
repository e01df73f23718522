'use strict';
// The LCD page in a browser. The facts shared with the applet (LCD size,
// token header, buttons, alert bit) come from the page's meta tags, which
// the applet fills in; the options from the query (docs/mirror.md).
(function () {
  const meta = (name) => document.querySelector('meta[name="murmurel-' + name + '"]').content;
  const W = Number(meta('width')), H = Number(meta('height'));
  const BUTTONS = Number(meta('buttons'));
  const ALERT = Number(meta('alert-bit'));
  const TOKEN_HEADER = meta('token-header');
  const token = meta('token');
  const run = meta('run');
  const params = new URLSearchParams(location.search);
  const themes = {
    lcd: { off: [170, 184, 154, 255], on: [28, 36, 24, 255] },
    backlit: { off: [13, 27, 42, 255], on: [168, 224, 255, 255] },
    amber: { off: [42, 24, 0, 255], on: [255, 176, 0, 255] },
    transparent: { off: [0, 0, 0, 0], on: [255, 255, 255, 255], edge: [0, 0, 0, 255] },
  };
  const own = (object, key) => Object.prototype.hasOwnProperty.call(object, key);
  const themeName = own(themes, params.get('theme')) ? params.get('theme') : 'lcd';
  const theme = themes[themeName];
  const views = { lcd: 1, text: 1, both: 1 };
  const view = own(views, params.get('view')) ? params.get('view') : 'lcd';
  const bare = params.get('controls') === '0';
  // Over a game or a bright scene white pixels alone vanish: the
  // transparent theme draws a dark edge around them unless told not to.
  // The edge is a third of an LCD pixel wide, drawn in device pixels, so
  // the one-pixel gaps of the small icons stay open instead of filling up.
  const outline = themeName === 'transparent' && params.get('outline') !== '0';
  const root = document.documentElement;
  root.className = 'theme-' + themeName + ' view-' + view;
  if (bare) root.classList.add('bare');
  if (params.get('vanish') === '1') root.classList.add('vanish');
  if (params.get('backing') === '1') root.classList.add('backing');

  const canvas = document.getElementById('lcd');
  const box = document.getElementById('lcd-box');
  const controls = document.getElementById('controls');
  const lines = document.getElementById('lines');
  const status = document.getElementById('status');
  const context = canvas.getContext('2d');
  const image = context.createImageData(W, H);
  const record = { theme: themeName, view: view, frames: [], state: null };
  window.murmurelMirror = record;

  // Buttons 1 and 2 mute the microphone and the speaker, as on the keyboard.
  const names = ['Mic', 'Speaker'];
  const buttons = [];
  for (let i = 1; i <= BUTTONS; i++) {
    const button = document.createElement('button');
    button.type = 'button';
    button.dataset.button = String(i);
    button.title = 'Key ' + i;
    button.textContent = names[i - 1] ? i + ' \u00b7 ' + names[i - 1] : String(i);
    button.disabled = true;
    button.addEventListener('click', () => press(i));
    document.getElementById('buttons').appendChild(button);
    buttons.push(button);
  }

  // The scale is counted in device pixels, so every LCD pixel is the same
  // whole number of them at any display scaling; the canvas is placed on
  // whole device pixels too, or the browser would smear its edges.
  const GAP = 8;  // between the LCD, its 4 px frame and the controls
  let lastBits = null;  // the newest frame, painted again when the scale changes
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const asked = parseInt(params.get('scale') || '', 10);
    const frame = bare || themeName === 'transparent' ? 0 : 4;
    const below = bare ? 0 : controls.offsetHeight + GAP;
    const textHeight = view === 'both' ? lines.offsetHeight : 0;
    // The largest whole number of device pixels that fits the window with
    // the frame, the controls and the text: an asked scale never goes past
    // it, so nothing is clipped at any display scaling (3 CSS pixels are
    // 4 device pixels at 125 %, which a 480-pixel source cannot hold).
    const roomW = (innerWidth - 2 * frame - (bare ? 0 : GAP)) * ratio;
    const roomH = (innerHeight - 2 * frame - below - textHeight - (bare ? 0 : GAP)) * ratio;
    const fits = Math.max(1, Math.min(32 * Math.ceil(ratio), Math.floor(Math.min(roomW / W, roomH / H))));
    const device = asked >= 1 && asked <= 32 ? Math.max(1, Math.min(fits, Math.round(asked * ratio))) : fits;
    const cssW = W * device / ratio, cssH = H * device / ratio;
    const snap = (css) => Math.floor(css * ratio) / ratio;
    const top = snap(Math.max(frame, (innerHeight - cssH - below - textHeight) / 2));
    canvas.style.width = cssW + 'px';
    canvas.style.height = cssH + 'px';
    canvas.style.left = snap(Math.max(frame, (innerWidth - cssW) / 2)) + 'px';
    canvas.style.top = (view === 'text' ? -10000 : top) + 'px';
    controls.style.top = (view === 'text' ? lines.offsetHeight + GAP : top + cssH + frame + GAP) + 'px';
    lines.style.top = (view === 'both' ? top + cssH + frame + GAP + (bare ? 0 : controls.offsetHeight) : 0) + 'px';
    record.scale = device / ratio;
    record.devicePixels = device;
    if (outline && canvas.width !== W * device) {
      canvas.width = W * device;
      canvas.height = H * device;
      if (lastBits !== null) paint(lastBits);
    }
  }
  addEventListener('resize', fit);
  fit();

  function lit(bits, i) {
    if (i < 0 || i >= W * H) return 0;
    return (bits.charCodeAt(i >> 3) >> (7 - (i & 7))) & 1;
  }

  // The outlined theme in device pixels: the edge first, a ring around
  // each lit pixel, then the lit pixels over it.
  function paintOutlined(bits) {
    const d = record.devicePixels, e = Math.max(1, Math.floor(d / 3));
    context.clearRect(0, 0, canvas.width, canvas.height);
    for (const [colour, grow] of [[theme.edge, e], [theme.on, 0]]) {
      context.fillStyle = 'rgba(' + colour.slice(0, 3).join(',') + ',' + colour[3] / 255 + ')';
      for (let i = 0; i < W * H; i++) {
        if (lit(bits, i)) context.fillRect((i % W) * d - grow, Math.floor(i / W) * d - grow, d + 2 * grow, d + 2 * grow);
      }
    }
  }

  function paint(bits) {
    lastBits = bits;
    if (outline) { paintOutlined(bits); return; }
    const data = image.data;
    for (let i = 0; i < W * H; i++) {
      data.set(lit(bits, i) ? theme.on : theme.off, i * 4);
    }
    context.putImageData(image, 0, 0);
  }

  let priority = null;
  let state = null;
  let ended = false;

  function words() {
    if (ended) return 'The applet has stopped: the stream ended. Waiting for it to come back\u2026';
    const parts = [];
    if (priority === 0) parts.push('Hidden: the applet has put the page away.');
    else if (priority !== null && (priority & ALERT) !== 0) parts.push('Raised: something happened.');
    else parts.push('Live.');
    if (state) {
      parts.push(state.connected ? 'TeamSpeak: connected.'
        : !state.running ? 'TeamSpeak not running.'
          : 'TeamSpeak: ' + (state.connection || 'not connected') + '.');
      parts.push(state.keyboard ? 'Keyboard LCD on.' : 'No keyboard LCD: shown here only.');
    }
    return parts.join(' ');
  }

  function show() {
    box.classList.toggle('ended', ended);
    box.classList.toggle('hidden', !ended && priority === 0);
    box.classList.toggle('alert', !ended && priority !== null && (priority & ALERT) !== 0);
    status.textContent = words();
    const muted = state ? [state.micMuted, state.speakerMuted] : [];
    buttons.forEach((button, i) => {
      button.disabled = ended || state === null;
      if (i < names.length) {
        const on = !ended && state !== null && state.connected && muted[i] === true;
        button.setAttribute('aria-pressed', on ? 'true' : 'false');
        button.textContent = (i + 1) + ' \u00b7 ' + names[i] + (on ? ' muted' : '');
      }
    });
    if (state) {
      lines.querySelectorAll('li').forEach((item, i) => { item.textContent = state.lines[i] || ''; });
    }
    fit();
  }

  const stream = new EventSource('/stream');
  stream.addEventListener('hello', (event) => {
    // A new run has a new token: reload to get it.
    if (JSON.parse(event.data).run !== run) { location.reload(); return; }
    ended = false;
    show();
  });
  stream.addEventListener('state', (event) => {
    state = JSON.parse(event.data);
    record.state = state;
    ended = false;
    show();
  });
  stream.addEventListener('frame', (event) => {
    const frame = JSON.parse(event.data);
    paint(atob(frame.bits));
    priority = frame.priority >>> 0;
    ended = false;
    show();
    record.frames.push({ seq: frame.seq, pass: frame.pass, priority: frame.priority,
      bits: frame.bits, shownAt: Date.now() });
    if (record.frames.length > 500) record.frames.shift();
    document.body.dataset.frame = String(frame.seq);
  });
  stream.addEventListener('error', () => { ended = true; show(); });

  function press(button) {
    if (buttons[button - 1].disabled) return;
    const headers = {};
    headers[TOKEN_HEADER] = token;
    fetch('/press/' + button, { method: 'POST', headers: headers, cache: 'no-store' })
      .catch(() => {});
  }
  addEventListener('keydown', (event) => {
    if (event.repeat || event.ctrlKey || event.altKey || event.metaKey) return;
    const n = Number(event.key);
    if (n >= 1 && n <= BUTTONS) press(n);
  });
})();
