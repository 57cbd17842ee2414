#pragma once
// The seam between the engine's VideoPlayer and a real video decoder. A front end that can
// decode video (the desktop, through FFmpeg) installs a VideoBackend; without one a VideoPlayer
// keeps its headless stand-in behaviour (prepared on the next frame, plays for `length`).
//
// A stream is driven from the frame loop only: every call below is made on the main thread.
// Decoding may run on a worker behind it; Poll is where its results are taken over.
#include <memory>
#include <string>

#include "engine/assets.h"

namespace engine {

class VideoStream {
public:
    enum class Status { kOpening, kReady, kFailed };
    virtual ~VideoStream() = default;

    // Once a frame: takes over what the decoder has made (the frame due now, the end).
    virtual Status Poll() = 0;
    // Seconds of one pass through the video; 0 while unknown.
    virtual double Duration() const = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void SetMuted(bool muted) = 0;
    virtual void SetLoop(bool loop) = 0;
    // Seconds into the current pass, on the clock the frames are shown by.
    virtual double Time() const = 0;
    // Ends of a pass reached since the last call (a looping video counts each restart).
    virtual int TakeLoopPoints() = 0;
    // Played to its end and not looping: nothing more will be shown.
    virtual bool Ended() const = 0;
    // The picture due now (straight RGBA, opaque; its version changes with each new picture),
    // or none before the first one.
    virtual std::shared_ptr<const Texture> Frame() const = 0;
    // The size in pixels the picture is drawn at; later pictures are scaled to it (never
    // larger than the video itself).
    virtual void SetDrawSize(int width, int height) = 0;
};

class VideoBackend {
public:
    virtual ~VideoBackend() = default;
    // A stream for the address; one that cannot be played reports kFailed from Poll. None: this
    // backend does not take such addresses, and the player keeps its stand-in clock for them.
    virtual std::unique_ptr<VideoStream> Open(const std::string& address) = 0;
    // True when an http(s) address is played as it stands (the browser's <video> streams it);
    // false when only files play, so a caller fetches the video into a file first.
    virtual bool PlaysWebAddresses() const { return false; }
};

// The installed backend, or none (headless). The front end owns it and uninstalls it (nullptr)
// before it goes.
void SetVideoBackend(VideoBackend* backend);
VideoBackend* GetVideoBackend();

}  // namespace engine
