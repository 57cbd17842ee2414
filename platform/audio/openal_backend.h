#pragma once
// The desktop's sound output: mirrors the engine's audio sources onto OpenAL Soft.
//
// The engine's AudioSource components are the truth: they decide what plays, for how long,
// with which delay, volume, loop and pitch (that is what the game logic and the headless tests
// see). This output only follows them, once a frame, and never writes to them: each active
// source that is playing (past its delayed start) gets an OpenAL source from a pool, with a
// buffer holding the clip's synthesised samples (platform/audio/synth.h). A buffer is made
// once per clip: the effects of the asset store (engine::GlobalAssets) are rendered ahead, one
// after another in the order they were registered (the game registers them in the order it
// first needs them), and each finished clip is handed to OpenAL on the next Sync, before any
// sound plays it; any other clip renders when it first plays (in the background if it is
// long). Music tracks are never rendered ahead: a track is made when a source starts it (it
// fades in from silence, so the moment it takes is not heard), and only one track is kept at
// a time, the one before dropped when another is asked for. On the desktop "ahead" is a single background thread; the browser build has no
// threads, so there the clips are rendered in small slices (ClipRenderer) inside Sync, a few
// milliseconds a frame, and the frame never waits long for a clip. A sound asked for before
// its samples are ready is not skipped: it joins at the engine's play position once they are
// (a short effect asked for in the first moments may so be heard late, or not at all if it
// has ended by then). In the browser nothing of this (not even opening the device, which
// starts an audio context) happens before the first frame is on the screen.
//
// In the browser (Emscripten's OpenAL on Web Audio) a sound is one AudioBufferSourceNode on the
// clip's buffer, through the OpenAL source's gain, to the output. A music track is not put in a
// Web Audio buffer (which holds float samples, twice the 16-bit ones): the page keeps its 16-bit
// samples in an audio worklet that plays and loops them on the audio thread, through a gain of
// its own, with no timer and no buffers queued while it plays (a page without audio worklets
// puts the track in a buffer as before). The
// sources are not spatialised (no PannerNode, the level kept as the centre pan gave it), the
// context runs at the 'playback' latency, and it is suspended after a while of silence.
//
// Use, in the desktop main loop:
//
//     platform::audio::AudioOutput audio;   // opens the default device (or runs silent)
//     ...
//     engine.Frame(dt);
//     audio.Sync(engine);                   // once a frame, after the frame
//
// With no device (none present, or HEPTAD_AUDIO=off in the environment) the game runs
// silent: one log line at start-up, and Sync does nothing.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/assets.h"
#include "engine/handle.h"
#include "engine/media.h"
#include "platform/audio/synth.h"

namespace engine {
class Engine;
}

namespace platform::audio {

enum class AudioDevice {
    kDefault,   // the system's default output; silent when there is none
    kLoopback,  // OpenAL Soft's loopback device: mixed only when asked (RenderLoopback), for tests
    kNone,      // no output at all: the game runs silent
};

struct AudioOutputOptions {
    AudioDevice device = AudioDevice::kDefault;
    // The environment variable HEPTAD_AUDIO=off turns the output off whatever `device` says.
    bool honourEnvironment = true;
    // Render the asset store's clips ahead, as they appear (off: each when it first plays).
    bool prerenderAssetClips = true;
    // Where clips are rendered ahead: a background thread, or (false: the browser, which has
    // none) slices inside Sync of at most about sliceBudgetMs each frame.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    bool renderThread = false;
#else
    bool renderThread = true;
#endif
    double sliceBudgetMs = 4.0;
    // Open the device and start rendering only at the second Sync, so the first frame does not
    // wait for the audio context (about a tenth of a second in Chromium) or for any synthesis.
#if defined(__EMSCRIPTEN__)
    bool startAfterFirstFrame = true;
#else
    bool startAfterFirstFrame = false;
#endif
};

// A sound fed in pieces as it plays (a video's track): stereo 16-bit blocks queued on one
// OpenAL source of the output's device. Made by AudioOutput::OpenStream. Every call is safe
// from any thread (the decoder's worker queues, the frame loop plays and pauses); once the
// output has closed its device the voice stays silent and counts nothing more.
class StreamVoice {
public:
    struct Core;
    explicit StreamVoice(std::shared_ptr<Core> core);
    ~StreamVoice();
    StreamVoice(const StreamVoice&) = delete;
    StreamVoice& operator=(const StreamVoice&) = delete;

    // Copies `frames` interleaved stereo frames at `rate` samples per second to the end of the
    // queue (the rate of the first block holds for all). False when the device is gone.
    bool Queue(const std::int16_t* stereo, std::size_t frames, int rate);
    void Play();   // plays what is queued, and what comes later (also after running dry)
    void Pause();  // holds the position
    void SetGain(float gain);
    // Seconds of sound played since the first block, and queued but not yet played.
    double PlayedSeconds();
    double QueuedSeconds();
    bool Alive() const;

private:
    std::shared_ptr<Core> core_;
};

class AudioOutput {
public:
    explicit AudioOutput(AudioOutputOptions options = {});
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Call once per frame after engine.Frame(): starts, updates and stops OpenAL sources so
    // they follow the engine's audio sources. Reads the engine only.
    void Sync(engine::Engine& engine);

    bool HasDevice() const { return context_ != nullptr; }
    // A streaming voice on this output's device (a video's sound); none without a device.
    // Call on the frame loop. The voice may outlive the output: it then falls silent.
    std::unique_ptr<StreamVoice> OpenStream();

    // What the OpenAL side holds for an engine source, for tests and diagnostics.
    struct VoiceState {
        bool assigned = false;  // an OpenAL source follows this engine source
        bool playing = false;   // that OpenAL source is playing
        bool looping = false;
        float gain = 0.f;
        float pitch = 1.f;
        float offsetSeconds = 0.f;
        std::string clip;  // name of the clip it plays
    };
    VoiceState Inspect(const engine::AudioSource& source) const;
    // OpenAL sources made so far (the pool only grows).
    std::size_t PoolSize() const { return voices_.size(); }

    // Loopback device only: mixes and returns this many frames of the output (stereo 16-bit
    // at 44.1 kHz, interleaved), moving playback on by that much. Empty otherwise.
    std::vector<std::int16_t> RenderLoopback(int frames);
    // Waits until every clip handed to the background renderer is rendered (tests); without
    // the thread, renders them all now.
    void FinishPendingRenders();
    // Clips waiting to be rendered ahead (queued or in hand).
    std::size_t PendingRenders();
    // Clips rendered ahead whose samples are not in an OpenAL buffer yet.
    std::size_t PendingUploads() const;
    // Music tracks whose samples are made (in an OpenAL buffer or about to be): one at most,
    // unless two play at once.
    std::size_t ReadyTracks() const;
    // Without the render thread: works on the queued clips for about the slice budget (at
    // least one slice); Sync calls it once a frame. Does nothing with the thread.
    void RenderSlices();

private:
    // Samples for one clip, on their way to an OpenAL buffer.
    struct ClipBuffer {
        unsigned buffer = 0;  // the OpenAL buffer; 0 until made
        std::string name;
        float length = 0.f;
        int rate = 0;  // samples per second of pcm
        bool failed = false;
        bool track = false;  // a music track made here: kept only while it is the latest asked for
        // the browser: the page holds this track as 16-bit samples in an audio worklet (its key
        // there; 0 none) instead of an OpenAL buffer, unless the page cannot (webRefused)
        int webTrack = 0;
        bool webRefused = false;
        // a clip rendered in the background: the render thread fills pcm and then raises
        // ready (release); the frame loop sees ready (acquire) and makes the buffer
        std::vector<std::int16_t> pcm;
        std::atomic<bool> ready{false};
    };
    struct Voice {
        unsigned source = 0;
        engine::Ref<const engine::AudioSource> owner;  // none: free
        const engine::AudioClip* clip = nullptr;
        std::uint64_t playCount = 0;
        bool started = false;  // the OpenAL source was started for this play
        bool ramped = false;   // its gain was last given as a ramp (browser only)
    };

    void OpenDevice(AudioDevice device);
    void CloseDevice();
    // The buffer entry of a clip, its rendering started if new: in the background when asked
    // or when the clip is long, else at once.
    ClipBuffer& BufferFor(const engine::AudioClip& clip, bool inBackground);
    // The OpenAL buffer for a clip, or 0 while it is still rendering (or could not be made).
    unsigned ReadyBuffer(ClipBuffer& entry);
    Voice* VoiceFor(const engine::AudioSource& source);
    Voice* FreeVoice();
    void Release(Voice& voice);
    void Follow(Voice& voice, const engine::AudioSource& source);
    // The background renderer: one thread working through a queue of clips.
    void Enqueue(ClipBuffer& entry);
    void RenderLoop();
    void StopRenderer();    // drops what is still queued, waits for the clip in hand
    bool RenderOneSlice();  // without the thread: one slice of the first queued clip; false when none
    // Hands the first clip rendered ahead but not yet in OpenAL to a buffer, so the frame that
    // first plays it only starts a source (a track's buffer is megabytes to copy).
    void UploadOneReady();
    // A queued clip that a sound is waiting for is rendered next.
    void PutFirstInLine(ClipBuffer& entry);
    // Drops every music track but `keep` that no voice is playing: its samples, its buffer and
    // its place in the queue.
    void ForgetOtherTracks(const engine::AudioClip& keep);
    // The browser: hands a rendered track to the page's worklet; true once it holds it (false
    // while rendering or loading, and for good once webRefused is set).
    bool HoldWebTrack(ClipBuffer& entry);
    // Lets go of what a buffer entry holds outside this object (its OpenAL buffer, the page's track).
    void FreeEntry(ClipBuffer& entry);

    // In the browser: suspends the audio context once nothing has been heard for a while and
    // resumes it when a sound starts (a running context keeps the browser's audio process busy).
    void KeepContextAwake(bool sounding);

    void* device_ = nullptr;   // ALCdevice*
    void* context_ = nullptr;  // ALCcontext*
    bool loopback_ = false;
    bool prerender_ = true;
    bool renderThread_ = true;
    double sliceBudgetMs_ = 4.0;
    std::unique_ptr<ClipRenderer> slicing_;  // without the thread: the clip in hand, part done
    bool poolFull_ = false;                  // said once that no more OpenAL sources could be made
    std::vector<Voice> voices_;
    std::unordered_map<const engine::AudioClip*, std::unique_ptr<ClipBuffer>> buffers_;
    std::vector<engine::AudioSource*> scratch_;
    std::size_t prerendered_ = 0;     // clips of the asset store already handed to BufferFor
    std::vector<ClipBuffer*> ahead_;  // those clips' entries, in order, until each has its buffer
    AudioDevice device_choice_ = AudioDevice::kDefault;
    bool deviceDue_ = false;  // the device opens at the next Sync
    std::uint64_t syncs_ = 0;
    bool sounding_ = false;  // a voice with some volume was playing at the last Sync
    std::chrono::steady_clock::time_point silentSince_{};

    std::mutex streamsMutex_;  // guards streams_
    std::vector<std::weak_ptr<StreamVoice::Core>> streams_;

    std::thread renderer_;
    std::mutex queueMutex_;  // guards queue_, rendering_ and stopping_
    std::condition_variable queueChanged_;
    std::deque<ClipBuffer*> queue_;
    ClipBuffer* rendering_ = nullptr;  // the clip the render thread has in hand
    bool stopping_ = false;
};

}  // namespace platform::audio
