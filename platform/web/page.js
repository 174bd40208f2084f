// The page around the intro: the start screen, the picture scaled to the
// window, input handed to the intro, the sound-off control, the touch bar
// and the end page. The program runs in a worker of its own
// (program_worker.js), which also draws the frames into canvases handed
// over to it (painters.js), so that this thread only passes input on,
// places the picture and opens the sound. Each start makes a fresh
// worker and instance of the program from the one compiled module, so
// "play again" begins from scratch. Options: ?scale=integer|fit|stretch (fit by default),
// ?filter=nearest|sharp|bilinear|crt (sharp by default; as the desktop's),
// ?autostart (start at once; the browser may keep the sound off until a
// click), ?record (keep every sample handed to the sound, for tests).
"use strict";

const options = new URLSearchParams(location.search);
const byId = (id) => document.getElementById(id);
const scaling = ["integer", "fit", "stretch"].includes(options.get("scale"))
  ? options.get("scale") : "fit";
let filter = options.get("filter") ?? "sharp";
if (!filterNames.includes(filter)) {
  notice(`There is no picture filter "${filter.slice(0, 40)}" (there are nearest, sharp, ` +
         "bilinear and crt); the picture is drawn sharp.");
  filter = "sharp";
}

// Says at the top of the page why the picture is not drawn as asked; the
// note goes away a few seconds into the intro.
function notice(text) {
  const shown = byId("notice");
  shown.textContent = text;
  shown.hidden = false;
}

// Where a frame goes on an output of outW × outH device pixels: the area,
// centred, and for a fraction of a scale the whole factor at or above it
// per axis (blown up nearest neighbour, then filtered down to the area).
function placeFrame(mode, outW, outH, frameW, frameH) {
  const keepAspect = () => outW * frameH > outH * frameW
    ? [Math.floor((outH * frameW) / frameH), outH]
    : [outW, Math.floor((outW * frameH) / frameW)];
  const whole = Math.min(Math.floor(outW / frameW), Math.floor(outH / frameH));
  let [w, h] = mode == "stretch" ? [outW, outH]
    : mode == "integer" && whole > 0 ? [frameW * whole, frameH * whole] : keepAspect();
  w = Math.max(w, 1);
  h = Math.max(h, 1);
  const prescaleX = Math.max(1, Math.ceil(w / frameW));
  const prescaleY = Math.max(1, Math.ceil(h / frameH));
  const filtered = w != frameW * prescaleX || h != frameH * prescaleY;
  return { x: Math.floor((outW - w) / 2), y: Math.floor((outH - h) / 2), w, h, filtered,
           prescaleX, prescaleY };
}

// What the worker's painters draw into (painters.js): a canvas that covers
// the window, sized in its device pixels so that no browser scaling is left
// and the picture's place is exact (WebGL draws the frame into it at the
// placement, on black), and above it the picture canvas, which this thread
// lays over the placement by a CSS transform (a 2D painter's). Each instance
// gets canvases of its own, handed over to its worker (a canvas can be
// handed over once); this thread tells that worker where the frame goes.
const screen = {
  canvas: byId("screen"),
  picture: null,
  worker: null,
  frameSize: [0, 0],
  output: null,  // [width, height] in device pixels, as the browser lays it out
  fitted: [1, 1],  // the output size of the last fit
  placement: null,
  fits: 0,  // fits posted to the worker
  drawnFits: 0,  // of them drawn there

  handOver(worker) {
    if (typeof this.canvas.transferControlToOffscreen != "function")
      throw new Error("this browser is too old to draw it from its own thread; a current " +
                      "Firefox, Chrome, Edge or Safari will do");
    const canvas = this.canvas.cloneNode();
    const picture = document.createElement("canvas");
    picture.style.cssText = "position: absolute; left: 0; top: 0; transform-origin: 0 0; " +
      "pointer-events: none";
    this.canvas.replaceWith(canvas);
    this.picture?.remove();
    canvas.after(picture);
    Object.assign(this, { canvas, picture, worker, output: null });
    if (this.observer) {
      this.observer.disconnect();
      this.observe();
    }
    return { screen: canvas.transferControlToOffscreen(),
             picture: picture.transferControlToOffscreen() };
  },

  resize(width, height) {
    this.frameSize = [width, height];
    if (!this.observer && typeof ResizeObserver == "function") {
      this.observer = new ResizeObserver((entries) => {
        const box = entries[0].devicePixelContentBoxSize?.[0];
        this.output = box ? [box.inlineSize, box.blockSize] : null;
        this.refit();
      });
      this.observe();
    }
    this.refit();
  },

  observe() {
    try {
      this.observer.observe(this.canvas, { box: "device-pixel-content-box" });
    } catch (e) {
      this.observer.observe(this.canvas);
    }
  },

  // The browser's own count of device pixels where it gives one that
  // agrees with the ratio (an emulated ratio may not reach it), else the
  // CSS size times the ratio.
  outputSize() {
    const ratio = window.devicePixelRatio || 1;
    const size = [Math.round(innerWidth * ratio), Math.round(innerHeight * ratio)];
    const near = (a, b) => Math.abs(a - b) <= 1;
    const box = this.output;
    return box && near(box[0], size[0]) && near(box[1], size[1]) ? box : size;
  },

  // The placement, and the 2D painter's picture: for sharp the frame at the
  // whole factors (the compositor filters it down), for nearest and
  // bilinear the frame itself (scaled so).
  refit() {
    const [outW, outH] = this.fitted = this.outputSize();
    const [frameW, frameH] = this.frameSize;
    const p = this.placement = placeFrame(scaling, outW, outH, frameW, frameH);
    const sharp = filter != "nearest" && filter != "bilinear";  // crt falls back to sharp
    const [width, height] = sharp ? [frameW * p.prescaleX, frameH * p.prescaleY] : [frameW, frameH];
    // A transform, which keeps fractions of a CSS pixel that a layout
    // would round (at a ratio of 3).
    const ratio = outW / this.canvas.clientWidth;
    Object.assign(this.picture.style, { width: `${width}px`, height: `${height}px`,
      transform: `translate(${p.x / ratio}px, ${p.y / ratio}px) ` +
                 `scale(${p.w / ratio / width}, ${p.h / ratio / height})`,
      imageRendering: filter == "nearest" ? "pixelated" : "auto" });
    this.worker.postMessage({ fit: { placement: p, output: [outW, outH], picture: [width, height],
                                     webgl: webglServesFilter(), serial: ++this.fits } });
  },

  // A pointer position on the page, in frame pixels (clamped to the frame).
  framePoint(e) {
    const ratio = this.fitted[0] / this.canvas.clientWidth;
    const p = this.placement;
    const [width, height] = this.frameSize;
    const clamp = (v, size) => Math.min(Math.max(Math.floor(v), 0), size - 1);
    return [clamp(((e.offsetX * ratio - p.x) * width) / p.w, width),
            clamp(((e.offsetY * ratio - p.y) * height) / p.h, height)];
  },
};

function toggleFullScreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else document.documentElement.requestFullscreen?.().catch(() => {});
}

// Shows one of the pages (start, stage or ended) and hides the others.
function showPage(id) {
  for (const page of ["start", "stage", "ended"]) byId(page).hidden = page != id;
  if (id != "stage") byId("bar").hidden = byId("sound").hidden = true;
}

// Says in words what went wrong, on the start screen.
function showProblem(text) {
  showPage("start");
  byId("start").style.cursor = "default";
  byId("keys").hidden = true;
  byId("status").textContent = text;
}

// The buttons shown for a few seconds after a tap: a tap never ends the
// intro.
const touchBar = {
  timer: 0,
  show() {
    byId("bar").hidden = false;
    clearTimeout(this.timer);
    this.timer = setTimeout(() => (byId("bar").hidden = true), 4000);
  },
};

// The page side of one running instance: what its worker posts (listed in
// web_host.js), and the listeners that pass input on to the program
// (Escape, Return, space, Backspace, Tab, letters and digits; keys held
// with Ctrl, Alt or Meta are left to the browser). Event kinds as in
// web_host.cpp.
function pageFor(instance) {
  const events = { push: (...list) => instance.worker.postMessage({ events: list }) };
  const listening = new AbortController();
  const on = (target, type, handler) =>
    target.addEventListener(type, handler, { signal: listening.signal });
  const named = { Escape: 27, Enter: 13, " ": 32, Backspace: 8, Tab: 9 };
  const virtualKey = (e) => {
    if (e.ctrlKey || e.altKey || e.metaKey) return 0;
    if (e.key in named) return named[e.key];
    return /^[a-zA-Z0-9]$/.test(e.key) ? e.key.toUpperCase().charCodeAt(0) : 0;
  };
  const held = new Set();  // keys the program saw go down
  const button = (kind) => (e) => {
    if (e.pointerType != "mouse") {
      if (kind == 3) touchBar.show();
      return;
    }
    if (e.button == 0 || e.button == 2) events.push([kind, e.button == 0 ? 0 : 1, ...screen.framePoint(e)]);
  };

  function install() {
    on(window, "keydown", (e) => {
      const code = virtualKey(e);
      if (code == 0) return;
      e.preventDefault();
      if (code == 70 && !e.repeat) toggleFullScreen();
      held.add(code);
      events.push([1, code, e.repeat ? 1 : 0]);
    });
    on(window, "keyup", (e) => {
      const code = virtualKey(e);
      if (!held.delete(code)) return;
      e.preventDefault();
      events.push([2, code]);
    });
    on(screen.canvas, "pointerdown", button(3));
    on(screen.canvas, "pointerup", button(4));
    on(screen.canvas, "pointermove", (e) => {
      if (e.pointerType == "mouse") events.push([5]);
    });
    on(screen.canvas, "contextmenu", (e) => e.preventDefault());
    on(document, "visibilitychange", () => events.push([document.hidden ? 7 : 6]));
    if (typeof ResizeObserver != "function") on(window, "resize", () => screen.refit());
    on(byId("bar-end"), "click", () => events.push([1, 27, 0], [2, 27]));
  }

  return {
    show([title, width, height]) {
      document.title = title;
      showPage("stage");
      install();
      screen.resize(width, height);
    },
    hide() {
      listening.abort();
      byId("stage").hidden = true;
    },
    cursor(visible) {
      screen.canvas.style.cursor = visible ? "default" : "none";
    },
    // A frame the worker has drawn. instance.drawMs counts this thread's
    // time taking them, for the benchmarks; busyMs and underruns are the
    // worker's counts.
    frame({ busyMs, underruns }) {
      const start = performance.now();
      if (!instance.framesPresented) performance.mark("quarn-first-frame");
      instance.framesPresented = (instance.framesPresented || 0) + 1;
      Object.assign(instance, { busyMs, audioUnderruns: underruns });
      if (instance.afterFirstFrame) setTimeout(instance.afterFirstFrame, 0);
      instance.afterFirstFrame = null;
      instance.drawMs = (instance.drawMs || 0) + performance.now() - start;
    },
    painter(kind) { instance.painter = kind; },
    fitted(serial) { screen.drawnFits = serial; },
    filterNotice(text) { notice(text); },
    held() { instance.held = true; },
    recorded(samples) { instance.recordedAudio?.push(samples); },
    // The context is made once the first frame is on the screen, not
    // before: making one opens the sound device, which can take the main
    // thread for tens of milliseconds. The gesture that started the intro
    // still counts then, so the browser lets it play.
    openAudio(sampleRate) {
      const open = () => openSound(instance, sampleRate, this);
      if (instance.framesPresented) setTimeout(open, 0);
      else instance.afterFirstFrame = open;
    },
    closeAudio() {
      instance.soundClosed = true;
      instance.soundNode?.disconnect();
    },
    // A context starts suspended and runs once its device is open; one
    // still suspended half a second on waits for a click the browser wants.
    soundOpened(context) {
      const button = byId("sound");
      context.onstatechange = () => {
        if (context.state != "suspended") button.hidden = true;
      };
      setTimeout(() => {
        if (context.state == "suspended" && !byId("stage").hidden) button.hidden = false;
      }, 500);
    },
    soundFailed(error) {
      console.warn("the sound could not start:", error);
      soundProblem = String(error);
    },
    abort(what) {
      instance.worker.terminate();
      showProblem("The intro stopped because of an error: " + what);
    },
    ended() {
      listening.abort();
      instance.worker.terminate();
      if (instance.audioContext) instance.audioContext.close();
      showPage("ended");
      byId("again").focus();
    },
  };
}

// Wave-out's device: an AudioWorklet (sound_worklet.js) on the audio
// thread, whose port goes to the worker, which feeds it directly; where
// there is none, a script processor on this thread, which plays the
// worklet's SoundBlocks and hands the worker the other end of a channel.
function openSound(instance, sampleRate, page) {
  if (instance.soundClosed) return;
  let context;
  try {
    context = instance.audioContext = new AudioContext({ sampleRate });
  } catch (e) {
    page.soundFailed(e);
    return;
  }
  const feed = (port) => instance.worker.postMessage(
    { soundPort: port, sampleRate: context.sampleRate }, [port]);
  if (!context.audioWorklet || typeof AudioWorkletNode != "function")
    instance.soundNode = scriptProcessor(context, feed);
  else context.audioWorklet.addModule(soundWorkletUrl).then(() => {
    if (instance.soundClosed) return;
    const node = new AudioWorkletNode(context, "quarn-sound",
      { numberOfInputs: 0, outputChannelCount: [1] });
    node.connect(context.destination);
    instance.soundNode = node;
    feed(node.port);
  }, (e) => page.soundFailed(e));
  context.resume().catch(() => {});
  page.soundOpened(context);
}

function scriptProcessor(context, feed) {
  const SoundBlocks = new Function(`${byId("sound-worklet").textContent}; return SoundBlocks;`)();
  const channel = new MessageChannel();
  const sound = new SoundBlocks(channel.port1);
  const node = context.createScriptProcessor(2048, 0, 1);
  node.onaudioprocess = (e) => {
    sound.fill(e.outputBuffer.getChannelData(0));
    sound.report();
  };
  node.connect(context.destination);
  feed(channel.port2);
  return node;
}

// The compiled program: from the bytes embedded in this file
// (quarnWasmGzip, gzip in base64, decoded by the browser through a data:
// URL) or from quarn.wasm beside it, compiled as it arrives (the embedded
// one as it is unpacked).
async function compiledProgram() {
  if (typeof quarnWasmGzip == "string") {
    if (typeof DecompressionStream != "function")
      throw new Error("this browser is too old to unpack it; a current Firefox, Chrome, " +
                      "Edge or Safari will do");
    const packed = await fetch("data:application/gzip;base64," + quarnWasmGzip);
    return compiledFrom(new Response(packed.body.pipeThrough(new DecompressionStream("gzip")),
                                     { headers: { "Content-Type": "application/wasm" } }));
  }
  const response = await fetch("quarn.wasm");
  if (!response.ok) throw new Error(`quarn.wasm: ${response.status} ${response.statusText}`);
  return compiledFrom(response);
}

// Compiled as the bytes arrive where the browser can.
async function compiledFrom(response) {
  if (WebAssembly.compileStreaming && response.headers.get("Content-Type") == "application/wasm")
    return WebAssembly.compileStreaming(response);
  return WebAssembly.compile(await response.arrayBuffer());
}

// Whether the worker may try WebGL for the filter: where this thread can
// make such a context (a worker's, in Chromium, ignores --disable-webgl and
// takes a software renderer whatever failIfMajorPerformanceCaveat says).
// Found once the compiled program is on its way to the worker: it takes
// this thread 10 to 15 ms.
let webglServes = null;
function webglServesFilter() {
  if (webglServes === null) {
    const settings = { failIfMajorPerformanceCaveat: wantsGpu(filter) };
    const canvas = document.createElement("canvas");
    const gl = canvas.getContext("webgl2", settings) || canvas.getContext("webgl", settings);
    webglServes = !!gl;
    gl?.getExtension("WEBGL_lose_context")?.loseContext();
    if (!webglServes && filter == "crt") notice(crtWithoutWebgl);
  }
  return webglServes;
}

const program = compiledProgram();
// A data: URL, which a page opened from disk may load as a module (a blob:
// URL of such a page has no origin to load from).
const soundWorkletUrl =
  "data:text/javascript;charset=utf-8," + encodeURIComponent(byId("sound-worklet").textContent);

// The worker's script: the runtime (createQuarn, inline in the page),
// painters.js and program_worker.js, as a blob: URL, which a page opened from disk may
// start a worker from.
const workerUrl = URL.createObjectURL(new Blob(
  [byId("program-runtime").textContent, "\n", byId("painters").textContent, "\n",
   byId("program-worker").textContent], { type: "text/javascript" }));
const soundPossible = typeof AudioContext == "function";

// A fresh instance of the program in a worker of its own, ready to run;
// `current` (what the test hooks read) is the latest one.
let current = null;
let soundProblem = null;
function makeInstance() {
  const instance = { worker: new Worker(workerUrl), recordedAudio: options.has("record") ? [] : null };
  const page = pageFor(instance);
  current = instance;
  return new Promise((ready, failed) => {
    instance.worker.onmessage = (e) => {
      if (e.data.ready) {
        instance.made = true;
        ready(instance);
      }
      for (const [name, value] of Object.entries(e.data)) page[name]?.(value);
    };
    // An error while it loads is the loading's; after that, the program's.
    instance.worker.onerror = (e) => {
      e.preventDefault();
      if (instance.made) page.abort(e.message);
      else failed(new Error(e.message));
    };
    program.then((module) => {
      const canvases = screen.handOver(instance.worker);
      instance.worker.postMessage({ start: { module, record: !!instance.recordedAudio,
        sound: soundPossible, canvases, filter, shaders: byId("picture-filters").textContent } },
        [canvases.screen, canvases.picture]);
      webglServesFilter();
    }).catch(failed);
  });
}

// The first instance's worker starts while the program compiles; with
// ?autostart it runs as soon as it is made.
const loading = makeInstance();
if (options.has("autostart")) run(current);

function run(instance) {
  byId("stage").hidden = false;
  setTimeout(() => (byId("notice").hidden = true), 8000);
  instance.worker.postMessage({ run: true });
}

// Keys that do not start the intro: those the browser or the keyboard's
// own state use.
const notStarting = new Set(["Tab", "Escape", "Shift", "Control", "Alt", "Meta", "AltGraph",
                             "CapsLock", "NumLock", "ScrollLock", "F5", "F11", "F12"]);

let ready = null;  // the instance that runs on the next start
function startIntro(e) {
  const key = e?.type == "keydown";
  if (!ready || (key && (e.ctrlKey || e.altKey || e.metaKey || notStarting.has(e.key)))) return;
  if (e) e.preventDefault();
  const instance = ready;
  ready = null;
  run(instance);
}

function playAgain() {
  if (byId("ended").hidden) return;  // a second click before the first started it
  byId("ended").hidden = true;
  makeInstance().then(run);
}

const fileProblem = "Your browser does not let a page opened from a folder load the intro's " +
  "program file (quarn.wasm). Open zorvan1999.html instead, which holds everything, " +
  "or put this folder on a web server.";

byId("preview").src = document.querySelector('meta[property="og:image"]').content;
byId("start").addEventListener("click", startIntro);
addEventListener("keydown", (e) => {
  if (!byId("start").hidden) startIntro(e);
});
byId("again").addEventListener("click", playAgain);
byId("bar-fullscreen").addEventListener("click", toggleFullScreen);
byId("sound").addEventListener("click", () => current?.audioContext?.resume());

loading.then((instance) => {
  if (options.has("autostart")) return;
  ready = instance;
  byId("status").textContent = "click, tap or press a key to start";
}, (error) => {
  console.error(error);
  showProblem(location.protocol == "file:" ? fileProblem
    : "The intro could not be loaded: " + error.message);
});

// For tests: frames presented so far, how the picture is drawn and whether at the window's last
// size, holding the program after a frame
// (and letting it go on), the sound's underruns, and the recorded sound as
// base64 of 16-bit little-endian samples.
window.quarnTest = {
  frames: () => current?.framesPresented || 0,
  painter: () => current?.painter,  // webgl2, webgl or 2d, once the first frame is drawn
  // The picture drawn at the window's size as it is now.
  fitted: () => screen.drawnFits == screen.fits &&
    screen.fitted.every((size, i) => size == screen.outputSize()[i]),
  holdAfter(frame) {
    current.held = false;
    current.worker.postMessage({ hold: frame });
  },
  held: () => !!current?.held,
  release() {
    current.held = false;
    current.worker.postMessage({ release: true });
  },
  underruns: () => current?.audioUnderruns || 0,
  // Milliseconds the program ran (in its worker, painting included), and
  // this thread's taking its frames, since it started.
  busy: () => [current?.busyMs || 0, current?.drawMs || 0],
  sound: () => soundProblem || current?.audioContext?.state,
  samples: () => (current?.recordedAudio || []).reduce((n, b) => n + b.length, 0),
  audio() {
    const blocks = current?.recordedAudio || [];
    const bytes = new Uint8Array(blocks.reduce((n, b) => n + b.length * 2, 0));
    let at = 0;
    for (const b of blocks) {
      bytes.set(new Uint8Array(b.buffer, b.byteOffset, b.length * 2), at);
      at += b.length * 2;
    }
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000)
      text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  },
};
