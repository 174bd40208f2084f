// The program's thread: the page starts this script in a worker (after the
// runtime, createQuarn) and posts it the compiled module; one worker runs
// one instance. From the page: {start: {module, record, sound}} makes the
// instance (answered by {ready}), {run} starts it once made, {events} queues input,
// {hold: n} keeps the program waiting once n frames are out (answered by
// {held}), {release} lets it go on, {soundPort, sampleRate} is where its
// sound goes. What it posts back is listed in web_host.js.
"use strict";

let instance = null;
let begin = null;
const made = new Promise((resolve) => (begin = resolve));  // the instance, once made

const handlers = {
  start({ module, record, sound }) {
    const settings = {
      noInitialRun: true,
      events: [],
      soundPossible: sound,
      recordedAudio: record ? true : null,
      post: (message, transfer) => postMessage(message, transfer || []),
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
  events(list) { instance.events.push(...list); },
  hold(frame) { instance.holdAfterFrame = frame; },
  release() { instance.releaseHold?.(); },
  soundPort(port, message) { instance.soundReady?.(port, message.sampleRate); },
};

onmessage = (e) => {
  for (const [name, value] of Object.entries(e.data))
    if (name in handlers) handlers[name](value, e.data);
};
