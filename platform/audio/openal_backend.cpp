#include "platform/audio/openal_backend.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <unistd.h>

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/object.h"
#include "platform/audio/synth.h"

namespace platform::audio {
namespace {

// Past this many seconds apart, the OpenAL source is moved to the engine's play position (a
// long frame, or a source whose music buffer arrived late); smaller drift is left alone,
// since seeking a playing source is audible.
constexpr float kMaxDriftSeconds = 0.25f;
// Clips longer than this render in the background instead of stalling the frame.
constexpr float kRenderInlineSeconds = 3.f;
// More sounds than this at once are not heard; OpenAL Soft allows 256 by default.
constexpr std::size_t kMaxVoices = 128;
constexpr int kLoopbackRate = 44100;

ALCdevice* Device(void* d) { return static_cast<ALCdevice*>(d); }
ALCcontext* Context(void* c) { return static_cast<ALCcontext*>(c); }

// HEPTAD_AUDIO: off, 0, none or false switch the output off; on, 1, true, auto or nothing
// leave it on. Any other value is reported and leaves it on.
bool OutputSwitchedOff() {
    const char* value = std::getenv("HEPTAD_AUDIO");
    if (!value) return false;
    const std::string_view v(value);
    if (v == "off" || v == "0" || v == "none" || v == "false") return true;
    if (!(v.empty() || v == "on" || v == "1" || v == "true" || v == "auto"))
        engine::LogWarning(
            std::string("Audio: HEPTAD_AUDIO=\"") + value +
            "\" is not a known value (off, 0, none, false to play silent; on, 1, true, auto); sound stays on");
    return false;
}

// OpenAL Soft, and the sound system under it (ALSA), print lines of their own on stderr while
// they look for a device. Those go to the log instead; the game says in one line what came of
// it. Only around the opening: nothing else of ours writes to stderr at that moment.
class LibraryLinesToLog {
public:
    LibraryLinesToLog() {
#if !defined(__EMSCRIPTEN__)
        std::fflush(stderr);
        capture_ = std::tmpfile();
        if (!capture_) return;
        saved_ = ::dup(STDERR_FILENO);
        if (saved_ < 0 || ::dup2(::fileno(capture_), STDERR_FILENO) < 0) {
            if (saved_ >= 0) ::close(saved_);
            saved_ = -1;
            std::fclose(capture_);
            capture_ = nullptr;
        }
#endif
    }
    ~LibraryLinesToLog() { Finish(); }
    LibraryLinesToLog(const LibraryLinesToLog&) = delete;
    LibraryLinesToLog& operator=(const LibraryLinesToLog&) = delete;

    // Gives stderr back and logs what the library wrote meanwhile, a line at a time.
    void Finish() {
#if !defined(__EMSCRIPTEN__)
        if (!capture_) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        std::rewind(capture_);
        std::string line;
        for (int c = std::fgetc(capture_);; c = std::fgetc(capture_)) {
            if (c == EOF || c == '\n') {
                if (!line.empty()) engine::LogLine("Audio: the sound library says: " + line);
                line.clear();
                if (c == EOF) break;
            } else if (line.size() < 1000) {
                line.push_back(static_cast<char>(c));
            }
        }
        std::fclose(capture_);
        capture_ = nullptr;
#endif
    }

private:
#if !defined(__EMSCRIPTEN__)
    // The browser's sound prints nothing of its own: there it captures nothing.
    std::FILE* capture_ = nullptr;
    int saved_ = -1;
#endif
};

bool ShouldSound(const engine::AudioSource& s) {
    return s.clip != nullptr && s.IsPlaying() && !s.InDelay() && s.Enabled() && s.GetObject().ActiveInHierarchy();
}

float GainOf(const engine::AudioSource& s) { return s.mute ? 0.f : std::clamp(s.volume, 0.f, 1.f); }
// OpenAL wants a positive pitch; the engine's own clock uses the value as given.
float PitchOf(const engine::AudioSource& s) { return std::isfinite(s.pitch) ? std::clamp(s.pitch, 0.01f, 8.f) : 1.f; }

#if defined(__EMSCRIPTEN__)
// Emscripten's OpenAL sits on one Web Audio context per OpenAL context (AL.contexts[id]) and
// feeds it from a 40 Hz timer for as long as the context lives. Our clips are single static
// buffers, which Web Audio plays (and loops) on its own once started, so that timer only costs
// the page wake-ups: it is stopped, and the bookkeeping it did runs from the frames instead.
// clang-format off
EM_JS(void, heptad_al_stop_timer, (int id), {
    var c = typeof AL !== 'undefined' && AL.contexts ? AL.contexts[id] : null;
    if (c && c.interval) {
        clearInterval(c.interval);
        c.interval = null;
    }
});
EM_JS(void, heptad_al_schedule, (int id), {
    var c = typeof AL !== 'undefined' && AL.contexts ? AL.contexts[id] : null;
    if (c) AL.scheduleContextAudio(c);
});
// A context's suspend and resume settle later (the state reads as before until they do): a sound
// that starts while a suspend is still settling must not read 'running', skip its resume and
// then go unheard under a context that suspends a moment later. So the page keeps what the game
// last asked for on the context (heptadWanted) and the suspend in flight (heptadSuspending);
// once that settles, a context wanted running is resumed.
// 1 while the context's Web Audio context runs and is not being suspended.
EM_JS(int, heptad_al_running, (int id), {
    var c = typeof AL !== 'undefined' && AL.contexts ? AL.contexts[id] : null;
    return c && c.audioCtx && c.audioCtx.state === 'running' && !c.heptadSuspending ? 1 : 0;
});
// A running Web Audio context keeps the browser's audio process mixing silence; a suspended one
// costs nothing. A page that has had its first gesture may resume it again at any time.
EM_JS(void, heptad_al_suspend, (int id), {
    var c = typeof AL !== 'undefined' && AL.contexts ? AL.contexts[id] : null;
    if (!c || !c.audioCtx || c.audioCtx.state !== 'running' || c.heptadSuspending) return;
    var ctx = c.audioCtx;
    c.heptadWanted = 'suspended';
    c.heptadSuspending = ctx.suspend().catch(function () {}).then(function () {
        c.heptadSuspending = null;
        if (c.heptadWanted === 'running' && ctx.state === 'suspended') ctx.resume().catch(function () {});
    });
});
EM_JS(void, heptad_al_resume, (int id), {
    var c = typeof AL !== 'undefined' && AL.contexts ? AL.contexts[id] : null;
    if (!c || !c.audioCtx) return;
    c.heptadWanted = 'running';
    if (!c.heptadSuspending && c.audioCtx.state === 'suspended') c.audioCtx.resume().catch(function () {});
});

// The Web Audio context Emscripten's OpenAL makes (alcCreateContext: `new AudioContext()`) asks
// for the browser's shortest output buffer, about 10 ms, which wakes the page's audio thread and
// the browser's audio process a hundred times a second for as long as music plays. The game
// wants the 'playback' latency instead: buffers of about 20 ms (23 ms at 44.1 kHz in Chromium),
// fewer than half the wake-ups, and an effect that starts on a press is still heard within a
// frame or two.
// For the one call, the constructor is wrapped so that it asks for that; a browser that refuses
// the hint gets the context Emscripten would have made.
EM_JS(void, heptad_al_prefer_playback_latency, (int on), {
    var name = window.AudioContext ? 'AudioContext' : (window.webkitAudioContext ? 'webkitAudioContext' : null);
    if (!name) return;
    var current = window[name];
    if (!on) {
        if (current.heptadOriginal) window[name] = current.heptadOriginal;
        return;
    }
    if (current.heptadOriginal) return;
    var Original = current;
    var Hinted = function (options) {
        try {
            return new Original(Object.assign({}, options || {}, { latencyHint: 'playback' }));
        } catch (e) {
            return options ? new Original(options) : new Original();
        }
    };
    Hinted.prototype = Original.prototype;
    Hinted.heptadOriginal = Original;
    window[name] = Hinted;
});
// clang-format on

// Sets a gain now and, for a fade, a straight line from it to `to` over `seconds`, played by the
// audio thread (a fade so needs no frame to step it). Frames that run meanwhile set it again from
// the engine's level, which stands on the same line.
// clang-format off
EM_JS(void, heptad_ramp_prepare, (), {
    if (typeof globalThis.heptadRampGain === 'function') return;
    globalThis.heptadRampGain = function (param, now, level, to, seconds) {
        param.cancelScheduledValues(now);
        param.setValueAtTime(level, now);
        if (seconds > 0) param.linearRampToValueAtTime(to, now + seconds);
    };
});
EM_JS(void, heptad_al_ramp, (int id, int source, float level, float to, float seconds), {
    var c = typeof AL !== 'undefined' && AL.contexts ? AL.contexts[id] : null;
    var s = c && c.sources ? c.sources[source] : null;
    if (!s || !s.gain) return;
    heptadRampGain(s.gain.gain, c.audioCtx.currentTime, level, to, seconds);
});
// clang-format on
// A music track is tens of seconds of samples. Held in a Web Audio buffer it would be float
// samples (4 bytes each); the page holds it as the 16-bit samples it was made as instead, in an
// audio worklet that plays it on the audio thread: a track's whole sound as 2 bytes a sample,
// no timers and no buffers queued while it plays. The worklet turns each sample into the float
// the buffer would have held (s / 32768) and steps through the track at the track's rate over
// the context's, interpolating linearly between samples when those differ, as a buffer source
// does. Where there is no audio worklet (a page that is not a secure context, an old browser)
// the track goes into a Web Audio buffer as before.
// The worklet's code, loaded once per context as a module of its own.
// clang-format off
EM_JS(void, heptad_music_prepare, (int id), {
    var c = typeof AL !== 'undefined' && AL.contexts ? AL.contexts[id] : null;
    if (!c || !c.audioCtx || c.heptadMusic) return;
    var music = { state: 'none', tracks: {}, next: 1, bytes: 0, url: null };
    c.heptadMusic = music;
    if (typeof AudioWorkletNode === 'undefined' || !c.audioCtx.audioWorklet || typeof Blob === 'undefined') return;
    var code = [
        'class HeptadMusic extends AudioWorkletProcessor {',
        '  constructor(o) {',
        '    super();',
        '    this.pcm = o.processorOptions.pcm || new Int16Array(0);',
        '    this.step = o.processorOptions.rate / sampleRate;',
        '    this.at = 0; this.playing = false; this.loop = false; this.done = false;',
        '    const first = o.processorOptions.play;',
        '    if (first !== undefined) { this.at = first; this.loop = !!o.processorOptions.loop; this.playing = true; }',
        '    this.port.onmessage = (e) => {',
        '      const m = e.data;',
        '      if (m.pcm) this.pcm = m.pcm;',
        '      if (m.play !== undefined) { this.at = m.play; this.loop = !!m.loop; this.playing = true; }',
        '      if (m.seek !== undefined) this.at = m.seek;',
        '      if (m.loop !== undefined && m.play === undefined) this.loop = !!m.loop;',
        '      if (m.stop) this.playing = false;',
        '      if (m.drop) { this.pcm = null; this.playing = false; this.done = true; }',
        '    };',
        '  }',
        '  process(inputs, outputs) {',
        '    if (this.done) return false;',
        '    const out = outputs[0] && outputs[0][0];',
        '    if (!this.playing || !out) return true;',
        '    const pcm = this.pcm, n = pcm.length, step = this.step;',
        '    let at = this.at;',
        '    for (let i = 0; i < out.length; ++i) {',
        '      if (at >= n) {',
        '        if (!this.loop) { this.playing = false; break; }',
        '        at -= n;',
        '      }',
        '      const k = Math.floor(at), f = at - k, a = pcm[k];',
        '      if (f === 0) { out[i] = a / 32768; } else {',
        '        const b = k + 1 < n ? pcm[k + 1] : (this.loop ? pcm[0] : 0);',
        '        out[i] = (a + (b - a) * f) / 32768;',
        '      }',
        '      at += step;',
        '    }',
        '    this.at = at;',
        '    return true;',
        '  }',
        '}',
        'registerProcessor("heptad-music", HeptadMusic);'
    ].join('\n');
    try {
        music.url = URL.createObjectURL(new Blob([code], { type: 'application/javascript' }));
        music.state = 'loading';
        c.audioCtx.audioWorklet.addModule(music.url).then(function () { music.state = 'ready'; },
                                                          function () { music.state = 'none'; });
    } catch (e) {
        music.state = 'none';
    }
});
// Hands a track's samples to a worklet of its own: its id (> 0), 0 while the worklet's code is
// still loading (ask again), -1 where tracks go into Web Audio buffers instead.
EM_JS(int, heptad_music_hold, (int id, const std::int16_t* pcm, int count, int rate), {
    var c = typeof AL !== 'undefined' && AL.contexts ? AL.contexts[id] : null;
    var music = c ? c.heptadMusic : null;
    if (!music || music.state === 'none') return -1;
    if (music.state !== 'ready') return 0;
    try {
        var node = new AudioWorkletNode(c.audioCtx, 'heptad-music', {
            numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1], processorOptions: { rate: rate } });
        // moved, not copied, to the audio thread: the page keeps no copy of its own
        var samples = HEAP16.slice(pcm >> 1, (pcm >> 1) + count);
        node.port.postMessage({ pcm: samples }, [samples.buffer]);
        var gain = c.audioCtx.createGain();
        node.connect(gain);
        var key = music.next++;
        music.tracks[key] = { node: node, gain: gain, rate: rate, seconds: count / rate, bytes: count * 2,
                              playing: false, loop: false, offset: 0, startedAt: 0, level: -1 };
        music.bytes += count * 2;
        return key;
    } catch (e) {
        music.state = 'none';
        return -1;
    }
});
// Follows the engine's source: its level, loop and play position (moved there when it starts
// and when it has drifted further than the output lets any source drift).
// A fade (rampSeconds > 0) is a line from `level` now to `rampTo`, which the gain follows on the
// audio thread whether frames run or not.
EM_JS(void, heptad_music_follow, (int id, int key, float level, int loop, float target, int restart, float maxDrift,
                                  float rampTo, float rampSeconds), {
    var c = typeof AL !== 'undefined' && AL.contexts ? AL.contexts[id] : null;
    var t = c && c.heptadMusic ? c.heptadMusic.tracks[key] : null;
    if (!t) return;
    var ctx = c.audioCtx;
    if (t.level !== level || t.rampTo !== rampTo || t.rampSeconds !== rampSeconds) {
        heptadRampGain(t.gain.gain, ctx.currentTime, level, rampTo, rampSeconds);
        t.level = level;
        t.rampTo = rampTo;
        t.rampSeconds = rampSeconds;
    }
    var looped = !!loop;
    if (restart || !t.playing) {
        t.offset = target;
        t.startedAt = ctx.currentTime;
        t.loop = looped;
        if (!t.playing) t.gain.connect(c.gain);
        t.playing = true;
        t.node.port.postMessage({ play: target * t.rate, loop: looped });
        return;
    }
    if (t.loop !== looped) {
        t.loop = looped;
        t.node.port.postMessage({ loop: looped });
    }
    var at = t.offset + (ctx.currentTime - t.startedAt);
    var drift = Math.abs(at - target);
    if (looped && t.seconds > 0) drift = Math.min(drift % t.seconds, t.seconds - (drift % t.seconds));
    if (drift > maxDrift) {
        t.offset = target;
        t.startedAt = ctx.currentTime;
        t.node.port.postMessage({ seek: target * t.rate });
    }
});
EM_JS(void, heptad_music_stop, (int id, int key), {
    var c = typeof AL !== 'undefined' && AL.contexts ? AL.contexts[id] : null;
    var t = c && c.heptadMusic ? c.heptadMusic.tracks[key] : null;
    if (!t || !t.playing) return;
    t.playing = false;
    t.node.port.postMessage({ stop: 1 });
    t.gain.disconnect();
});
EM_JS(void, heptad_music_drop, (int id, int key), {
    var c = typeof AL !== 'undefined' && AL.contexts ? AL.contexts[id] : null;
    var t = c && c.heptadMusic ? c.heptadMusic.tracks[key] : null;
    if (!t) return;
    t.node.port.postMessage({ drop: 1 });
    t.node.disconnect();
    t.gain.disconnect();
    c.heptadMusic.bytes -= t.bytes;
    delete c.heptadMusic.tracks[key];
});
// clang-format on

// Emscripten's ALCcontext pointers are the ids of AL.contexts.
int WebContextId(void* context) { return static_cast<int>(reinterpret_cast<std::intptr_t>(context)); }

// How long the context keeps running after the last sound ends.
constexpr double kSilentSecondsBeforeSuspend = 2.0;

// The game's sounds are not placed in space: every source sits on the listener. Emscripten's
// OpenAL still gives each mono source a Web Audio PannerNode (AL_AUTO_SOFT), which the browser
// then runs on every audio block for as long as the source is connected, music included. The
// sources are made plain instead (AL_SOURCE_SPATIALIZE_SOFT off: buffer, gain, output).
#ifndef AL_SOURCE_SPATIALIZE_SOFT
#define AL_SOURCE_SPATIALIZE_SOFT 0x1214
#endif
// A panner centres a mono source at equal power, each side at cos(pi/4) of it, while a plain
// mono source reaches both sides whole: the gain makes up the difference, so nothing sounds
// louder than it did through the panner (every buffer here is mono, see ReadyBuffer).
constexpr float kCentredMonoGain = 0.70710678f;
#else
constexpr float kCentredMonoGain = 1.f;
#endif

}  // namespace

AudioOutput::AudioOutput(AudioOutputOptions options)
    : prerender_(options.prerenderAssetClips),
      renderThread_(options.renderThread),
      sliceBudgetMs_(options.sliceBudgetMs) {
    if (options.honourEnvironment && OutputSwitchedOff()) {
        engine::LogWarning("Audio: output switched off (HEPTAD_AUDIO); the game runs silent");
        return;
    }
    if (options.startAfterFirstFrame) {
        device_choice_ = options.device;
        deviceDue_ = true;
        return;
    }
    OpenDevice(options.device);
}

AudioOutput::~AudioOutput() {
    StopRenderer();
    CloseDevice();
}

void AudioOutput::OpenDevice(AudioDevice device) {
    if (device == AudioDevice::kNone) {
        engine::LogWarning("Audio: no output device; the game runs silent");
        return;
    }
    ALCdevice* dev = nullptr;
    std::vector<ALCint> attributes;
    if (device == AudioDevice::kLoopback) {
        auto openLoopback =
            alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")
                ? reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"))
                : nullptr;
        if (openLoopback) dev = openLoopback(nullptr);
        attributes = {ALC_FORMAT_CHANNELS_SOFT,
                      ALC_STEREO_SOFT,
                      ALC_FORMAT_TYPE_SOFT,
                      ALC_SHORT_SOFT,
                      ALC_FREQUENCY,
                      kLoopbackRate,
                      0};
        loopback_ = dev != nullptr;
    } else {
        LibraryLinesToLog quiet;
        dev = alcOpenDevice(nullptr);
    }
    if (!dev) {
        engine::LogWarning("Audio: no output device; the game runs silent");
        return;
    }
    LibraryLinesToLog quiet;
#if defined(__EMSCRIPTEN__)
    heptad_al_prefer_playback_latency(1);
#endif
    ALCcontext* ctx = alcCreateContext(dev, attributes.empty() ? nullptr : attributes.data());
#if defined(__EMSCRIPTEN__)
    heptad_al_prefer_playback_latency(0);
#endif
    const bool started = ctx && alcMakeContextCurrent(ctx);
    quiet.Finish();
    if (!started) {
        if (ctx) alcDestroyContext(ctx);
        alcCloseDevice(dev);
        loopback_ = false;
        engine::LogWarning("Audio: the output device would not start; the game runs silent");
        return;
    }
    device_ = dev;
    context_ = ctx;
#if defined(__EMSCRIPTEN__)
    heptad_al_stop_timer(WebContextId(ctx));
    heptad_ramp_prepare();
    heptad_music_prepare(WebContextId(ctx));
    engine::SetAudioFadesRamped(true);
#endif
    const ALCchar* name = alcGetString(dev, ALC_DEVICE_SPECIFIER);
    engine::LogLine(std::string("Audio: playing through \"") + (name ? name : "?") + "\"");
}

// ------------------------------------------------------------------ streaming voices

struct StreamVoice::Core {
    std::mutex mutex;
    bool alive = true;  // false once the output closed its device (source and buffers gone)
    ALuint source = 0;
    int rate = 0;
    bool wantPlaying = false;
    std::uint64_t unqueuedFrames = 0;                   // frames of the blocks already played and taken back
    std::uint64_t queuedFrames = 0;                     // frames in the blocks still on the source
    std::deque<std::pair<ALuint, std::size_t>> queued;  // buffer, frames
    std::vector<ALuint> spare;

    // Takes back the blocks the source has played (mutex held).
    void Reclaim() {
        ALint processed = 0;
        alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
        while (processed-- > 0 && !queued.empty()) {
            ALuint b = 0;
            alSourceUnqueueBuffers(source, 1, &b);
            unqueuedFrames += queued.front().second;
            queuedFrames -= queued.front().second;
            queued.pop_front();
            spare.push_back(b);
        }
    }
    // Frees the OpenAL objects (mutex held, context current).
    void Release() {
        if (!alive) return;
        alSourceStop(source);
        alSourcei(source, AL_BUFFER, 0);
        alDeleteSources(1, &source);
        for (const auto& q : queued) alDeleteBuffers(1, &q.first);
        if (!spare.empty()) alDeleteBuffers(static_cast<ALsizei>(spare.size()), spare.data());
        queued.clear();
        spare.clear();
        alive = false;
    }
};

StreamVoice::StreamVoice(std::shared_ptr<Core> core) : core_(std::move(core)) {}

StreamVoice::~StreamVoice() {
    std::lock_guard lock(core_->mutex);
    core_->Release();
}

bool StreamVoice::Queue(const std::int16_t* stereo, std::size_t frames, int rate) {
    std::lock_guard lock(core_->mutex);
    Core& c = *core_;
    if (!c.alive || frames == 0 || rate <= 0) return c.alive;
    if (c.rate == 0) c.rate = rate;
    c.Reclaim();
    ALuint b = 0;
    if (!c.spare.empty()) {
        b = c.spare.back();
        c.spare.pop_back();
    } else {
        alGenBuffers(1, &b);
        if (alGetError() != AL_NO_ERROR) return true;  // no buffer now; the next block tries again
    }
    alBufferData(b, AL_FORMAT_STEREO16, stereo, static_cast<ALsizei>(frames * 4u), c.rate);
    alSourceQueueBuffers(c.source, 1, &b);
    c.queued.emplace_back(b, frames);
    c.queuedFrames += frames;
    ALint state = AL_STOPPED;
    alGetSourcei(c.source, AL_SOURCE_STATE, &state);
    if (c.wantPlaying && state != AL_PLAYING) alSourcePlay(c.source);  // also after running dry
    return true;
}

void StreamVoice::Play() {
    std::lock_guard lock(core_->mutex);
    Core& c = *core_;
    if (!c.alive || c.wantPlaying) return;
    c.wantPlaying = true;
    if (!c.queued.empty()) alSourcePlay(c.source);
}

void StreamVoice::Pause() {
    std::lock_guard lock(core_->mutex);
    Core& c = *core_;
    if (!c.alive || !c.wantPlaying) return;
    c.wantPlaying = false;
    alSourcePause(c.source);
}

void StreamVoice::SetGain(float gain) {
    std::lock_guard lock(core_->mutex);
    if (core_->alive) alSourcef(core_->source, AL_GAIN, std::clamp(gain, 0.f, 1.f));
}

double StreamVoice::PlayedSeconds() {
    std::lock_guard lock(core_->mutex);
    Core& c = *core_;
    if (c.rate <= 0) return 0.0;
    std::uint64_t frames = c.unqueuedFrames;
    if (c.alive) {
        c.Reclaim();
        frames = c.unqueuedFrames;
        ALint state = AL_STOPPED, offset = 0;
        alGetSourcei(c.source, AL_SOURCE_STATE, &state);
        if ((state == AL_PLAYING || state == AL_PAUSED) && !c.queued.empty()) {
            alGetSourcei(c.source, AL_SAMPLE_OFFSET, &offset);
            frames += static_cast<std::uint64_t>(std::max<ALint>(offset, 0));
        }
    }
    return static_cast<double>(frames) / c.rate;
}

double StreamVoice::QueuedSeconds() {
    std::lock_guard lock(core_->mutex);
    Core& c = *core_;
    if (!c.alive || c.rate <= 0) return 0.0;
    c.Reclaim();
    ALint offset = 0;
    alGetSourcei(c.source, AL_SAMPLE_OFFSET, &offset);
    const double left = static_cast<double>(c.queuedFrames) - std::max<ALint>(offset, 0);
    return std::max(left, 0.0) / c.rate;
}

bool StreamVoice::Alive() const {
    std::lock_guard lock(core_->mutex);
    return core_->alive;
}

std::unique_ptr<StreamVoice> AudioOutput::OpenStream() {
    if (!context_) return nullptr;
    if (alcGetCurrentContext() != Context(context_)) alcMakeContextCurrent(Context(context_));
    auto core = std::make_shared<StreamVoice::Core>();
    alGetError();
    alGenSources(1, &core->source);
    if (alGetError() != AL_NO_ERROR) {
        engine::LogWarning("Audio: no source left for a video's sound; it plays silent");
        return nullptr;
    }
    alSourcei(core->source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(core->source, AL_POSITION, 0.f, 0.f, 0.f);
    std::lock_guard lock(streamsMutex_);
    std::erase_if(streams_, [](const std::weak_ptr<StreamVoice::Core>& w) { return w.expired(); });
    streams_.push_back(core);
    return std::make_unique<StreamVoice>(std::move(core));
}

void AudioOutput::CloseDevice() {
    if (!context_) return;
    alcMakeContextCurrent(Context(context_));
    {
        std::lock_guard lock(streamsMutex_);
        for (const auto& weak : streams_)
            if (auto core = weak.lock()) {
                std::lock_guard voiceLock(core->mutex);
                core->Release();
            }
        streams_.clear();
    }
    for (Voice& v : voices_) {
        alSourceStop(v.source);
        alSourcei(v.source, AL_BUFFER, 0);
        alDeleteSources(1, &v.source);
    }
    voices_.clear();
    ahead_.clear();
    for (auto& [clip, entry] : buffers_) FreeEntry(*entry);
    buffers_.clear();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(Context(context_));
    alcCloseDevice(Device(device_));
    context_ = nullptr;
    device_ = nullptr;
#if defined(__EMSCRIPTEN__)
    engine::SetAudioFadesRamped(false);
#endif
}

void AudioOutput::FinishPendingRenders() {
    if (!renderThread_) {
        while (RenderOneSlice()) {}
        return;
    }
    std::unique_lock lock(queueMutex_);
    queueChanged_.wait(lock, [this] { return queue_.empty() && rendering_ == nullptr; });
}

void AudioOutput::Enqueue(ClipBuffer& entry) {
    {
        std::lock_guard lock(queueMutex_);
        queue_.push_back(&entry);
    }
    queueChanged_.notify_all();
    if (renderThread_ && !renderer_.joinable()) renderer_ = std::thread([this] { RenderLoop(); });
}

void AudioOutput::PutFirstInLine(ClipBuffer& entry) {
    std::lock_guard lock(queueMutex_);
    const auto it = std::find(queue_.begin(), queue_.end(), &entry);
    if (it == queue_.begin() || it == queue_.end()) return;  // next already, in hand or done
    queue_.erase(it);
    queue_.push_front(&entry);
}

std::size_t AudioOutput::PendingRenders() {
    std::lock_guard lock(queueMutex_);
    return queue_.size() + (rendering_ ? 1 : 0);
}

bool AudioOutput::RenderOneSlice() {
    // Single-threaded here: the lock only keeps the queue's rules the same as with the thread.
    ClipBuffer* e = nullptr;
    {
        std::lock_guard lock(queueMutex_);
        if (!rendering_) {
            if (queue_.empty()) return false;
            rendering_ = queue_.front();
            queue_.pop_front();
            slicing_.reset();
        }
        e = rendering_;
    }
    if (!slicing_) slicing_ = std::make_unique<ClipRenderer>(e->name, e->length);
    if (!slicing_->Step()) return true;
    e->pcm = slicing_->Take();
    slicing_.reset();
    e->ready.store(true, std::memory_order_release);
    std::lock_guard lock(queueMutex_);
    rendering_ = nullptr;
    return true;
}

void AudioOutput::RenderSlices() {
    if (renderThread_) return;
    const auto start = std::chrono::steady_clock::now();
    const auto budget = std::chrono::duration<double, std::milli>(sliceBudgetMs_);
    while (RenderOneSlice() && std::chrono::steady_clock::now() - start < budget) {}
}

void AudioOutput::RenderLoop() {
    std::unique_lock lock(queueMutex_);
    for (;;) {
        queueChanged_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        ClipBuffer* e = queue_.front();
        queue_.pop_front();
        rendering_ = e;
        lock.unlock();
        // name and length are fixed before the entry is queued; pcm is the thread's until ready
        e->pcm = RenderClip(e->name, e->length);
        e->ready.store(true, std::memory_order_release);
        engine::RequestWake();  // a sound waiting for this clip can start
        lock.lock();
        rendering_ = nullptr;
        queueChanged_.notify_all();
    }
}

void AudioOutput::StopRenderer() {
    {
        std::lock_guard lock(queueMutex_);
        stopping_ = true;
        queue_.clear();
        if (!renderThread_) rendering_ = nullptr;
    }
    slicing_.reset();
    queueChanged_.notify_all();
    if (renderer_.joinable()) renderer_.join();
}

void AudioOutput::Sync(engine::Engine& engine) {
    // The first frame goes to the screen before the device opens or any sound is made.
    if (syncs_++ == 0 && deviceDue_) return;
    if (deviceDue_) {
        deviceDue_ = false;
        OpenDevice(device_choice_);
    }
    if (!context_) return;
    if (alcGetCurrentContext() != Context(context_)) alcMakeContextCurrent(Context(context_));

    // Sources the engine stopped, delayed, deactivated or destroyed fall silent first, so
    // their OpenAL sources are free for this frame's new sounds.
    for (Voice& v : voices_) {
        if (!v.clip) continue;                             // free already
        const engine::AudioSource* owner = v.owner.get();  // none once destroyed
        if (!owner || !ShouldSound(*owner)) Release(v);
    }
    // The effects the game has registered are rendered ahead, in the background, so the first
    // play of a sound neither waits nor stalls its frame. Music tracks are not: each is made
    // when it is about to play (a track is megabytes of samples, most players hear one or two
    // of them a session, and a player with music off hears none).
    if (prerender_) {
        const auto& clips = engine::GlobalAssets().Clips();
        if (clips.size() < prerendered_) prerendered_ = 0;  // the store was cleared (entries stay until replaced)
        for (; prerendered_ < clips.size(); ++prerendered_) {
            const engine::AudioClip& clip = *clips[prerendered_];
            if (IsMusicClip(clip.name) && clip.samples.empty()) continue;
            ahead_.push_back(&BufferFor(clip, true));
        }
    }
    RenderSlices();
    UploadOneReady();

    scratch_.clear();
    engine.FindObjectsOfType(scratch_);
    for (engine::AudioSource* s : scratch_) {
        if (!ShouldSound(*s)) continue;
        Voice* v = VoiceFor(*s);
        if (!v) v = FreeVoice();
        if (!v) continue;  // every OpenAL source is busy: this sound is not heard
        Follow(*v, *s);
    }
    bool sounding = false;
    for (const Voice& v : voices_) {
        const engine::AudioSource* owner = v.clip ? v.owner.get() : nullptr;
        if (owner && (GainOf(*owner) > 0.f || (owner->Fading() && owner->FadeTarget() > 0.f))) sounding = true;
    }
    KeepContextAwake(sounding);
}

void AudioOutput::KeepContextAwake(bool sounding) {
    // Only the browser acts on it; the desktop's device stays open as it is.
#if defined(__EMSCRIPTEN__)
    const int id = WebContextId(context_);
    heptad_al_schedule(id);
#endif
    const auto now = std::chrono::steady_clock::now();
    if (sounding) {
        // Asked once as a sound starts: before the page's first gesture the browser refuses,
        // and the press that follows resumes the context itself (platform/web/web_window.cpp).
#if defined(__EMSCRIPTEN__)
        if (!sounding_) heptad_al_resume(id);
#endif
        sounding_ = true;
        return;
    }
    if (sounding_) {
        sounding_ = false;
        silentSince_ = now;
    }
#if defined(__EMSCRIPTEN__)
    // A short rest between sounds keeps the context running, so the next one is not late.
    if (now - silentSince_ >= std::chrono::duration<double>(kSilentSecondsBeforeSuspend) && heptad_al_running(id))
        heptad_al_suspend(id);
#endif
}

void AudioOutput::UploadOneReady() {
    // Entries leave this list once they have a buffer (or cannot have one); the asset store
    // being cleared drops them all, as BufferFor then makes new entries.
    while (!ahead_.empty()) {
        ClipBuffer* e = ahead_.front();
        if (!e->buffer && !e->failed && !e->ready.load(std::memory_order_acquire))
            return;  // first in line still rendering
        ahead_.erase(ahead_.begin());
        if (!e->buffer && !e->failed) {
            ReadyBuffer(*e);
            return;  // one copy a frame
        }
    }
}

std::size_t AudioOutput::PendingUploads() const {
    std::size_t n = 0;
    for (const ClipBuffer* e : ahead_) n += !e->buffer && !e->failed ? 1 : 0;
    return n;
}

AudioOutput::Voice* AudioOutput::VoiceFor(const engine::AudioSource& source) {
    for (Voice& v : voices_)
        if (v.owner.get() == &source) return &v;
    return nullptr;
}

AudioOutput::Voice* AudioOutput::FreeVoice() {
    for (Voice& v : voices_)
        if (!v.owner.get()) return &v;
    if (voices_.size() >= kMaxVoices) return nullptr;
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) {
        if (!poolFull_)
            engine::LogLine("Audio: no more OpenAL sources after " + std::to_string(voices_.size()) +
                            "; extra sounds are not heard");
        poolFull_ = true;
        return nullptr;
    }
#if defined(__EMSCRIPTEN__)
    alSourcei(source, AL_SOURCE_SPATIALIZE_SOFT, AL_FALSE);
#endif
    voices_.push_back(Voice{source, {}, nullptr, 0, false, false});
    return &voices_.back();
}

void AudioOutput::Release(Voice& voice) {
#if defined(__EMSCRIPTEN__)
    if (voice.clip) {
        const auto it = buffers_.find(voice.clip);
        if (it != buffers_.end() && it->second->webTrack)
            heptad_music_stop(WebContextId(context_), it->second->webTrack);
    }
#endif
    alSourceStop(voice.source);
    alSourcei(voice.source, AL_BUFFER, 0);
    voice.owner.reset();
    voice.clip = nullptr;
    voice.started = false;
}

void AudioOutput::Follow(Voice& voice, const engine::AudioSource& source) {
    // A new play, or another clip given to a source while it plays, starts from the top.
    if (voice.owner.get() != &source || voice.clip != source.clip || voice.playCount != source.PlayCount()) {
        Release(voice);
        voice.owner = &source;
        voice.clip = source.clip;
        voice.playCount = source.PlayCount();
    }
    const ALuint al = voice.source;
    const float gain = GainOf(source) * kCentredMonoGain;
    alSourcef(al, AL_GAIN, gain);
#if defined(__EMSCRIPTEN__)
    // A fade goes to Web Audio as a ramp, so the frames may rest while it plays.
    const bool clockHeld = source.GetEngine().GameClockHeld();
    const float rampSeconds = source.mute || clockHeld ? 0.f : source.FadeRemaining();
    const float rampTo = std::clamp(source.FadeTarget(), 0.f, 1.f) * kCentredMonoGain;
    if (rampSeconds > 0.f || voice.ramped)
        heptad_al_ramp(WebContextId(context_), static_cast<int>(al), gain, rampTo, rampSeconds);
    voice.ramped = rampSeconds > 0.f;
#endif
    alSourcef(al, AL_PITCH, PitchOf(source));
    alSourcei(al, AL_LOOPING, source.loop ? AL_TRUE : AL_FALSE);

    ClipBuffer& entry = BufferFor(*source.clip, false);
    const float length = entry.length > 0.f ? entry.length : source.clip->length;
    // The engine's play position, kept inside the buffer (OpenAL refuses an offset past it).
    const float target = std::clamp(source.PlayTime(), 0.f, std::max(0.f, length - 1.f / kSynthSampleRate));
#if defined(__EMSCRIPTEN__)
    if (entry.track && !entry.webRefused) {
        if (HoldWebTrack(entry)) {
            heptad_music_follow(WebContextId(context_), entry.webTrack, GainOf(source) * kCentredMonoGain,
                                source.loop ? 1 : 0, target, voice.started ? 0 : 1, kMaxDriftSeconds, rampTo,
                                rampSeconds);
            voice.started = true;
            return;
        }
        if (!entry.webRefused) {
            if (!entry.failed) PutFirstInLine(entry);
            return;  // still rendering, or the worklet's code still loading
        }
    }
#endif
    if (!voice.started) {
        const ALuint buffer = ReadyBuffer(entry);
        if (!buffer) {
            // still rendering (or silent): join in when it is ready, rendered before what
            // nobody has asked for yet
            if (!entry.failed) PutFirstInLine(entry);
            return;
        }
        alSourcei(al, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcef(al, AL_SEC_OFFSET, target);
        alSourcePlay(al);
        voice.started = true;
        return;
    }
    ALint state = AL_STOPPED;
    alGetSourcei(al, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) {
        ALfloat at = 0.f;
        alGetSourcef(al, AL_SEC_OFFSET, &at);
        float drift = std::fabs(at - target);
        if (source.loop && length > 0.f) drift = std::min(drift, length - std::fmod(drift, length));
        if (drift > kMaxDriftSeconds) alSourcef(al, AL_SEC_OFFSET, target);
    } else if (state == AL_STOPPED && source.loop) {
        // looping was switched on after the clip had already run out
        alSourcef(al, AL_SEC_OFFSET, target);
        alSourcePlay(al);
    }
}

AudioOutput::ClipBuffer& AudioOutput::BufferFor(const engine::AudioClip& clip, bool inBackground) {
    auto it = buffers_.find(&clip);
    if (it != buffers_.end()) {
        ClipBuffer& e = *it->second;
        if (e.name == clip.name && e.length == clip.length) return e;
        // The asset store was cleared and another clip took this address: drop the old one.
        for (Voice& v : voices_)
            if (v.clip == &clip) Release(v);
        if (renderThread_) {
            // the render thread may still hold the old entry: let it finish before it goes
            FinishPendingRenders();
        } else {
            std::lock_guard lock(queueMutex_);
            queue_.erase(std::remove(queue_.begin(), queue_.end(), &e), queue_.end());
            if (rendering_ == &e) {
                rendering_ = nullptr;
                slicing_.reset();
            }
        }
        FreeEntry(e);
        ahead_.erase(std::remove(ahead_.begin(), ahead_.end(), &e), ahead_.end());
        buffers_.erase(it);
    }
    // One track is kept ready at a time: the one before goes once another is asked for.
    if (IsMusicClip(clip.name) && clip.samples.empty()) ForgetOtherTracks(clip);
    auto entry = std::make_unique<ClipBuffer>();
    ClipBuffer* e = entry.get();
    e->name = clip.name;
    e->length = clip.length;
    e->rate = kSynthSampleRate;
    e->track = IsMusicClip(clip.name) && clip.samples.empty();
    buffers_.emplace(&clip, std::move(entry));
    if (!clip.samples.empty()) {
        // samples made elsewhere play as they are
        e->pcm = clip.samples;
        e->rate = clip.sampleRate;
        e->ready.store(true, std::memory_order_release);
        return *e;
    }
    if (!IsKnownClip(clip.name))
        engine::LogLine("Audio: no sound is made for clip \"" + clip.name + "\"; it plays a plain tone");
    if (inBackground || clip.length > kRenderInlineSeconds) {
        Enqueue(*e);
    } else {
        e->pcm = RenderClip(clip.name, clip.length);
        e->ready.store(true, std::memory_order_release);
    }
    return *e;
}

void AudioOutput::ForgetOtherTracks(const engine::AudioClip& keep) {
    for (auto it = buffers_.begin(); it != buffers_.end();) {
        const engine::AudioClip* clip = it->first;
        ClipBuffer& e = *it->second;
        const bool otherTrack = clip != &keep && e.track;
        const bool heard =
            std::any_of(voices_.begin(), voices_.end(), [clip](const Voice& v) { return v.clip == clip; });
        bool inHand = false;
        if (otherTrack && !heard) {
            std::lock_guard lock(queueMutex_);
            queue_.erase(std::remove(queue_.begin(), queue_.end(), &e), queue_.end());
            if (rendering_ == &e) {
                if (renderThread_) {
                    inHand = true;  // the render thread holds it: it goes with the next track asked for
                } else {
                    rendering_ = nullptr;
                    slicing_.reset();
                }
            }
        }
        if (!otherTrack || heard || inHand) {
            ++it;
            continue;
        }
        FreeEntry(e);
        ahead_.erase(std::remove(ahead_.begin(), ahead_.end(), &e), ahead_.end());
        it = buffers_.erase(it);
    }
}

std::size_t AudioOutput::ReadyTracks() const {
    std::size_t n = 0;
    for (const auto& [clip, e] : buffers_)
        if (e->track && (e->buffer || e->ready.load(std::memory_order_acquire))) ++n;
    return n;
}

bool AudioOutput::HoldWebTrack(ClipBuffer& entry) {
#if defined(__EMSCRIPTEN__)
    if (entry.webTrack) return true;
    if (entry.webRefused || entry.failed || !entry.ready.load(std::memory_order_acquire)) return false;
    if (entry.pcm.empty()) {
        entry.failed = true;  // a clip of no length: nothing to hear
        return false;
    }
    const int key = heptad_music_hold(WebContextId(context_), entry.pcm.data(), static_cast<int>(entry.pcm.size()),
                                      entry.rate > 0 ? entry.rate : kSynthSampleRate);
    if (key < 0) {
        entry.webRefused = true;  // an OpenAL buffer then, as for any clip
        return false;
    }
    if (key == 0) return false;
    entry.webTrack = key;
    entry.pcm.clear();
    entry.pcm.shrink_to_fit();
    return true;
#else
    (void)entry;
    return false;
#endif
}

void AudioOutput::FreeEntry(ClipBuffer& entry) {
    if (entry.buffer) alDeleteBuffers(1, &entry.buffer);
    entry.buffer = 0;
#if defined(__EMSCRIPTEN__)
    if (entry.webTrack) heptad_music_drop(WebContextId(context_), entry.webTrack);
#endif
    entry.webTrack = 0;
}

unsigned AudioOutput::ReadyBuffer(ClipBuffer& entry) {
    if (entry.buffer || entry.failed) return entry.buffer;
    if (!entry.ready.load(std::memory_order_acquire)) return 0;
    if (entry.pcm.empty()) {
        entry.failed = true;  // a clip of no length: nothing to hear
        return 0;
    }
    const int rate = entry.rate > 0 ? entry.rate : kSynthSampleRate;
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, entry.pcm.data(),
                 static_cast<ALsizei>(entry.pcm.size() * sizeof(std::int16_t)), rate);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        entry.failed = true;
        engine::LogLine("Audio: could not load clip \"" + entry.name + "\" into OpenAL; it stays silent");
        return 0;
    }
    entry.buffer = buffer;
    entry.pcm.clear();
    entry.pcm.shrink_to_fit();
    return buffer;
}

AudioOutput::VoiceState AudioOutput::Inspect(const engine::AudioSource& source) const {
    VoiceState state;
    if (!context_) return state;
    for (const Voice& v : voices_) {
        if (v.owner.get() != &source) continue;
        state.assigned = true;
        state.clip = v.clip ? v.clip->name : std::string();
        ALint s = AL_STOPPED, loop = AL_FALSE;
        alGetSourcei(v.source, AL_SOURCE_STATE, &s);
        alGetSourcei(v.source, AL_LOOPING, &loop);
        alGetSourcef(v.source, AL_GAIN, &state.gain);
        alGetSourcef(v.source, AL_PITCH, &state.pitch);
        alGetSourcef(v.source, AL_SEC_OFFSET, &state.offsetSeconds);
        state.playing = s == AL_PLAYING;
        state.looping = loop == AL_TRUE;
        break;
    }
    return state;
}

std::vector<std::int16_t> AudioOutput::RenderLoopback(int frames) {
    if (!loopback_ || !context_ || frames <= 0) return {};
    static const auto render =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!render) return {};
    std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * 2);
    render(Device(device_), out.data(), frames);
    return out;
}

}  // namespace platform::audio
