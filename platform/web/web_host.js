// The page side of the web host (an emscripten JS library): the bridge to
// the page (Module.page: show, hide, cursor, present, ended and the queue
// of input events its listeners fill), the waits that hand control to the
// browser, and Web Audio. The page gives Module.soundWorkletUrl and may
// give Module.recordedAudio; Module.audioContext is the sound's context.
mergeInto(LibraryManager.library, {
  QuarnInstallPage: function (title, width, height) {
    document.title = UTF8ToString(title);
    Module.page.show(width, height);
  },

  QuarnHideCanvas: function () {
    Module.page.hide();
  },

  QuarnSetCursor: function (visible) {
    Module.page.cursor(visible != 0);
  },

  // Fills `fields` (kind and up to three values, as web_host.cpp names
  // them); 0 when the queue is empty.
  QuarnNextEvent: function (fields) {
    const event = Module.page.events.shift();
    if (!event) return 0;
    for (let i = 0; i < 4; ++i) HEAP32[(fields >> 2) + i] = event[i] || 0;
    return event[0];
  },

  // The frame as RGBA and the `count` areas of it that changed since the
  // last (left, top, right and bottom, four 32-bit integers each).
  // Module.drawMs counts the time spent drawing, for the benchmarks.
  QuarnDrawFrame: function (rgba, width, height, areas, count) {
    const start = performance.now();
    const changed = [];
    for (let i = 0, at = areas >> 2; i < count; ++i, at += 4)
      changed.push({ x: HEAP32[at], y: HEAP32[at + 1], w: HEAP32[at + 2] - HEAP32[at],
                     h: HEAP32[at + 3] - HEAP32[at + 1] });
    Module.page.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, changed);
    Module.framesPresented = (Module.framesPresented || 0) + 1;
    if (Module.afterFirstFrame) setTimeout(Module.afterFirstFrame, 0);
    Module.afterFirstFrame = null;
    Module.drawMs = (Module.drawMs || 0) + performance.now() - start;
  },

  // Asynchronous (listed in ASYNCIFY_IMPORTS): resumes the program at the
  // next paint, or after `limitMs`, whichever comes first, or early when
  // the sound asks for more (Module.wakeProgram). For tests, once
  // Module.holdAfterFrame frames are presented the program stays here
  // until Module.releaseHold() is called.
  // Module.busyMs counts the time the program ran between its waits, for
  // the benchmarks.
  QuarnWaitInBrowser: function (limitMs, untilPaint) {
    const now = performance.now();
    if (Module.runningSince) Module.busyMs = (Module.busyMs || 0) + now - Module.runningSince;
    Asyncify.handleSleep((wakeUp) => {
      let done = false;
      const resume = () => {
        if (done) return;
        done = true;
        Module.wakeProgram = null;
        Module.runningSince = performance.now();
        wakeUp();
      };
      if (Module.holdAfterFrame && Module.framesPresented >= Module.holdAfterFrame) {
        Module.releaseHold = () => {
          Module.holdAfterFrame = 0;
          resume();
        };
        return;
      }
      Module.wakeProgram = resume;
      setTimeout(resume, limitMs);
      if (untilPaint) requestAnimationFrame(resume);
    });
  },

  // Wave-out's device side. An AudioWorklet plays what the main thread
  // hands it through its port: each report of what it has played tops it
  // up to `aheadSeconds` from the wave-out queue (a stalled main thread
  // only empties that reserve), and wakes the program when it runs low, so
  // the feeder refills the queue even where timers are slowed (a hidden
  // tab). Where there is no AudioWorklet, a script processor takes blocks
  // straight from the queue (silence where it runs dry). With
  // Module.recordedAudio set, every block handed over is kept.
  $QuarnSound: {
    aheadSeconds: 0.5,
    node: null,

    // Up to `count` samples from the wave-out queue, as a copy; with
    // `pad`, silence makes up the rest.
    take: function (count, pad) {
      const start = performance.now();
      const taken = Module["_QuarnWebTakeAudio"](count);
      const at = Module["_QuarnWebAudioSamples"]() >> 1;
      const samples = new Int16Array(pad ? count : taken);
      samples.set(HEAP16.subarray(at, at + taken));
      if (Module.recordedAudio && samples.length > 0) Module.recordedAudio.push(samples);
      Module.busyMs = (Module.busyMs || 0) + performance.now() - start;
      return samples;
    },

    worklet: function (context) {
      const sound = { sent: 0, played: 0, closed: false };
      const ahead = Math.round(QuarnSound.aheadSeconds * context.sampleRate);
      let port = null;
      const pending = [];
      const topUp = () => {
        const want = sound.played + ahead - sound.sent;
        if (want <= 0) return;
        const samples = QuarnSound.take(want, false);
        sound.sent += samples.length;
        if (samples.length == 0) return;
        if (port) port.postMessage(samples);
        else pending.push(samples);
        if (samples.length < want && Module.wakeProgram) Module.wakeProgram();
      };
      context.audioWorklet.addModule(Module.soundWorkletUrl).then(() => {
        if (sound.closed) return;
        const node = new AudioWorkletNode(context, "quarn-sound",
          { numberOfInputs: 0, outputChannelCount: [1] });
        port = node.port;
        port.onmessage = (e) => {
          sound.played = e.data.played;
          Module.audioUnderruns = e.data.underruns;
          topUp();
        };
        for (const samples of pending.splice(0)) port.postMessage(samples);
        node.connect(context.destination);
        sound.node = node;
      }, (e) => Module.page.soundFailed(e));
      topUp();
      sound.close = () => {
        sound.closed = true;
        if (sound.node) sound.node.disconnect();
      };
      return sound;
    },

    scriptProcessor: function (context) {
      const node = context.createScriptProcessor(2048, 0, 1);
      node.onaudioprocess = (e) => {
        const out = e.outputBuffer.getChannelData(0);
        const samples = QuarnSound.take(out.length, true);
        for (let i = 0; i < out.length; ++i) out[i] = samples[i] / 32768;
      };
      node.connect(context.destination);
      return {
        close: () => {
          node.onaudioprocess = null;
          node.disconnect();
        },
      };
    },
  },

  // The context is made once the first frame is on the screen, not before:
  // making one opens the sound device, which can take the main thread for
  // tens of milliseconds. The gesture that started the intro still counts
  // then, so the browser lets it play.
  QuarnOpenAudio__deps: ["$QuarnSound"],
  QuarnOpenAudio: function (sampleRate) {
    if (typeof AudioContext != "function") return 0;
    const sound = (QuarnSound.node = {
      inner: null,
      closed: false,
      close() {
        this.closed = true;
        if (this.inner) this.inner.close();
      },
    });
    const open = () => {
      if (sound.closed) return;
      let context;
      try {
        context = Module.audioContext = new AudioContext({ sampleRate: sampleRate });
      } catch (e) {
        Module.page.soundFailed(e);
        return;
      }
      const worklet = context.audioWorklet && typeof AudioWorkletNode == "function";
      sound.inner = worklet ? QuarnSound.worklet(context) : QuarnSound.scriptProcessor(context);
      context.resume().catch(() => {});
      Module.page.soundOpened(context);
    };
    if (Module.framesPresented) setTimeout(open, 0);
    else Module.afterFirstFrame = open;
    return 1;
  },

  QuarnCloseAudio__deps: ["$QuarnSound"],
  QuarnCloseAudio: function () {
    if (!QuarnSound.node) return;
    QuarnSound.node.close();
    QuarnSound.node = null;
  },

  QuarnShowEnded: function () {
    Module.page.ended();
  },
});
