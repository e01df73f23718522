'use strict';
// The user's channel for a browser source: one line per member, lit while
// the member speaks, with mute and away marks and the user's own line
// marked. Names only ever go in as text (textContent), never as markup.
// While TeamSpeak is not running, not connected or the applet is gone the
// list is empty: nothing to read over a stream, and no error text.
(function () {
  const params = new URLSearchParams(location.search);
  const themes = { lcd: 1, backlit: 1, amber: 1, transparent: 1 };
  const own = (object, key) => Object.prototype.hasOwnProperty.call(object, key);
  const themeName = own(themes, params.get('theme')) ? params.get('theme') : 'lcd';
  const speakersFirst = params.get('order') === 'speakers';
  const onlySpeakers = params.get('show') === 'speakers';
  const root = document.documentElement;
  root.classList.add('theme-' + themeName);
  if (themeName === 'transparent' && params.get('outline') !== '0') root.classList.add('outline');
  if (params.get('backing') === '1') root.classList.add('backing');
  // Text size in CSS pixels, whole numbers only; out of range: the default.
  const size = Number(params.get('size'));
  if (Number.isInteger(size) && size >= 8 && size <= 96) {
    root.style.setProperty('--size', size + 'px');
  }

  const list = document.getElementById('channel');
  const record = { theme: themeName, shown: [], state: null };
  window.murmurelChannel = record;

  const marks = [['micMuted', 'mic', 'mic off'], ['speakerMuted', 'sound', 'sound off'],
    ['away', 'away', 'away']];

  function line(member) {
    const item = document.createElement('li');
    item.dataset.id = String(member.id);
    if (member.speaking) item.classList.add('speaking');
    if (member.self) item.classList.add('self');
    const lamp = document.createElement('span');
    lamp.className = 'lamp';
    item.appendChild(lamp);
    const name = document.createElement('span');
    name.className = 'name';
    name.dir = 'auto';
    name.textContent = member.name;
    name.title = member.name;
    item.appendChild(name);
    for (const [flag, kind, text] of marks) {
      if (!member[flag]) continue;
      const mark = document.createElement('span');
      mark.className = 'mark ' + kind;
      mark.textContent = text;
      item.appendChild(mark);
    }
    return item;
  }

  function show(state) {
    record.state = state;
    let members = state && state.connected && Array.isArray(state.channel) ? state.channel : [];
    if (onlySpeakers) members = members.filter((m) => m.speaking);
    if (speakersFirst) {
      // A stable sort: the feed's order (by name, then id) within each part.
      members = members.filter((m) => m.speaking).concat(members.filter((m) => !m.speaking));
    }
    list.replaceChildren(...members.map(line));
    record.shown = members.map((m) => m.id);
    document.body.dataset.shown = String(members.length);
  }

  const stream = new EventSource('/stream');
  stream.addEventListener('state', (event) => { show(JSON.parse(event.data)); });
  stream.addEventListener('error', () => { show(null); });
  show(null);
})();
