#include "mirror/page_assets.h"

namespace Murmurel {

namespace {

const char kHtmlHead[] = R"page(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Murmurel LCD</title>
<link rel="stylesheet" href="/mirror.css">
)page";

const char kHtmlBody[] = R"page(<script src="/mirror.js" defer></script>
</head>
<body>
<main id="lcd-box">
<canvas id="lcd" width="160" height="43" aria-label="The keyboard LCD"></canvas>
<div id="controls">
<div id="buttons">
<button type="button" data-button="1" title="Key 1">1 &middot; Mic</button>
<button type="button" data-button="2" title="Key 2">2 &middot; Speaker</button>
<button type="button" data-button="3" title="Key 3">3</button>
<button type="button" data-button="4" title="Key 4">4</button>
</div>
<p id="status" role="status">Connecting to the applet&hellip;</p>
</div>
</main>
</body>
</html>
)page";

// The run's token (for presses) and id (to notice a restarted applet) are
// hex, so they need no escaping in the attribute.
const std::string kScript = R"page('use strict';
(function () {
  const W = 160, H = 43;
  const meta = (name) => document.querySelector('meta[name="' + name + '"]').content;
  const token = meta('murmurel-token');
  const run = meta('murmurel-run');
  const params = new URLSearchParams(location.search);
  const themes = {
    lcd: { off: [170, 184, 154, 255], on: [28, 36, 24, 255] },
    backlit: { off: [13, 27, 42, 255], on: [168, 224, 255, 255] },
    amber: { off: [42, 24, 0, 255], on: [255, 176, 0, 255] },
    transparent: { off: [0, 0, 0, 0], on: [255, 255, 255, 255] },
  };
  const themeName = Object.prototype.hasOwnProperty.call(themes, params.get('theme'))
    ? params.get('theme') : 'lcd';
  const theme = themes[themeName];
  document.documentElement.className = 'theme-' + themeName;
  if (params.get('controls') === '0') document.documentElement.classList.add('bare');

  const canvas = document.getElementById('lcd');
  const box = document.getElementById('lcd-box');
  const status = document.getElementById('status');
  const context = canvas.getContext('2d');
  const image = context.createImageData(W, H);
  window.murmurelMirror = { theme: themeName, frames: [] };

  // Whole pixels only, so every LCD pixel is the same square.
  function fit() {
    let scale = parseInt(params.get('scale') || '', 10);
    if (!(scale >= 1 && scale <= 32)) {
      const controls = document.getElementById('controls').offsetHeight;
      scale = Math.floor(Math.min((innerWidth - 8) / W, (innerHeight - controls - 8) / H));
      scale = Math.max(1, Math.min(32, scale));
    }
    canvas.style.width = (W * scale) + 'px';
    canvas.style.height = (H * scale) + 'px';
    window.murmurelMirror.scale = scale;
  }
  addEventListener('resize', fit);
  fit();

  function paint(bits) {
    const data = image.data;
    for (let i = 0; i < W * H; i++) {
      const lit = (bits.charCodeAt(i >> 3) >> (7 - (i & 7))) & 1;
      const colour = lit ? theme.on : theme.off;
      data.set(colour, i * 4);
    }
    context.putImageData(image, 0, 0);
  }

  function showPriority(priority) {
    box.classList.toggle('hidden', priority === 0);
    box.classList.toggle('alert', (priority & 0x80000000) !== 0);
    if (priority === 0) status.textContent = 'Hidden: the applet has put the page away.';
    else if ((priority & 0x80000000) !== 0) status.textContent = 'Raised: something happened.';
    else status.textContent = 'Live.';
  }

  function ended() {
    box.classList.add('ended');
    status.textContent = 'The applet has stopped: the stream ended. Waiting for it to come back\u2026';
  }

  const stream = new EventSource('/stream');
  stream.addEventListener('hello', (event) => {
    // A new run has a new token: reload to get it.
    if (JSON.parse(event.data).run !== run) { location.reload(); return; }
    box.classList.remove('ended');
    status.textContent = 'Live.';
  });
  stream.addEventListener('frame', (event) => {
    const frame = JSON.parse(event.data);
    paint(atob(frame.bits));
    box.classList.remove('ended');
    showPriority(frame.priority >>> 0);
    const record = window.murmurelMirror.frames;
    record.push({ seq: frame.seq, priority: frame.priority, bits: frame.bits, shownAt: Date.now() });
    if (record.length > 500) record.shift();
    document.body.dataset.frame = String(frame.seq);
  });
  stream.addEventListener('error', ended);

  function press(button) {
    fetch('/press/' + button, { method: 'POST', headers: { 'X-Murmurel-Token': token },
      cache: 'no-store' }).catch(() => {});
  }
  for (const button of document.querySelectorAll('#buttons button')) {
    button.addEventListener('click', () => press(button.dataset.button));
  }
  addEventListener('keydown', (event) => {
    if (event.repeat || event.ctrlKey || event.altKey || event.metaKey) return;
    if (event.key >= '1' && event.key <= '4') press(event.key);
  });
})();
)page";

const std::string kStyle = R"page(html, body { margin: 0; height: 100%; }
body { display: flex; align-items: center; justify-content: center;
  font: 14px system-ui, sans-serif; background: #202124; color: #e8eaed; }
#lcd-box { display: flex; flex-direction: column; align-items: center; gap: 8px; }
canvas { image-rendering: pixelated; image-rendering: crisp-edges; display: block;
  border: 4px solid #111; border-radius: 4px; }
#lcd-box.hidden canvas { opacity: 0.35; }
#lcd-box.alert canvas { border-color: #e8a33d; }
#lcd-box.ended canvas { opacity: 0.2; }
#buttons { display: flex; gap: 8px; justify-content: center; }
button { font: inherit; padding: 4px 12px; border-radius: 12px; border: 1px solid #5f6368;
  background: #303134; color: inherit; cursor: pointer; }
button:active { background: #5f6368; }
#status { margin: 6px 0 0; text-align: center; min-height: 1.2em; }
.theme-transparent, .theme-transparent body { background: transparent; }
.theme-transparent canvas { border-color: transparent; }
.bare #controls { display: none; }
.bare canvas { border: 0; }
)page";

}  // namespace

std::string mirrorPageHtml(const std::string& token, const std::string& runId) {
  std::string html = kHtmlHead;
  html += "<meta name=\"murmurel-token\" content=\"" + token + "\">\n";
  html += "<meta name=\"murmurel-run\" content=\"" + runId + "\">\n";
  html += kHtmlBody;
  return html;
}

const std::string& mirrorPageScript() { return kScript; }
const std::string& mirrorPageStyle() { return kStyle; }

}  // namespace Murmurel
