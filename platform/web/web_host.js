// The program's side of the web host (an emscripten JS library), run in
// the page's worker (program_worker.js): what the page shows (Module.post
// sends it show, hide, cursor, openAudio, closeAudio and ended
// messages), the queue of input events the page posts (Module.events), the
// waits that hand control to the browser, and the sound's feeding.
mergeInto(LibraryManager.library, {
  QuarnInstallPage: function (title, width, height) {
    Module.post({ show: [UTF8ToString(title), width, height] });
  },

  QuarnHideCanvas: function () {
    Module.post({ hide: true });
  },

  QuarnSetCursor: function (visible) {
    Module.post({ cursor: visible != 0 });
  },

  // Fills `fields` (kind and up to three values, as web_host.cpp names
  // them); 0 when the queue is empty.
  QuarnNextEvent: function (fields) {
    const event = Module.events.shift();
    if (!event) return 0;
    for (let i = 0; i < 4; ++i) HEAP32[(fields >> 2) + i] = event[i] || 0;
    return event[0];
  },

  // The `count` areas of the RGBA frame that changed since the last (left,
  // top, right and bottom, four 32-bit integers each), which the worker's
  // painter (Module.present) draws from this memory: it gets a function
  // that makes a view of the frame, good as long as the frame is there.
  QuarnDrawFrame: function (rgba, width, height, areas, count) {
    const changed = [];
    for (let i = 0, at = areas >> 2; i < count; ++i, at += 4) {
      changed.push({ x: HEAP32[at], y: HEAP32[at + 1], w: HEAP32[at + 2] - HEAP32[at],
                     h: HEAP32[at + 3] - HEAP32[at + 1] });
    }
    Module.framesPresented = (Module.framesPresented || 0) + 1;
    Module.present(() => HEAPU8.subarray(rgba, rgba + width * height * 4), width, height,
                   changed);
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
          Module.releaseHold = null;
          resume();
        };
        Module.post({ held: true });
        return;
      }
      Module.wakeProgram = resume;
      setTimeout(resume, limitMs);
      if (untilPaint) requestAnimationFrame(resume);
    });
  },

  // Wave-out's device side. The page opens the sound and hands over a
  // port (Module.soundPort) to what plays it: the audio thread's worklet,
  // or the page's own script processor where there is none. Each report
  // of what it has played tops it up to `aheadSeconds` from the wave-out
  // queue (a stalled program only empties that reserve), and wakes the
  // program when it runs low, so the feeder refills the queue even where
  // timers are slowed (a hidden tab). With Module.recordedAudio set,
  // every block handed over is also posted to the page.
  $QuarnSound: {
    aheadSeconds: 0.5,

    // Up to `count` samples from the wave-out queue, as a copy.
    take: function (count) {
      const start = performance.now();
      const taken = Module["_QuarnWebTakeAudio"](count);
      const at = Module["_QuarnWebAudioSamples"]() >> 1;
      const samples = HEAP16.slice(at, at + taken);
      if (Module.recordedAudio && samples.length > 0) Module.post({ recorded: samples });
      Module.busyMs = (Module.busyMs || 0) + performance.now() - start;
      return samples;
    },

    feed: function (port, sampleRate) {
      const sound = { sent: 0, played: 0 };
      const ahead = Math.round(QuarnSound.aheadSeconds * sampleRate);
      const topUp = () => {
        const want = sound.played + ahead - sound.sent;
        if (want <= 0) return;
        const samples = QuarnSound.take(want);
        sound.sent += samples.length;
        if (samples.length == 0) return;
        port.postMessage(samples, [samples.buffer]);
        if (samples.length < want && Module.wakeProgram) Module.wakeProgram();
      };
      port.onmessage = (e) => {
        sound.played = e.data.played;
        Module.audioUnderruns = e.data.underruns;
        topUp();
      };
      topUp();
      return { close: () => (port.onmessage = null) };
    },
  },

  // The page makes the context once the first frame is on the screen
  // (making one opens the sound device, which can take its thread for tens
  // of milliseconds), and posts the port to feed (Module.soundReady).
  QuarnOpenAudio__deps: ["$QuarnSound"],
  QuarnOpenAudio: function (sampleRate) {
    if (!Module.soundPossible) return 0;
    const sound = (QuarnSound.node = { inner: null, closed: false });
    Module.soundReady = (port, rate) => {
      if (!sound.closed) sound.inner = QuarnSound.feed(port, rate);
    };
    sound.close = () => {
      sound.closed = true;
      if (sound.inner) sound.inner.close();
      Module.post({ closeAudio: true });
    };
    Module.post({ openAudio: sampleRate });
    return 1;
  },

  QuarnCloseAudio__deps: ["$QuarnSound"],
  QuarnCloseAudio: function () {
    if (!QuarnSound.node) return;
    QuarnSound.node.close();
    QuarnSound.node = null;
  },

  QuarnShowEnded: function () {
    Module.post({ ended: true });
  },
});
