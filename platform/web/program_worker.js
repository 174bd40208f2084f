// The program's thread: the page starts this script in a worker (after the
// runtime, createQuarn, and painters.js) and posts it the compiled module;
// one worker runs one instance. From the page: {start: {module, record,
// sound, canvases, filter, shaders}} makes the instance (answered by
// {ready}; the canvases are the page's, handed over), {run} starts it once
// made, {fit} says where the frame goes (see page.js), {events} queues
// input, {hold: n} keeps the program waiting once n frames are out
// (answered by {held}), {release} lets it go on, {soundPort, sampleRate} is
// where its sound goes. What it posts back is listed in web_host.js, and
// {painter: kind}, {filterNotice: text}, for each frame drawn {frame:
// {busyMs, underruns}}, and for each fit {fitted: serial} once it is drawn.
"use strict";

let instance = null;
let begin = null;
const made = new Promise((resolve) => (begin = resolve));  // the instance, once made

// The frames' way to the screen: what the page handed over to draw with,
// the painter (made with the page's first fit, which says whether WebGL may
// be tried), the page's last fit, and the last frame presented (a view of
// the program's memory, made when needed, with its size); a frame that
// comes before the first fit is drawn with it.
const screen = { canvases: null, filter: "sharp", shaders: "", painter: null, fit: null,
                 frame: null };

function drawn() {
  postMessage({ frame: { busyMs: instance.busyMs || 0, underruns: instance.audioUnderruns || 0 } });
}

function present(view, width, height, changed) {
  screen.frame = { view, width, height };
  if (!screen.painter) return;
  screen.painter.upload(view(), width, height, changed);
  screen.painter.draw(screen.fit, changed);
  drawn();
}

function fitFrame(fit) {
  screen.fit = fit;
  const first = !screen.painter;
  if (first) {
    screen.painter = makePainter(screen.canvases, screen.filter, screen.shaders, fit.webgl,
                                 (text) => postMessage({ filterNotice: text }));
    postMessage({ painter: screen.painter.kind });
  }
  const frame = screen.frame;
  if (frame) {
    const { view, width, height } = frame;
    if (first) screen.painter.upload(view(), width, height, [{ x: 0, y: 0, w: width, h: height }]);
    screen.painter.draw(fit, null);
    if (first) drawn();
  }
  // Said at the next animation frame, by when the drawing is on its way to
  // the screen.
  requestAnimationFrame(() => postMessage({ fitted: fit.serial }));
}

const handlers = {
  start({ module, record, sound, canvases, filter, shaders }) {
    Object.assign(screen, { canvases, filter, shaders });
    const settings = {
      noInitialRun: true,
      events: [],
      soundPossible: sound,
      recordedAudio: record ? true : null,
      post: (message, transfer) => postMessage(message, transfer || []),
      present,
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(module, imports).then((made) => receive(made, null));
        return {};
      },
      onAbort(what) { postMessage({ abort: String(what) }); },
    };
    begin(createQuarn(settings).then((ready) => {
      instance = ready;
      postMessage({ ready: true });
      return ready;
    }));
  },
  run() { made.then((ready) => ready.callMain([])); },
  fit: fitFrame,
  events(list) { instance.events.push(...list); },
  hold(frame) { instance.holdAfterFrame = frame; },
  release() { instance.releaseHold?.(); },
  soundPort(port, message) { instance.soundReady?.(port, message.sampleRate); },
};

onmessage = (e) => {
  for (const [name, value] of Object.entries(e.data))
    if (name in handlers) handlers[name](value, e.data);
};
