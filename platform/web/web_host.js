// The page side of the web host (an emscripten JS library): the canvas, the
// listeners that queue input for the host, the waits that hand control to
// the browser, and Web Audio. The page gives Module.canvas and may give
// Module.audioContext, Module.recordedAudio and Module.onEnded.
mergeInto(LibraryManager.library, {
  // The listeners translate keys to virtual keys (Escape, Return, space,
  // Backspace, Tab, letters, digits) and positions to frame pixels. Event
  // kinds as in web_host.cpp.
  QuarnInstallPage: function (title, width, height) {
    document.title = UTF8ToString(title);
    const canvas = Module.canvas;
    canvas.width = width;
    canvas.height = height;
    canvas.hidden = false;
    const events = (Module.hostEvents = []);
    // The largest whole factor that fits, in device pixels; a fraction only
    // when the window is smaller than the frame.
    const fit = () => {
      const ratio = window.devicePixelRatio || 1;
      let scale = Math.min((innerWidth * ratio) / width, (innerHeight * ratio) / height);
      if (scale >= 1) scale = Math.floor(scale);
      canvas.style.width = (width * scale) / ratio + "px";
      canvas.style.height = (height * scale) / ratio + "px";
    };
    fit();
    addEventListener("resize", fit);
    const named = { Escape: 27, Enter: 13, " ": 32, Backspace: 8, Tab: 9 };
    const virtualKey = (e) => {
      if (e.key in named) return named[e.key];
      if (/^[a-zA-Z0-9]$/.test(e.key)) return e.key.toUpperCase().charCodeAt(0);
      return 0;
    };
    const key = (kind) => (e) => {
      const code = virtualKey(e);
      if (code == 0) return;
      e.preventDefault();
      events.push([kind, code, e.repeat ? 1 : 0]);
    };
    addEventListener("keydown", key(1));
    addEventListener("keyup", key(2));
    const button = (kind) => (e) => {
      if (e.button != 0 && e.button != 2) return;
      const x = Math.floor((e.offsetX * width) / canvas.clientWidth);
      const y = Math.floor((e.offsetY * height) / canvas.clientHeight);
      events.push([kind, e.button == 0 ? 0 : 1, x, y]);
    };
    canvas.addEventListener("mousedown", button(3));
    canvas.addEventListener("mouseup", button(4));
    canvas.addEventListener("mousemove", () => events.push([5]));
    canvas.addEventListener("contextmenu", (e) => e.preventDefault());
    document.addEventListener("visibilitychange", () => events.push([document.hidden ? 7 : 6]));
    addEventListener("focus", () => events.push([6]));
    addEventListener("blur", () => events.push([7]));
  },

  QuarnHideCanvas: function () {
    Module.canvas.hidden = true;
  },

  QuarnSetCursor: function (visible) {
    Module.canvas.style.cursor = visible ? "default" : "none";
  },

  // Fills `fields` (kind and up to three values); 0 when the queue is empty.
  QuarnNextEvent: function (fields) {
    const event = Module.hostEvents && Module.hostEvents.shift();
    if (!event) return 0;
    for (let i = 0; i < 4; ++i) HEAP32[(fields >> 2) + i] = event[i] || 0;
    return event[0];
  },

  QuarnDrawFrame: function (rgba, width, height) {
    const pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
    Module.canvas.getContext("2d").putImageData(new ImageData(pixels, width, height), 0, 0);
    Module.framesPresented = (Module.framesPresented || 0) + 1;
  },

  // Asynchronous (listed in ASYNCIFY_IMPORTS): resumes the program at the
  // next paint, or after `limitMs`, whichever comes first.
  QuarnWaitInBrowser: function (limitMs, untilPaint) {
    Asyncify.handleSleep((wakeUp) => {
      let done = false;
      const resume = () => {
        if (done) return;
        done = true;
        wakeUp();
      };
      setTimeout(resume, limitMs);
      if (untilPaint) requestAnimationFrame(resume);
    });
  },

  // The page may have made the context in the click that started the
  // program (browsers start sound only after a gesture); else it is made
  // here. With Module.recordedAudio set, every block handed over is kept.
  QuarnOpenAudio: function (sampleRate) {
    let context = Module.audioContext;
    if (!context || context.sampleRate != sampleRate) {
      try {
        context = Module.audioContext = new AudioContext({ sampleRate: sampleRate });
      } catch (e) {
        return 0;
      }
    }
    const node = (Module.audioNode = context.createScriptProcessor(2048, 0, 1));
    node.onaudioprocess = (e) => {
      const out = e.outputBuffer.getChannelData(0);
      const at = Module["_QuarnWebTakeAudio"](out.length) >> 1;
      const samples = HEAP16.subarray(at, at + out.length);
      for (let i = 0; i < out.length; ++i) out[i] = samples[i] / 32768;
      if (Module.recordedAudio) Module.recordedAudio.push(samples.slice());
    };
    node.connect(context.destination);
    context.resume();
    return 1;
  },

  QuarnCloseAudio: function () {
    if (!Module.audioNode) return;
    Module.audioNode.onaudioprocess = null;
    Module.audioNode.disconnect();
    Module.audioNode = null;
  },

  QuarnShowEnded: function () {
    if (Module.onEnded) Module.onEnded();
  },
});
