// The page around the intro: the start screen, the picture scaled to the
// window, input handed to the intro, the sound-off control, the touch bar
// and the end page. The program runs in a worker of its own
// (program_worker.js), so that this thread only passes input on, draws
// what changed in each frame and opens the sound. Each start makes a fresh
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
const filterNames = ["nearest", "sharp", "bilinear", "crt"];  // the shaders' numbering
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

// The picture filters' shaders (picture_filters.glsl, the desktop's own,
// put into the page as it is built), in WebGL 2 or else WebGL 1. Sharp and
// nearest, which a 2D canvas draws as well, take WebGL only where it runs
// on a GPU; bilinear and crt take it wherever it is. Below twice the
// frame's size the crt look shows as sharp.
function webglPainter(canvas) {
  const settings = { alpha: false, antialias: false, depth: false,
                     failIfMajorPerformanceCaveat: filter == "sharp" || filter == "nearest" };
  const gl = canvas.getContext("webgl2", settings) || canvas.getContext("webgl", settings);
  if (!gl) return null;
  const programs = [];  // by the shader's number of the filter
  const program = (number) => programs[number] ??= filterProgram(gl, number);
  const wanted = filterNames.indexOf(filter);
  if (!program(wanted) || (filter == "crt" && !program(filterNames.indexOf("sharp")))) return null;
  gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([0, 0, 1, 0, 0, 1, 1, 1]), gl.STATIC_DRAW);
  gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
  gl.enableVertexAttribArray(0);
  gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
  for (const [name, value] of [[gl.TEXTURE_MIN_FILTER, gl.LINEAR], [gl.TEXTURE_MAG_FILTER, gl.LINEAR],
                               [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE], [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE]])
    gl.texParameteri(gl.TEXTURE_2D, name, value);
  let size = [0, 0];
  return {
    kind: gl instanceof WebGLRenderingContext ? "webgl" : "webgl2",
    prepare() {},  // the texture is made with the first frame
    upload(width, height, changed, pixels) {
      if (size[0] != width || size[1] != height) {
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
        size = [width, height];
      }
      eachArea(changed, pixels, (a, area) =>
        gl.texSubImage2D(gl.TEXTURE_2D, 0, a.x, a.y, a.w, a.h, gl.RGBA, gl.UNSIGNED_BYTE, area));
    },
    draw(p, outW, outH) {
      if (size[0] == 0) return;
      gl.viewport(0, 0, outW, outH);
      gl.clearColor(0, 0, 0, 1);
      gl.clear(gl.COLOR_BUFFER_BIT);
      gl.viewport(p.x, outH - p.y - p.h, p.w, p.h);
      const crt = filter == "crt" && p.w >= 2 * size[0] && p.h >= 2 * size[1];
      const chosen = program(crt || filter != "crt" ? wanted : filterNames.indexOf("sharp"));
      const uniform = (name) => gl.getUniformLocation(chosen, name);
      gl.useProgram(chosen);
      gl.uniform1i(uniform("frame"), 0);
      gl.uniform2f(uniform("frameSize"), size[0], size[1]);
      gl.uniform2f(uniform("prescale"), p.prescaleX, p.prescaleY);
      gl.uniform1f(uniform("lineHeight"), p.h / size[1]);
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    },
  };
}

// One filter's program from the shaders' source, or null where it does not
// build (the log goes to the console).
function filterProgram(gl, number) {
  const made = gl.createProgram();
  for (const [kind, stage] of [[gl.VERTEX_SHADER, "VERTEX"], [gl.FRAGMENT_SHADER, "FRAGMENT"]]) {
    const shader = gl.createShader(kind);
    gl.shaderSource(shader, `#version 100\n#define ${stage}\n#define FILTER ${number}\n` +
                    byId("picture-filters").textContent);
    gl.compileShader(shader);
    gl.attachShader(made, shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS))
      console.warn(`the ${filterNames[number]} filter's shader:`, gl.getShaderInfoLog(shader));
  }
  gl.bindAttribLocation(made, 0, "corner");
  gl.linkProgram(made);
  return gl.getProgramParameter(made, gl.LINK_STATUS) ? made : null;
}

// Calls `draw` with each changed area and its pixels, which `pixels` holds
// one after the other, row by row.
function eachArea(changed, pixels, draw) {
  let at = 0;
  for (const a of changed) {
    const size = a.w * a.h * 4;
    draw(a, pixels.subarray(at, at + size));
    at += size;
  }
}

// The same through a 2D canvas, where there is no WebGL: a canvas over
// the placement, which the browser's compositor scales to the area (off the
// main thread: drawing sharp's step down here took 1.1 ms a frame of the
// program's 2.3 at 1366x768). For sharp it holds the frame blown up nearest
// neighbour to the whole factors and is filtered down; for nearest and
// bilinear it holds the frame, scaled so. It lies above the full-window
// canvas, which still takes the pointer.
function canvasPainter(canvas) {
  const frame = document.createElement("canvas");
  const picture = document.createElement("canvas");
  picture.style.cssText = "position: absolute; left: 0; top: 0; transform-origin: 0 0; " +
    "pointer-events: none";
  canvas.after(picture);
  // Desynchronized, Chromium hands each drawing of it to the compositor
  // itself instead of in the page's next lifecycle update: the main
  // thread's time a frame at 1366x768 fell from 1.44 to 0.62 ms.
  const out = picture.getContext("2d", { alpha: false, desynchronized: true });
  const frameContext = frame.getContext("2d");
  let placed = null;
  return {
    kind: "2d",
    // The frame's canvas sized as the program shows its window, so that the
    // picture's is made and drawn then: the first frame came 4 to 5 ms later
    // when both were made for it.
    prepare(width, height) {
      if (frame.width != width || frame.height != height) Object.assign(frame, { width, height });
    },
    upload(width, height, changed, pixels) {
      this.prepare(width, height);
      eachArea(changed, pixels, (a, area) => frameContext.putImageData(
        new ImageData(new Uint8ClampedArray(area.buffer, area.byteOffset, area.length), a.w, a.h),
        a.x, a.y));
    },
    // The changed areas alone, or all of it (a new placement, or none given).
    draw(p, outW, outH, changed) {
      const sharp = filter != "nearest" && filter != "bilinear";  // crt falls back to sharp
      const [width, height] = sharp ? [frame.width * p.prescaleX, frame.height * p.prescaleY]
        : [frame.width, frame.height];
      if (placed != p || picture.width != width || picture.height != height) {
        changed = null;
        placed = p;
        Object.assign(picture, { width, height });
        // A transform, which keeps fractions of a CSS pixel that a layout
        // would round (at a ratio of 3).
        const ratio = outW / canvas.clientWidth;
        Object.assign(picture.style, { width: `${width}px`, height: `${height}px`,
          transform: `translate(${p.x / ratio}px, ${p.y / ratio}px) ` +
                     `scale(${p.w / ratio / width}, ${p.h / ratio / height})`,
          imageRendering: filter == "nearest" ? "pixelated" : "auto" });
      }
      out.imageSmoothingEnabled = false;
      const [sx, sy] = [width / frame.width, height / frame.height];
      for (const a of changed ?? [{ x: 0, y: 0, w: frame.width, h: frame.height }])
        out.drawImage(frame, a.x, a.y, a.w, a.h, a.x * sx, a.y * sy, a.w * sx, a.h * sy);
    },
  };
}

// The canvas covers the window and is sized in its device pixels, so no
// browser scaling is left and the picture's place is exact: the frame is
// drawn into it at the placement, on black.
const screen = {
  canvas: byId("screen"),
  made: null,
  get painter() {
    return (this.made ??= makePainter());
  },
  frameSize: [0, 0],
  output: null,  // [width, height] in device pixels, as the browser lays it out
  placement: null,

  resize(width, height) {
    this.frameSize = [width, height];
    this.painter.prepare(width, height);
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
    this.placement = placeFrame(scaling, outW, outH, ...this.frameSize);
    this.canvas.width = outW;
    this.canvas.height = outH;
    this.painter.draw(this.placement, outW, outH);
  },

  // `changed`: the areas that differ from the frame before, {x, y, w, h}
  // in frame pixels, whose pixels `pixels` holds one after the other;
  // where there are none, the picture stays as it is.
  present(width, height, changed, pixels) {
    if (changed.length > 0) {
      this.painter.upload(width, height, changed, pixels);
      this.painter.draw(this.placement, this.canvas.width, this.canvas.height, changed);
    }
    if (!this.shown) performance.mark("quarn-first-frame");
    this.shown = true;
  },

  // A pointer position on the page, in frame pixels (clamped to the frame).
  framePoint(e) {
    const ratio = this.canvas.width / this.canvas.clientWidth;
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
    // instance.drawMs counts this thread's time taking frames, for the
    // benchmarks; busyMs and underruns are the worker's counts.
    frame({ width, height, changed, pixels, busyMs, underruns }) {
      const start = performance.now();
      screen.present(width, height, changed, pixels);
      instance.framesPresented = (instance.framesPresented || 0) + 1;
      Object.assign(instance, { busyMs, audioUnderruns: underruns });
      if (instance.afterFirstFrame) setTimeout(instance.afterFirstFrame, 0);
      instance.afterFirstFrame = null;
      instance.drawMs = (instance.drawMs || 0) + performance.now() - start;
    },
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

// The painter is made as the page loads, while the program compiles. A
// canvas whose WebGL context turned out unusable takes no 2D context: a
// fresh one replaces it.
function makePainter() {
  const painter = webglPainter(screen.canvas);
  if (painter) return painter;
  if (filter == "crt")
    notice("This browser offers no WebGL, which the crt filter needs; the picture is drawn sharp.");
  if (!screen.canvas.getContext("2d")) {
    const fresh = screen.canvas.cloneNode();
    screen.canvas.replaceWith(fresh);
    screen.canvas = fresh;
  }
  return canvasPainter(screen.canvas);
}

const program = compiledProgram();
// A data: URL, which a page opened from disk may load as a module (a blob:
// URL of such a page has no origin to load from).
const soundWorkletUrl =
  "data:text/javascript;charset=utf-8," + encodeURIComponent(byId("sound-worklet").textContent);

// The worker's script: the runtime (createQuarn, inline in the page) and
// program_worker.js, as a blob: URL, which a page opened from disk may
// start a worker from.
const workerUrl = URL.createObjectURL(new Blob(
  [byId("program-runtime").textContent, "\n", byId("program-worker").textContent],
  { type: "text/javascript" }));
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
    program.then((module) => instance.worker.postMessage(
      { start: { module, record: !!instance.recordedAudio, sound: soundPossible } }), failed);
  });
}

// The first instance's worker starts while the program compiles; with
// ?autostart it runs as soon as it is made. The painter is made once the
// compiled program is on its way to the worker (or when first drawn with):
// a WebGL context takes this thread 10 to 15 ms, which the program's start
// then need not wait on.
const loading = makeInstance();
if (options.has("autostart")) run(current);
program.then(() => screen.painter, () => {});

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

// For tests: frames presented so far, how the picture is drawn, holding the program after a frame
// (and letting it go on), the sound's underruns, and the recorded sound as
// base64 of 16-bit little-endian samples.
window.quarnTest = {
  frames: () => current?.framesPresented || 0,
  painter: () => screen.painter.kind,  // webgl2, webgl or 2d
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
  // Milliseconds the program ran (in its worker), and this thread took
  // drawing its frames, since it started.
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
