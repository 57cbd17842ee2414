// The audio floor: the plain floor page (idle_cpu.mjs draws it once) with a looping track
// played the cheapest way a page can: one AudioBuffer (mono, at the game's synthesis rate, as
// long as its first music track) looped by one AudioBufferSourceNode through one GainNode to
// the destination, and nothing else: no timer, no animation frame. idle_cpu.mjs serves it as
// audio.html, this script after the floor page's own.
//   ?latency=playback|balanced|interactive: that latencyHint for the AudioContext (none: the
//     browser's default)
//   ?rate=N: the context runs at N Hz; ?bufferRate=N: the track's buffer holds N samples a
//     second (either one resampled by the browser)
//   ?idleGains=N: N gain nodes with nothing playing into them beside the track (the way
//     OpenAL's unused sources stay connected)
const query = new URLSearchParams(location.search);
const RATE = Number(query.get('bufferRate') ?? 44100), SECONDS = 48;
const options = {};
if (query.get('latency')) options.latencyHint = query.get('latency');
if (query.get('rate')) options.sampleRate = Number(query.get('rate'));
const ac = new AudioContext(options);
const buffer = ac.createBuffer(1, RATE * SECONDS, RATE);
// A soft chord, so the page is not mixing silence (and nothing can skip it as such).
const data = buffer.getChannelData(0);
for (let i = 0; i < data.length; ++i) {
  const t = i / RATE;
  data[i] = 0.1 * (Math.sin(2 * Math.PI * 220 * t) + Math.sin(2 * Math.PI * 277.18 * t) + Math.sin(2 * Math.PI * 329.63 * t));
}
const source = ac.createBufferSource();
source.buffer = buffer;
source.loop = true;
const gain = ac.createGain();
gain.gain.value = 0.5;
source.connect(gain).connect(ac.destination);
source.start();
for (let n = Number(query.get('idleGains') ?? 0); n > 0; --n) ac.createGain().connect(gain);
window.audioFloor = ac;
