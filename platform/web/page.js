// The page around the intro: the start screen, the picture scaled to the
// window, input handed to the intro, the sound-off control, the touch bar
// and the end page. Each start makes a fresh instance of the program
// (createQuarn) from the one compiled module, so "play again" begins from
// scratch. Options: ?scale=integer|fit|stretch (fit by default),
// ?autostart (start at once; the browser may keep the sound off until a
// click), ?record (keep every sample handed to the sound, for tests).
"use strict";

const options = new URLSearchParams(location.search);
const byId = (id) => document.getElementById(id);
const scaling = ["integer", "fit", "stretch"].includes(options.get("scale"))
  ? options.get("scale") : "fit";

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

// The canvas covers the window and is sized in its device pixels, so no
// browser scaling is left and the picture's place is exact: the frame is
// drawn into it at the placement, on black.
const screen = {
  canvas: byId("screen"),
  frame: document.createElement("canvas"),
  prescaled: document.createElement("canvas"),
  output: null,  // [width, height] in device pixels, as the browser lays it out
  placement: null,

  resize(width, height) {
    this.frame.width = width;
    this.frame.height = height;
    if (!this.observer && typeof ResizeObserver == "function") {
      this.observer = new ResizeObserver((entries) => {
        const box = entries[0].devicePixelContentBoxSize?.[0];
        this.output = box ? [box.inlineSize, box.blockSize] : null;
        this.refit();
      });
      try {
        this.observer.observe(this.canvas, { box: "device-pixel-content-box" });
      } catch (e) {
        this.observer.observe(this.canvas);
      }
    }
    this.refit();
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

  refit() {
    const [outW, outH] = this.outputSize();
    this.placement = placeFrame(scaling, outW, outH, this.frame.width, this.frame.height);
    this.canvas.width = outW;  // also clears it to transparent black
    this.canvas.height = outH;
    this.prescaled.width = this.frame.width * this.placement.prescaleX;
    this.prescaled.height = this.frame.height * this.placement.prescaleY;
    this.draw();
  },

  present(image) {
    this.frame.getContext("2d").putImageData(image, 0, 0);
    this.draw();
  },

  draw() {
    const p = this.placement;
    const out = this.canvas.getContext("2d", { alpha: false });
    let source = this.frame;
    if (p.filtered) {
      const big = this.prescaled.getContext("2d");
      big.imageSmoothingEnabled = false;
      big.drawImage(this.frame, 0, 0, this.prescaled.width, this.prescaled.height);
      source = this.prescaled;
    }
    out.imageSmoothingEnabled = p.filtered;
    out.imageSmoothingQuality = "low";
    out.drawImage(source, p.x, p.y, p.w, p.h);
  },

  // A pointer position on the page, in frame pixels (clamped to the frame).
  framePoint(e) {
    const ratio = this.canvas.width / this.canvas.clientWidth;
    const p = this.placement;
    const clamp = (v, size) => Math.min(Math.max(Math.floor(v), 0), size - 1);
    return [clamp(((e.offsetX * ratio - p.x) * this.frame.width) / p.w, this.frame.width),
            clamp(((e.offsetY * ratio - p.y) * this.frame.height) / p.h, this.frame.height)];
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

// The page side of one running instance: what web_host.js calls, and the
// listeners that queue input for the program (Escape, Return, space,
// Backspace, Tab, letters and digits; keys held with Ctrl, Alt or Meta are
// left to the browser). Event kinds as in web_host.cpp.
function pageFor(instance) {
  const events = [];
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
    events,
    show(width, height) {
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
    present(image) {
      screen.present(image);
    },
    soundOpened(context) {
      const update = () => (byId("sound").hidden = context.state == "running" ||
                                                   context.state == "closed");
      context.onstatechange = update;
      update();
    },
    soundFailed(error) {
      console.warn("the sound could not start:", error);
      soundProblem = String(error);
    },
    ended() {
      listening.abort();
      if (instance.audioContext) instance.audioContext.close();
      showPage("ended");
      byId("again").focus();
    },
  };
}

// The compiled program: from the bytes embedded in this file
// (quarnWasmGzip, gzip in base64) or from quarn.wasm beside it.
async function programBytes() {
  if (typeof quarnWasmGzip == "string") {
    const packed = Uint8Array.from(atob(quarnWasmGzip), (c) => c.charCodeAt(0));
    const stream = new Blob([packed]).stream().pipeThrough(new DecompressionStream("gzip"));
    return new Response(stream).arrayBuffer();
  }
  const response = await fetch("quarn.wasm");
  if (!response.ok) throw new Error(`quarn.wasm: ${response.status} ${response.statusText}`);
  return response.arrayBuffer();
}

const program = programBytes().then((bytes) => WebAssembly.compile(bytes));
// A data: URL, which a page opened from disk may load as a module (a blob:
// URL of such a page has no origin to load from).
const soundWorkletUrl =
  "data:text/javascript;charset=utf-8," + encodeURIComponent(byId("sound-worklet").textContent);

// A fresh instance, ready to run; the instance's Module in the page's test
// hooks is the latest one.
let current = null;
let soundProblem = null;
function makeInstance() {
  const instance = {
    noInitialRun: true,
    soundWorkletUrl,
    recordedAudio: options.has("record") ? [] : null,
    instantiateWasm(imports, receive) {
      program.then((module) => WebAssembly.instantiate(module, imports))
        .then((made) => receive(made, null));
      return {};
    },
    onAbort(what) { showProblem("The intro stopped because of an error: " + what); },
  };
  instance.page = pageFor(instance);
  current = instance;
  return createQuarn(instance);
}

// Runs `instance`: the audio context is made here, inside the gesture that
// started it where there was one (browsers start sound only then).
function run(instance) {
  try {
    instance.audioContext = new AudioContext({ sampleRate: 44100 });
  } catch (e) {
    instance.audioContext = null;
  }
  byId("stage").hidden = false;
  instance.callMain([]);
}

let ready = null;  // the instance that runs on the next start
function startIntro(e) {
  if (!ready || (e && e.type == "keydown" && (e.ctrlKey || e.altKey || e.metaKey))) return;
  if (e) e.preventDefault();
  const instance = ready;
  ready = null;
  run(instance);
}

function playAgain() {
  const starting = makeInstance();
  // Made inside the click, so the sound may start.
  let context = null;
  try {
    context = new AudioContext({ sampleRate: 44100 });
  } catch (e) {}
  starting.then((instance) => {
    instance.audioContext = context;
    byId("stage").hidden = false;
    instance.callMain([]);
  });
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

program.then(() => makeInstance()).then((instance) => {
  ready = instance;
  byId("status").textContent = "click, tap or press a key to start";
  if (options.has("autostart")) startIntro(null);
}, (error) => {
  console.error(error);
  showProblem(location.protocol == "file:" ? fileProblem
    : "The intro could not be loaded: " + error.message);
});

// For tests: frames presented so far, holding the program after a frame
// (and letting it go on), the sound's underruns, and the recorded sound as
// base64 of 16-bit little-endian samples.
window.quarnTest = {
  frames: () => current?.framesPresented || 0,
  holdAfter(frame) { current.holdAfterFrame = frame; },
  held: () => !!current?.releaseHold && current.holdAfterFrame > 0,
  release() { current.releaseHold?.(); },
  underruns: () => current?.audioUnderruns || 0,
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
