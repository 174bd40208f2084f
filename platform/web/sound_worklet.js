// The audio thread's side of wave-out: plays the blocks of 16-bit samples
// posted to its port, in order, and reports every 1024 frames how many it
// has played and how many render quanta came up short (underruns) since
// the first block arrived. The page's script processor, where there is no
// AudioWorklet, plays through the same SoundBlocks.
class SoundBlocks {
    constructor(port) {
        this.blocks = [];
        this.at = 0;  // samples of blocks[0] already played
        this.played = 0;
        this.underruns = 0;
        this.started = false;
        this.port = port;
        port.onmessage = (e) => {
            this.blocks.push(e.data);
            this.started = true;
        };
    }

    fill(out) {
        let filled = 0;
        while (filled < out.length && this.blocks.length > 0) {
            const block = this.blocks[0];
            const step = Math.min(block.length - this.at, out.length - filled);
            for (let i = 0; i < step; ++i) out[filled + i] = block[this.at + i] / 32768;
            filled += step;
            this.at += step;
            if (this.at == block.length) {
                this.blocks.shift();
                this.at = 0;
            }
        }
        out.fill(0, filled);
        this.played += filled;
        if (filled < out.length && this.started) ++this.underruns;
    }

    report() {
        this.port.postMessage({ played: this.played, underruns: this.underruns });
    }
}

if (typeof registerProcessor == "function") {
    class QuarnSound extends AudioWorkletProcessor {
        constructor() {
            super();
            this.sound = new SoundBlocks(this.port);
            this.quanta = 0;
        }

        process(inputs, outputs) {
            this.sound.fill(outputs[0][0]);
            if (++this.quanta % 8 == 0) this.sound.report();
            return true;
        }
    }

    registerProcessor("quarn-sound", QuarnSound);
}
