/*
 * Plays local video files: one worker thread per stream reads, decodes and scales, and the frame
 * loop picks up finished RGBA pictures. Opening returns at once; the worker then repeats a round
 * of topping up the sound, decoding into a short picture queue, reading packets and, at the end of
 * a pass, rewinding or finishing. Poll shows the queued pictures that are due on a clock led by
 * the sound being heard. That clock runs on across loop passes instead of returning to zero. A
 * mutex and a few atomics guard what both threads touch, and Shutdown joins the worker before the
 * voice goes.
 */
#include "platform/video/ffmpeg_video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <thread>

#include "engine/log.h"
#include "platform/audio/openal_backend.h"

namespace platform::video {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Shared by all streams, so pictures of two different videos do not draw the same number from it.
std::atomic<std::uint64_t> g_pictureVersion{1};

// A decoded picture on its way from the worker to the frame loop. In a second pass that starts at
// 10 s, the picture 0.04 s into the file has pts 10.04, passStart 10 and pass 1.
struct Picture {
    double pts = 0.0;        // on the clock of every pass
    double passStart = 0.0;  // where its pass starts on that clock
    int pass = 0;
    std::shared_ptr<engine::Texture> texture;
};

struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// FFmpeg's own chatter goes nowhere: a failure is said once, in our words.
void QuietLibrary() {
    // The log level belongs to the whole process, while several workers may get here at the same
    // time.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

}  // namespace

// Everything one stream shares between the frame loop and its worker.
class FfmpegStreamState {
public:
    // A null voice is allowed: the file's sound is then not decoded and the stream runs on its own
    // clock.
    FfmpegStreamState(std::string address, FfmpegVideoOptions options, std::unique_ptr<audio::StreamVoice> voice)
        : address_(std::move(address)), options_(options), voice_(std::move(voice)) {}
    ~FfmpegStreamState() { Shutdown(); }

    // The thread works on a bare `this`, so the object must outlive it; the destructor sees to
    // that by joining through Shutdown.
    void Start() {
        worker_ = std::thread([this] { Run(); });
    }

    // Stops the worker and lets the sound go; safe to call more than once, from the frame loop.
    void Shutdown() {
        {
            // Set under the mutex so the worker cannot check stop_, miss the notification and then
            // go to sleep.
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        stopFlag_ = true;  // also breaks off a read in progress
        changed_.notify_all();
        // The worker uses voice_ without a lock, so it must have ended before the voice is
        // released.
        if (worker_.joinable()) worker_.join();
        voice_.reset();
    }

    // ---- frame loop
    engine::VideoStream::Status Poll() {
        // Called by the frame loop to move the stream on: it takes the pictures that are due and
        // notices the end. Nothing is taken until the worker has set kReady.
        std::lock_guard lock(mutex_);
        if (status_ != engine::VideoStream::Status::kReady) return status_;
        if (!saidReady_) {
            saidReady_ = true;
            const double ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - opened_).count();
            engine::LogLine("Video: '" + address_ + "' ready in " + std::to_string(static_cast<int>(ms)) + " ms (" +
                            std::to_string(videoW_.load()) + " x " + std::to_string(videoH_.load()) +
                            (hasSound_ ? ", with sound)" : ", silent)"));
        }
        if (!shown_ && !pictures_.empty()) {
            // the first picture stands there before playback starts
            TakeFront();
        }
        if (playing_) {
            const double clock = ClockLocked();
            bool took = false;
            // After a slow frame several pictures may be due. They are taken one by one, so the
            // newest due one stays on show and a change of pass among the skipped ones is still
            // counted.
            while (!pictures_.empty() && pictures_.front().pts <= clock) {
                TakeFront();
                took = true;
            }
            if (took) changed_.notify_all();
            // The end needs all of these: the last picture decoded and taken, its time on screen
            // over, and the sound heard out. The millisecond absorbs rounding. It counts as one
            // loop point, and ended_ keeps it from being counted again.
            if (!ended_ && finished_ && pictures_.empty() && clock >= endPts_ - 1e-3 && SoundDrainedLocked()) {
                ended_ = true;
                ++loopPoints_;
            }
        }
        return status_;
    }

    void Play() {
        std::lock_guard lock(mutex_);
        if (playing_ || status_ != engine::VideoStream::Status::kReady) return;
        playing_ = true;
        // Time spent paused must not count, so the own clock restarts from now on top of ownBase_.
        // Paused at 3.2 s and played again, it reads 3.7 half a second later.
        ownStart_ = SteadyClock::now();
        if (voice_ && hasSound_) voice_->Play();
    }
    void Pause() {
        std::lock_guard lock(mutex_);
        if (!playing_) return;
        // Read before playing_ is cleared: once paused, the own clock returns ownBase_ alone and
        // the time since ownStart_ would be lost.
        ownBase_ = ClockLocked();
        playing_ = false;
        if (voice_ && hasSound_) voice_->Pause();
    }
    void SetMuted(bool muted) {
        // mutedSet_ lets the first call through even when it asks for the default, so the voice
        // gets its gain set once in any case.
        if (muted == muted_ && mutedSet_) return;
        muted_ = muted;
        mutedSet_ = true;
        // Muting changes the gain and does not pause the voice, because the voice's played time
        // drives the picture clock.
        if (voice_) voice_->SetGain(muted ? 0.f : 1.f);
    }
    void SetLoop(bool loop) { loop_.store(loop); }
    // Zero or less in either direction means the video's own size. Pictures already queued keep
    // the size they were scaled to.
    void SetDrawSize(int w, int h) {
        drawW_.store(std::max(w, 0));
        drawH_.store(std::max(h, 0));
    }
    double Duration() const {
        std::lock_guard lock(mutex_);
        return duration_;
    }
    // The position within the pass on screen, not since the start: with the clock at 23.5 and a
    // shown pass that began at 20, it is 3.5.
    double Time() const {
        std::lock_guard lock(mutex_);
        return std::max(0.0, ClockLocked() - shownPassStart_);
    }
    double Clock() const {
        std::lock_guard lock(mutex_);
        return ClockLocked();
    }
    // On the clock of every pass, like Clock(), so the two can be compared; -1 until a picture has
    // been shown.
    double ShownPts() const {
        std::lock_guard lock(mutex_);
        return shown_ ? shownPts_ : -1.0;
    }
    // Reading resets the count, so a loop point is reported to one caller once.
    int TakeLoopPoints() {
        std::lock_guard lock(mutex_);
        return std::exchange(loopPoints_, 0);
    }
    bool Ended() const {
        std::lock_guard lock(mutex_);
        return ended_;
    }
    bool HasSound() const {
        std::lock_guard lock(mutex_);
        return hasSound_;
    }
    // The caller shares ownership, so the texture stays valid after Poll moves on to the next
    // picture.
    std::shared_ptr<const engine::Texture> Frame() const {
        std::lock_guard lock(mutex_);
        return shown_;
    }
    double SoundQueued() const { return voice_ ? voice_->QueuedSeconds() : 0.0; }
    bool DecodedAll() const {
        std::lock_guard lock(mutex_);
        return finished_;
    }
    int Width() const { return videoW_.load(); }
    int Height() const { return videoH_.load(); }

private:
    // ---- frame loop side, mutex held
    void TakeFront() {
        Picture& p = pictures_.front();
        // Compared before shownPass_ is overwritten below. The very first picture is not a loop
        // point, hence the test of shown_.
        if (shown_ && p.pass > shownPass_) ++loopPoints_;  // a new pass is on the screen
        shown_ = std::move(p.texture);
        shownPts_ = p.pts;
        shownPass_ = p.pass;
        shownPassStart_ = p.passStart;
        pictures_.pop_front();
    }
    // Time from the steady clock, for silent videos and for what remains after the sound is done.
    // While paused it stands still at ownBase_.
    double OwnClockLocked() const {
        if (!playing_) return ownBase_;
        return ownBase_ + std::chrono::duration<double>(SteadyClock::now() - ownStart_).count();
    }
    bool SoundDrainedLocked() const { return !hasSound_ || soundDone_.load(); }
    double ClockLocked() const {
        if (hasSound_ && voice_ && !soundDone_.load()) {
            // The voice counts from its own first sample, which may not be the start of the video:
            // sound that begins at 0.5 s and has played for 3 s puts the clock at 3.5.
            const double heard = firstSoundPts_ + voice_->PlayedSeconds();
            // the sound leads; the own clock follows it, so it takes over where the sound ends
            ownBase_ = heard;
            ownStart_ = SteadyClock::now();
            return heard;
        }
        return OwnClockLocked();
    }

    // ---- worker
    void Fail(const std::string& why) {
        // Logged before the mutex is taken, so the frame loop does not wait for the log.
        engine::LogWarning("Video: cannot play '" + address_ + "': " + why);
        std::lock_guard lock(mutex_);
        status_ = engine::VideoStream::Status::kFailed;
    }
    bool Stopping() {
        std::lock_guard lock(mutex_);
        return stop_;
    }
    // FFmpeg calls this during input and output and gives up when it returns 1. It reads the
    // atomic flag, so it needs no lock.
    static int Interrupt(void* self) { return static_cast<FfmpegStreamState*>(self)->stopFlag_.load() ? 1 : 0; }

    bool Open();
    void Run();
    void Close();
    bool ReadPacket();
    void DecodeVideo(AVPacket* packet);
    void DecodeAudio(AVPacket* packet);
    void PushPicture(AVFrame* frame);
    void QueueSound(AVFrame* frame);
    void QueueSilence(double seconds);
    void Rewind();
    double PtsOf(const AVFrame* frame, const AVStream* stream) const;

    const std::string address_;
    const FfmpegVideoOptions options_;
    // Used by both threads. The pointer itself changes only in Shutdown, after the join.
    std::unique_ptr<audio::StreamVoice> voice_;
    std::thread worker_;
    std::atomic<bool> stopFlag_{false};

    mutable std::mutex mutex_;  // guards what follows up to the worker's own part
    std::condition_variable changed_;
    bool stop_ = false;
    engine::VideoStream::Status status_ = engine::VideoStream::Status::kOpening;
    std::deque<Picture> pictures_;
    std::shared_ptr<const engine::Texture> shown_;
    double shownPts_ = 0.0, shownPassStart_ = 0.0;
    int shownPass_ = 0;
    int loopPoints_ = 0;
    bool playing_ = false;
    bool ended_ = false;
    bool finished_ = false;  // the worker has decoded the last picture of a pass that does not loop
    double endPts_ = 0.0;    // the end of the last picture so far
    double duration_ = 0.0;
    bool hasSound_ = false;
    double firstSoundPts_ = 0.0;
    mutable double ownBase_ = 0.0;
    mutable SteadyClock::time_point ownStart_{};
    std::atomic<bool> soundDone_{false};  // every sample queued has been heard, at the end

    // frame loop only
    bool muted_ = false, mutedSet_ = false;
    bool saidReady_ = false;
    const SteadyClock::time_point opened_ = SteadyClock::now();
    // Written by the frame loop and read by the worker in the middle of its work, so these are
    // atomic. The video size below goes the other way: Open sets it.
    std::atomic<bool> loop_{false};
    std::atomic<int> drawW_{0}, drawH_{0};
    std::atomic<int> videoW_{0}, videoH_{0};

    // worker only
    AVFormatContext* format_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    int videoIndex_ = -1, audioIndex_ = -1;
    SwsContext* sws_ = nullptr;
    SwrContext* swr_ = nullptr;
    // One frame serves both decoders in turn, so it is unreferenced after each use.
    AVFrame* frame_ = nullptr;
    double startTime_ = 0.0;  // the container's first time, taken away from every time
    double passStart_ = 0.0;  // where the current pass starts on the clock of every pass
    double passEnd_ = 0.0;    // the latest end of a picture or a sound block in this pass
    double soundEnd_ = 0.0;   // the end of the sound queued so far, on that clock
    // Set once for the whole stream, not once a pass: later passes go on from soundEnd_, and
    // firstSoundPts_ must not move while the voice keeps counting.
    bool soundStarted_ = false;
    int pass_ = 0;
    // The rate handed to the voice; 0 until the first sound frame has set up the resampler.
    int outRate_ = 0;
    std::deque<PacketPtr> videoPackets_, audioPackets_;
    // The sizes of the packets in both queues added up. A packet that enters or leaves a queue
    // must change it, or the memory bound in Run goes wrong.
    std::size_t packetBytes_ = 0;
    bool eof_ = false;
    // Scratch space for interleaved 16-bit stereo, two values per sample frame, reused from block
    // to block.
    std::vector<std::int16_t> pcm_;
};

// Runs on the worker. On failure it may leave some members allocated; Run then calls Close, which
// copes with a partial set.
bool FfmpegStreamState::Open() {
    namespace fs = std::filesystem;
    // Fail returns nothing; the comma makes the whole expression false, so each failure is logged,
    // marked and returned in one line.
    if (address_.empty()) return Fail("no address"), false;
    if (address_.find("://") != std::string::npos) return Fail("only local files are played"), false;
    // With an error_code these calls report instead of throwing; an exception leaving the thread's
    // function would end the process.
    std::error_code ec;
    const fs::path path(address_);
    if (!fs::is_regular_file(path, ec)) return Fail("no such file"), false;
    if (fs::file_size(path, ec) == 0 || ec) return Fail("the file is empty"), false;

    QuietLibrary();
    // Allocated here and not by the open call, so the interrupt callback is in place before the
    // first read.
    format_ = avformat_alloc_context();
    if (!format_) return Fail("out of memory"), false;
    format_->interrupt_callback.callback = &FfmpegStreamState::Interrupt;
    format_->interrupt_callback.opaque = this;
    AVDictionary* opts = nullptr;
    // A container or playlist can name further resources; the whitelist keeps FFmpeg to the file
    // protocol for those too.
    av_dict_set(&opts, "protocol_whitelist", "file", 0);
    int rc = avformat_open_input(&format_, address_.c_str(), nullptr, &opts);
    // The open call leaves the options it did not use in the dictionary, so it is freed on success
    // and on failure.
    av_dict_free(&opts);
    if (rc < 0) {
        format_ = nullptr;  // freed by the failed open
        return Fail("not a video file (" + AvError(rc) + ")"), false;
    }
    if ((rc = avformat_find_stream_info(format_, nullptr)) < 0)
        return Fail("cannot read its streams (" + AvError(rc) + ")"), false;
    videoIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (videoIndex_ < 0) return Fail("it holds no video"), false;
    const AVCodecParameters* vp = format_->streams[videoIndex_]->codecpar;
    // Checked before a decoder is opened for it. PushPicture checks again, because a stream can
    // change its size midway.
    if (vp->width <= 0 || vp->height <= 0 || vp->width > options_.maxSide || vp->height > options_.maxSide)
        return Fail("its picture is " + std::to_string(vp->width) + " x " + std::to_string(vp->height) + " (at most " +
                    std::to_string(options_.maxSide) + " a side)"),
               false;
    // The context goes straight into the caller's member, so whatever a failed attempt allocated
    // can still be freed through it.
    const auto openDecoder = [this](int index, AVCodecContext*& ctx) {
        const AVCodecParameters* par = format_->streams[index]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (!codec) return false;
        ctx = avcodec_alloc_context3(codec);
        if (!ctx || avcodec_parameters_to_context(ctx, par) < 0) return false;
        ctx->thread_count = 2;
        ctx->pkt_timebase = format_->streams[index]->time_base;
        return avcodec_open2(ctx, codec, nullptr) >= 0;
    };
    if (!openDecoder(videoIndex_, video_)) return Fail("no decoder for its video"), false;
    videoW_ = vp->width;
    videoH_ = vp->height;
    if (voice_) {
        // Naming the video stream makes FFmpeg prefer sound that belongs to the same programme.
        audioIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, videoIndex_, nullptr, 0);
        if (audioIndex_ >= 0 && !openDecoder(audioIndex_, audio_)) {
            engine::LogLine("Video: '" + address_ + "' plays without sound (no decoder for it)");
            // Sound is optional: with audio_ null again, ReadPacket drops the sound packets and
            // Run skips its sound steps.
            avcodec_free_context(&audio_);
            audioIndex_ = -1;
        }
    }
    // FFmpeg gives both container times in microseconds. A file that starts at 1,400,000 has
    // startTime_ 1.4, so a picture stamped 1.44 s lands at 0.04.
    startTime_ = format_->start_time != AV_NOPTS_VALUE ? static_cast<double>(format_->start_time) / AV_TIME_BASE : 0.0;
    double duration = format_->duration > 0 ? static_cast<double>(format_->duration) / AV_TIME_BASE : 0.0;
    // Some containers give no length of their own. The stream's is in its own units: 900,000 ticks
    // of 1/90,000 s are 10 s. With neither, the duration stays 0.
    if (duration <= 0.0) {
        const AVStream* vs = format_->streams[videoIndex_];
        if (vs->duration > 0) duration = static_cast<double>(vs->duration) * av_q2d(vs->time_base);
    }
    frame_ = av_frame_alloc();
    if (!frame_) return Fail("out of memory"), false;
    // Published before Run reports kReady, so Poll finds hasSound_ settled when it first uses it.
    std::lock_guard lock(mutex_);
    duration_ = duration;
    hasSound_ = audioIndex_ >= 0 && voice_ != nullptr;
    return true;
}

// Frees what Open and the decoding steps created. It belongs to the worker, after its loop or a
// failed Open; members never allocated are null, which these calls accept.
void FfmpegStreamState::Close() {
    av_frame_free(&frame_);
    videoPackets_.clear();
    audioPackets_.clear();
    sws_freeContext(sws_);
    // sws_freeContext gets a copy of the pointer and cannot clear it, unlike the calls that take
    // an address.
    sws_ = nullptr;
    swr_free(&swr_);
    avcodec_free_context(&video_);
    avcodec_free_context(&audio_);
    if (format_) avformat_close_input(&format_);
}

double FfmpegStreamState::PtsOf(const AVFrame* frame, const AVStream* stream) const {
    // The best-effort time is FFmpeg's estimate when the stored stamps are missing or out of
    // order. The result counts from the start of the file, without passStart_, and -1 says there
    // is no time.
    const std::int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    if (ts == AV_NOPTS_VALUE) return -1.0;
    return static_cast<double>(ts) * av_q2d(stream->time_base) - startTime_;
}

// Puts the next packet in the queue of its stream and drops those of other streams. False means
// only that no packet could be allocated; the end of the file returns true with eof_ set.
bool FfmpegStreamState::ReadPacket() {
    PacketPtr packet(av_packet_alloc());
    if (!packet) return false;
    const int rc = av_read_frame(format_, packet.get());
    if (rc < 0) {
        eof_ = true;  // the end, or a file cut short: what was read plays
        return true;
    }
    if (packet->stream_index == videoIndex_) {
        packetBytes_ += static_cast<std::size_t>(packet->size);
        videoPackets_.push_back(std::move(packet));
    } else if (packet->stream_index == audioIndex_ && audio_) {
        packetBytes_ += static_cast<std::size_t>(packet->size);
        audioPackets_.push_back(std::move(packet));
    }
    return true;
}

void FfmpegStreamState::PushPicture(AVFrame* frame) {
    const AVStream* stream = format_->streams[videoIndex_];
    double pts = PtsOf(frame, stream);
    // Without a usable time the picture follows the latest end in this pass, or starts at 0 in an
    // empty one.
    if (pts < 0.0) pts = std::max(0.0, passEnd_ - passStart_);
    if (frame->width <= 0 || frame->height <= 0 || frame->width > options_.maxSide || frame->height > options_.maxSide)
        return;  // a picture that changed to an unsafe size is skipped
    int w = frame->width, h = frame->height;
    const int dw = drawW_.load(), dh = drawH_.load();
    if (dw > 0 && dh > 0) {
        // Pictures are only ever scaled down, each side on its own: a 1920 x 1080 frame asked for
        // at 640 x 2000 becomes 640 x 1080.
        w = std::clamp(dw, 1, frame->width);
        h = std::clamp(dh, 1, frame->height);
    }
    // Keeps the scaler while sizes and format stay the same, otherwise frees it and makes another,
    // so the result must replace sws_.
    sws_ = sws_getCachedContext(sws_, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), w, h,
                                AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws_) return;
    auto texture = std::make_shared<engine::Texture>();
    texture->width = w;
    texture->height = h;
    texture->rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4u);
    std::uint8_t* dst[4] = {texture->rgba.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {w * 4, 0, 0, 0};
    if (sws_scale(sws_, frame->data, frame->linesize, 0, frame->height, dst, dstStride) <= 0) return;
    texture->version = g_pictureVersion.fetch_add(1);
    double frameLength = 0.0;
    if (frame->pkt_duration > 0) frameLength = static_cast<double>(frame->pkt_duration) * av_q2d(stream->time_base);
    // Without a packet duration the average frame rate decides, and without that 25 a second,
    // which makes 0.04 s. A length is needed so the last picture has an end.
    if (frameLength <= 0.0) {
        const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : AVRational{25, 1};
        frameLength = av_q2d(av_inv_q(rate));
    }
    const double at = passStart_ + pts;
    passEnd_ = std::max(passEnd_, at + frameLength);
    // Locked only now, so the frame loop does not wait while the picture is converted.
    std::lock_guard lock(mutex_);
    pictures_.push_back({at, passStart_, pass_, std::move(texture)});
    // This takes the picture's start; Run raises it to the end of the pass once the last picture
    // is decoded.
    endPts_ = std::max(endPts_, at);
}

void FfmpegStreamState::QueueSilence(double seconds) {
    // outRate_ is 0 until real sound has been converted, so silence cannot come first.
    if (seconds <= 0.0 || outRate_ <= 0 || !voice_) return;
    const auto frames = static_cast<std::size_t>(std::min(seconds, 2.0) * outRate_);
    // Two values per frame for stereo: half a second at 48,000 Hz is 24,000 frames and 96,000
    // bytes.
    pcm_.assign(frames * 2u, 0);
    voice_->Queue(pcm_.data(), frames, outRate_);
    soundEnd_ += static_cast<double>(frames) / outRate_;
}

void FfmpegStreamState::QueueSound(AVFrame* frame) {
    if (frame->sample_rate <= 0 || frame->nb_samples <= 0) return;
    // Built from the first decoded frame, whose format is certain by then, and kept for later
    // passes. A rate of 44,100 passes unchanged, 384,000 is brought down to 192,000.
    if (!swr_) {
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        outRate_ = std::clamp(frame->sample_rate, 8000, 192000);
        if (swr_alloc_set_opts2(&swr_, &stereo, AV_SAMPLE_FMT_S16, outRate_, &frame->ch_layout,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
            swr_init(swr_) < 0) {
            // Back to null, so the next frame tries again instead of using a half-made resampler.
            swr_free(&swr_);
            return;
        }
    }
    // An upper bound that includes samples the resampler still holds; swr_convert then says how
    // many it really wrote.
    const int room = swr_get_out_samples(swr_, frame->nb_samples);
    if (room <= 0) return;
    pcm_.resize(static_cast<std::size_t>(room) * 2u);
    auto* out = reinterpret_cast<std::uint8_t*>(pcm_.data());
    const int got =
        swr_convert(swr_, &out, room, const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
    if (got <= 0) return;
    if (!soundStarted_) {
        const double pts = PtsOf(frame, format_->streams[audioIndex_]);
        soundStarted_ = true;
        // A missing or negative time counts as 0, so the sound starts no earlier than its pass.
        soundEnd_ = passStart_ + std::max(pts, 0.0);
        std::lock_guard lock(mutex_);
        firstSoundPts_ = soundEnd_;
    }
    voice_->Queue(pcm_.data(), static_cast<std::size_t>(got), outRate_);
    // Counted in samples queued, not taken from later timestamps, so it agrees with the time the
    // voice will have played.
    soundEnd_ += static_cast<double>(got) / outRate_;
    passEnd_ = std::max(passEnd_, soundEnd_);
}

void FfmpegStreamState::DecodeVideo(AVPacket* packet) {
    // A null packet tells the decoder to hand out what it still holds, so that call goes on to the
    // loop. One packet can give no picture or several, so the queue may pass its limit a little.
    if (avcodec_send_packet(video_, packet) < 0 && packet) return;  // a damaged packet is skipped
    while (avcodec_receive_frame(video_, frame_) >= 0) {
        PushPicture(frame_);
        av_frame_unref(frame_);
    }
}

void FfmpegStreamState::DecodeAudio(AVPacket* packet) {
    if (avcodec_send_packet(audio_, packet) < 0 && packet) return;
    while (avcodec_receive_frame(audio_, frame_) >= 0) {
        QueueSound(frame_);
        av_frame_unref(frame_);
    }
}

void FfmpegStreamState::Rewind() {
    // The next pass starts where this one ended, on both clocks: sound shorter than the
    // pictures is made up with silence, so the two stay together pass after pass.
    if (audio_ && soundStarted_ && soundEnd_ < passEnd_) QueueSilence(passEnd_ - soundEnd_);
    passStart_ = std::max(passEnd_, soundStarted_ ? soundEnd_ : passEnd_);
    passEnd_ = passStart_;
    ++pass_;
    // Stream -1 makes the seek use microseconds, the unit of start_time. Backward lands on a point
    // at or before the start, not after it.
    const std::int64_t start = format_->start_time != AV_NOPTS_VALUE ? format_->start_time : 0;
    av_seek_frame(format_, -1, start, AVSEEK_FLAG_BACKWARD);
    // A decoder that was drained with a null packet takes no more input until it is flushed.
    avcodec_flush_buffers(video_);
    if (audio_) avcodec_flush_buffers(audio_);
    videoPackets_.clear();
    audioPackets_.clear();
    packetBytes_ = 0;
    eof_ = false;
}

void FfmpegStreamState::Run() {
    if (!Open()) {
        Close();
        return;
    }
    // The flushed flags make sure each decoder is drained once a pass; both are cleared again
    // after Rewind.
    bool videoFlushed = false, audioFlushed = false, ready = false;
    while (true) {
        {
            std::lock_guard lock(mutex_);
            if (stop_) break;
        }
        bool progressed = false;
        // sound: keep about audioAhead queued
        if (audio_ && voice_) {
            while (!audioPackets_.empty() && voice_->QueuedSeconds() < options_.audioAhead) {
                PacketPtr p = std::move(audioPackets_.front());
                audioPackets_.pop_front();
                packetBytes_ -= static_cast<std::size_t>(p->size);
                DecodeAudio(p.get());
                progressed = true;
            }
            if (eof_ && audioPackets_.empty() && !audioFlushed) {
                DecodeAudio(nullptr);
                audioFlushed = true;
                progressed = true;
            }
        }
        // pictures: keep a few decoded
        std::size_t queued = 0;
        {
            std::lock_guard lock(mutex_);
            queued = pictures_.size();
        }
        // At least one place, so an option of 0 or less cannot stop decoding. One packet is
        // decoded a round, which lets the sound be topped up between pictures.
        const bool room = queued < static_cast<std::size_t>(std::max(options_.frameQueue, 1));
        if (room && !videoPackets_.empty()) {
            PacketPtr p = std::move(videoPackets_.front());
            videoPackets_.pop_front();
            packetBytes_ -= static_cast<std::size_t>(p->size);
            DecodeVideo(p.get());
            progressed = true;
        } else if (room && eof_ && videoPackets_.empty() && !videoFlushed) {
            DecodeVideo(nullptr);
            videoFlushed = true;
            progressed = true;
        }
        if (!ready) {
            std::lock_guard lock(mutex_);
            // Poll takes no pictures before kReady, so an empty queue at the end of the file means
            // that none was ever decoded.
            if (!pictures_.empty() || (eof_ && videoFlushed)) {
                ready = true;
                if (pictures_.empty()) {
                    engine::LogWarning("Video: cannot play '" + address_ + "': no picture could be decoded");
                    status_ = engine::VideoStream::Status::kFailed;
                    break;
                }
                status_ = engine::VideoStream::Status::kReady;
            }
        }
        // demux what is wanted next, within the bounds
        const bool wantVideo = videoPackets_.empty() && room;
        const bool wantAudio =
            audio_ && audioPackets_.empty() && voice_ && voice_->QueuedSeconds() < options_.audioAhead;
        const bool within =
            videoPackets_.size() + audioPackets_.size() < static_cast<std::size_t>(options_.maxPackets) &&
            packetBytes_ < options_.maxPacketBytes;
        if (!eof_ && (wantVideo || wantAudio) && within) {
            if (!ReadPacket()) break;
            progressed = true;
        }
        // the end of a pass
        const bool drained = eof_ && videoFlushed && (!audio_ || audioFlushed) && videoPackets_.empty();
        if (drained) {
            if (loop_.load()) {
                Rewind();
                videoFlushed = audioFlushed = false;
                progressed = true;
            } else {
                std::lock_guard lock(mutex_);
                finished_ = true;
                // For 2 s at 25 pictures a second the last picture starts at 1.96; this moves the
                // end to 1.999, so it stays up for its full 0.04 s.
                endPts_ = std::max(endPts_, passEnd_ - 1e-3);
            }
            // Nothing left in the voice means the last sample was heard, and the own clock takes
            // over. audio_ exists only when there is a voice, so voice_ needs no test here.
            if (audio_ && voice_->QueuedSeconds() <= 0.0 && !loop_.load()) soundDone_ = true;
        }
        if (audio_ && !voice_->Alive()) soundDone_ = true;  // the output went: the own clock leads
        if (!progressed) {
            std::unique_lock lock(mutex_);
            // Only a stop ends this wait early; room in the picture queue or sound played out is
            // noticed on the next round, at most about 5 ms later.
            changed_.wait_for(lock, std::chrono::milliseconds(5), [this] { return stop_; });
        }
    }
    Close();
}

// ------------------------------------------------------------------ the stream and backend

FfmpegVideoStream::FfmpegVideoStream(std::shared_ptr<FfmpegStreamState> state) : state_(std::move(state)) {}
// Waits for the worker to end; the interrupt callback keeps a read in progress from holding this
// up.
FfmpegVideoStream::~FfmpegVideoStream() { state_->Shutdown(); }

engine::VideoStream::Status FfmpegVideoStream::Poll() { return state_->Poll(); }
double FfmpegVideoStream::Duration() const { return state_->Duration(); }
void FfmpegVideoStream::Play() { state_->Play(); }
void FfmpegVideoStream::Pause() { state_->Pause(); }
void FfmpegVideoStream::SetMuted(bool muted) { state_->SetMuted(muted); }
void FfmpegVideoStream::SetLoop(bool loop) { state_->SetLoop(loop); }
double FfmpegVideoStream::Time() const { return state_->Time(); }
int FfmpegVideoStream::TakeLoopPoints() { return state_->TakeLoopPoints(); }
bool FfmpegVideoStream::Ended() const { return state_->Ended(); }
std::shared_ptr<const engine::Texture> FfmpegVideoStream::Frame() const { return state_->Frame(); }
void FfmpegVideoStream::SetDrawSize(int width, int height) { state_->SetDrawSize(width, height); }
bool FfmpegVideoStream::HasSound() const { return state_->HasSound(); }
double FfmpegVideoStream::Clock() const { return state_->Clock(); }
double FfmpegVideoStream::ShownPts() const { return state_->ShownPts(); }
double FfmpegVideoStream::SoundQueued() const { return state_->SoundQueued(); }
bool FfmpegVideoStream::DecodedAll() const { return state_->DecodedAll(); }
int FfmpegVideoStream::VideoWidth() const { return state_->Width(); }
int FfmpegVideoStream::VideoHeight() const { return state_->Height(); }

FfmpegVideoBackend::FfmpegVideoBackend(audio::AudioOutput* audio, FfmpegVideoOptions options)
    : audio_(audio), options_(options) {}

FfmpegVideoBackend::~FfmpegVideoBackend() {
    // Another backend may have been installed since, and that one must stay.
    if (engine::GetVideoBackend() == this) engine::SetVideoBackend(nullptr);
    std::lock_guard lock(mutex_);
    // Streams may outlive the backend. Stopping them here releases their voices; the stream
    // objects stay usable, but without a worker.
    for (const auto& weak : streams_)
        if (auto state = weak.lock()) state->Shutdown();
    streams_.clear();
}

// Does not wait for the file: a bad address still gives a stream, and its Poll later returns
// kFailed.
std::unique_ptr<FfmpegVideoStream> FfmpegVideoBackend::OpenFfmpeg(const std::string& address) {
    std::unique_ptr<audio::StreamVoice> voice = audio_ ? audio_->OpenStream() : nullptr;
    auto state = std::make_shared<FfmpegStreamState>(address, options_, std::move(voice));
    {
        std::lock_guard lock(mutex_);
        // Streams already destroyed leave expired entries; clearing them at each opening keeps the
        // list from growing.
        std::erase_if(streams_, [](const std::weak_ptr<FfmpegStreamState>& w) { return w.expired(); });
        streams_.push_back(state);
    }
    state->Start();
    return std::make_unique<FfmpegVideoStream>(std::move(state));
}

std::unique_ptr<engine::VideoStream> FfmpegVideoBackend::Open(const std::string& address) {
    return OpenFfmpeg(address);
}

}  // namespace platform::video
