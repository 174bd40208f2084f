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

// The sharp scaling on the GPU (WebGL 2): each output pixel is the
// bilinear sample of the frame blown up nearest neighbour by the whole
// factors, taken straight from the frame's two pixels on each axis that
// sample falls between; unfiltered placements take the nearest pixel.
const sharpShader = `#version 300 es
precision highp float;
uniform sampler2D frame;
uniform vec2 frameSize, prescale, areaOrigin, areaSize;
uniform float outputHeight;
uniform bool filtered;
out vec4 colour;
void main() {
  vec2 at = vec2(gl_FragCoord.x, outputHeight - gl_FragCoord.y) - areaOrigin;
  if (!filtered) {
    colour = texelFetch(frame, ivec2(floor(at * frameSize / areaSize)), 0);
    return;
  }
  vec2 big = frameSize * prescale;
  vec2 p = at * big / areaSize - 0.5;
  vec2 low = floor(p), f = p - low;
  ivec2 a = ivec2(floor(clamp(low, vec2(0.0), big - 1.0) / prescale));
  ivec2 b = ivec2(floor(clamp(low + 1.0, vec2(0.0), big - 1.0) / prescale));
  vec4 top = mix(texelFetch(frame, a, 0), texelFetch(frame, ivec2(b.x, a.y), 0), f.x);
  vec4 bottom = mix(texelFetch(frame, ivec2(a.x, b.y), 0), texelFetch(frame, b, 0), f.x);
  colour = mix(top, bottom, f.y);
}`;

function webglPainter(canvas) {
  // Not where it would run on the CPU: a 2D canvas is the better way there.
  const gl = canvas.getContext("webgl2", { alpha: false, antialias: false, depth: false,
                                          failIfMajorPerformanceCaveat: true });
  if (!gl) return null;
  const shader = (kind, source) => {
    const made = gl.createShader(kind);
    gl.shaderSource(made, source);
    gl.compileShader(made);
    return made;
  };  // a failure shows in the program's link status
  const program = gl.createProgram();
  gl.attachShader(program, shader(gl.VERTEX_SHADER, `#version 300 es
    void main() { gl_Position = vec4(vec2(gl_VertexID & 1, gl_VertexID >> 1) * 4.0 - 1.0, 0, 1); }`));
  gl.attachShader(program, shader(gl.FRAGMENT_SHADER, sharpShader));
  gl.linkProgram(program);
  if (!gl.getProgramParameter(program, gl.LINK_STATUS)) return null;
  gl.useProgram(program);
  const uniform = (name) => gl.getUniformLocation(program, name);
  gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
  for (const [name, value] of [[gl.TEXTURE_MIN_FILTER, gl.NEAREST], [gl.TEXTURE_MAG_FILTER, gl.NEAREST],
                               [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE], [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE]])
    gl.texParameteri(gl.TEXTURE_2D, name, value);
  let size = [0, 0];
  return {
    upload(pixels, width, height) {
      if (size[0] != width || size[1] != height) {
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
        size = [width, height];
      } else {
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
      }
    },
    draw(p, outW, outH) {
      if (size[0] == 0) return;
      gl.viewport(0, 0, outW, outH);
      gl.clearColor(0, 0, 0, 1);
      gl.clear(gl.COLOR_BUFFER_BIT);
      gl.viewport(p.x, outH - p.y - p.h, p.w, p.h);
      gl.uniform2f(uniform("frameSize"), size[0], size[1]);
      gl.uniform2f(uniform("prescale"), p.prescaleX, p.prescaleY);
      gl.uniform2f(uniform("areaOrigin"), p.x, p.y);
      gl.uniform2f(uniform("areaSize"), p.w, p.h);
      gl.uniform1f(uniform("outputHeight"), outH);
      gl.uniform1i(uniform("filtered"), p.filtered ? 1 : 0);
      gl.drawArrays(gl.TRIANGLES, 0, 3);
    },
  };
}

// The same through a 2D canvas, where there is no WebGL 2: the frame blown
// up nearest neighbour to the whole factors on a canvas of that size over
// the placement, which the browser's compositor filters down to the area
// (off the main thread: drawing that step here took 1.1 ms a frame of the
// program's 2.3 at 1366x768). It lies above the full-window canvas, which
// still takes the pointer.
function canvasPainter(canvas) {
  const frame = document.createElement("canvas");
  const picture = document.createElement("canvas");
  picture.style.cssText = "position: absolute; left: 0; top: 0; transform-origin: 0 0; " +
    "pointer-events: none";
  canvas.after(picture);
  const out = picture.getContext("2d", { alpha: false });
  let placed = null;
  return {
    upload(pixels, width, height) {
      if (frame.width != width || frame.height != height) Object.assign(frame, { width, height });
      const image = new ImageData(new Uint8ClampedArray(pixels.buffer, pixels.byteOffset,
                                                        pixels.length), width, height);
      frame.getContext("2d").putImageData(image, 0, 0);
    },
    draw(p, outW) {
      const [width, height] = [frame.width * p.prescaleX, frame.height * p.prescaleY];
      if (placed != p || picture.width != width || picture.height != height) {
        placed = p;
        Object.assign(picture, { width, height });
        // A transform, which keeps fractions of a CSS pixel that a layout
        // would round (at a ratio of 3).
        const ratio = outW / canvas.clientWidth;
        Object.assign(picture.style, { width: `${width}px`, height: `${height}px`,
          transform: `translate(${p.x / ratio}px, ${p.y / ratio}px) ` +
                     `scale(${p.w / ratio / width}, ${p.h / ratio / height})` });
      }
      out.imageSmoothingEnabled = false;
      out.drawImage(frame, 0, 0, width, height);
    },
  };
}

// The canvas covers the window and is sized in its device pixels, so no
// browser scaling is left and the picture's place is exact: the frame is
// drawn into it at the placement, on black.
const screen = {
  canvas: byId("screen"),
  painter: null,
  frameSize: [0, 0],
  output: null,  // [width, height] in device pixels, as the browser lays it out
  placement: null,

  resize(width, height) {
    this.frameSize = [width, height];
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

  present(pixels, width, height) {
    this.painter.upload(pixels, width, height);
    this.painter.draw(this.placement, this.canvas.width, this.canvas.height);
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
    present(pixels, width, height) {
      screen.present(pixels, width, height);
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
    ended() {
      listening.abort();
      if (instance.audioContext) instance.audioContext.close();
      showPage("ended");
      byId("again").focus();
    },
  };
}

// The compiled program: from the bytes embedded in this file
// (quarnWasmGzip, gzip in base64, decoded by the browser through a data:
// URL) or from quarn.wasm beside it, compiled as it arrives.
async function compiledProgram() {
  if (typeof quarnWasmGzip == "string") {
    if (typeof DecompressionStream != "function")
      throw new Error("this browser is too old to unpack it; a current Firefox, Chrome, " +
                      "Edge or Safari will do");
    const packed = await fetch("data:application/gzip;base64," + quarnWasmGzip);
    const bytes = packed.body.pipeThrough(new DecompressionStream("gzip"));
    return WebAssembly.compile(await new Response(bytes).arrayBuffer());
  }
  const response = await fetch("quarn.wasm");
  if (!response.ok) throw new Error(`quarn.wasm: ${response.status} ${response.statusText}`);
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
  if (!screen.canvas.getContext("2d")) {
    const fresh = screen.canvas.cloneNode();
    screen.canvas.replaceWith(fresh);
    screen.canvas = fresh;
  }
  return canvasPainter(screen.canvas);
}

const program = compiledProgram();
screen.painter = makePainter();
// A data: URL, which a page opened from disk may load as a module (a blob:
// URL of such a page has no origin to load from).
const soundWorkletUrl =
  "data:text/javascript;charset=utf-8," + encodeURIComponent(byId("sound-worklet").textContent);

// A fresh instance of the program, ready to run; `current` (what the test
// hooks read) is the latest one.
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

function run(instance) {
  byId("stage").hidden = false;
  instance.callMain([]);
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
  // Milliseconds the program ran, and of that drew, since it started.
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
