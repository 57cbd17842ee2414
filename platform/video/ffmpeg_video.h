#pragma once
// Video on the desktop through FFmpeg (libavformat, libavcodec, libswscale, libswresample):
// the backend behind engine::VideoPlayer (engine/video_backend.h).
//
// Each stream has one worker thread that opens a local file, demuxes it and decodes it: the
// pictures are scaled to RGBA at the size they are drawn (never larger than the video) into a
// queue of a few frames, the sound is resampled to 16-bit stereo and queued on an OpenAL
// streaming voice (platform/audio) about half a second ahead. The frame loop shows the picture
// whose time has come by the sound's clock (what has been heard), or, without sound (no
// device, HEPTAD_AUDIO=off, a video without a track), by a clock of its own. Packets waiting to
// be decoded are bounded in number and bytes, so memory stays bounded whatever the file holds.
//
// Only local files are opened (FFmpeg is allowed the "file" protocol alone): an address such as
// http://... , an empty file, a file that is not a video, a picture larger than maxSide or a
// file that cannot be read fails to open, with one log line, and plays nothing. A truncated
// file plays what it holds and ends there.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/video_backend.h"

namespace platform::audio {
class AudioOutput;
}

namespace platform::video {

struct FfmpegVideoOptions {
    int maxSide = 4096;       // a video wider or taller than this is refused
    int frameQueue = 4;       // decoded pictures waiting to be shown
    double audioAhead = 0.5;  // seconds of sound queued ahead of what is heard
    int maxPackets = 512;     // demuxed packets waiting to be decoded, and their bytes
    std::size_t maxPacketBytes = 32u << 20;
};

class FfmpegStreamState;

// One open video. Made by FfmpegVideoBackend::Open; frame loop only, like every stream.
class FfmpegVideoStream final : public engine::VideoStream {
public:
    explicit FfmpegVideoStream(std::shared_ptr<FfmpegStreamState> state);
    ~FfmpegVideoStream() override;

    Status Poll() override;
    double Duration() const override;
    void Play() override;
    void Pause() override;
    void SetMuted(bool muted) override;
    void SetLoop(bool loop) override;
    double Time() const override;
    int TakeLoopPoints() override;
    bool Ended() const override;
    std::shared_ptr<const engine::Texture> Frame() const override;
    void SetDrawSize(int width, int height) override;

    // For tests and diagnostics.
    bool HasSound() const;       // the sound's clock leads
    double Clock() const;        // seconds since the start, over every pass
    double ShownPts() const;     // that same clock's time of the picture shown; -1 before one
    double SoundQueued() const;  // seconds of sound queued but not yet heard
    bool DecodedAll() const;     // the last pass (not looping) is all decoded
    int VideoWidth() const;      // the video's own size
    int VideoHeight() const;

private:
    std::shared_ptr<FfmpegStreamState> state_;
};

class FfmpegVideoBackend final : public engine::VideoBackend {
public:
    // `audio` (may be none) carries the videos' sound; it must outlive this backend, which
    // stops every stream's worker when it goes.
    explicit FfmpegVideoBackend(audio::AudioOutput* audio, FfmpegVideoOptions options = {});
    ~FfmpegVideoBackend() override;
    FfmpegVideoBackend(const FfmpegVideoBackend&) = delete;
    FfmpegVideoBackend& operator=(const FfmpegVideoBackend&) = delete;

    std::unique_ptr<engine::VideoStream> Open(const std::string& address) override;
    // The same, typed, for tests.
    std::unique_ptr<FfmpegVideoStream> OpenFfmpeg(const std::string& address);

private:
    audio::AudioOutput* audio_;
    FfmpegVideoOptions options_;
    std::mutex mutex_;  // guards streams_
    std::vector<std::weak_ptr<FfmpegStreamState>> streams_;
};

}  // namespace platform::video
