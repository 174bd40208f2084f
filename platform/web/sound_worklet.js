// The audio thread's side of wave-out: plays the blocks of 16-bit samples
// the page posts, in order, and reports every 1024 frames how many it has
// played and how many render quanta came up short (underruns) since the
// first block arrived.
class QuarnSound extends AudioWorkletProcessor {
    constructor() {
        super();
        this.blocks = [];
        this.at = 0;  // samples of blocks[0] already played
        this.played = 0;
        this.underruns = 0;
        this.started = false;
        this.quanta = 0;
        this.port.onmessage = (e) => {
            this.blocks.push(e.data);
            this.started = true;
        };
    }

    process(inputs, outputs) {
        const out = outputs[0][0];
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
        if (++this.quanta % 8 == 0)
            this.port.postMessage({ played: this.played, underruns: this.underruns });
        return true;
    }
}

registerProcessor("quarn-sound", QuarnSound);
