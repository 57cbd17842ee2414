#include "platform/web/browser_image_decoder.h"

#include <emscripten.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "engine/log.h"

// ---- the page's side, in JavaScript ---------------------------------------------------------

// Starts decoding `size` bytes at `data` (copied at once). When the browser has answered,
// sets the int at `state` to 1 (pixels ready) or 2 (no image), unless the job was forgotten
// first. Runs on the page's event loop, like every browser callback.
// clang-format off
EM_JS(void, heptad_image_start, (int id, const char* data, int size, int maxSide, int* state), {
    var jobs = Module.heptadImageJobs || (Module.heptadImageJobs = {});
    var job = { pixels: 0, width: 0, height: 0, reason: "" };
    jobs[id] = job;
    var finish = function(ok, reason) {
        if (jobs[id] !== job) {  // forgotten: nobody reads the answer
            if (job.pixels) _free(job.pixels);
            job.pixels = 0;
            return;
        }
        job.reason = reason || "";
        Atomics.store(HEAP32, state >> 2, ok ? 1 : 2);
    };
    var fail = function(e) {
        finish(false, 'the browser cannot decode it (' + (e && e.message ? e.message : e) + ')');
    };
    try {
        var bytes = HEAPU8.slice(data, data + size);
        var blob = new Blob([bytes]);
        createImageBitmap(blob, { premultiplyAlpha: 'none', colorSpaceConversion: 'none' }).then(function(bitmap) {
            try {
                var w = bitmap.width, h = bitmap.height;
                if (jobs[id] !== job) { bitmap.close(); return; }
                if (w <= 0 || h <= 0 || w > maxSide || h > maxSide) {
                    bitmap.close();
                    finish(false, 'picture of ' + w + ' by ' + h + ' is empty or larger than ' + maxSide +
                                  ' on a side');
                    return;
                }
                var canvas;
                if (typeof OffscreenCanvas !== 'undefined') {
                    canvas = new OffscreenCanvas(w, h);
                } else {
                    canvas = document.createElement('canvas');
                    canvas.width = w;
                    canvas.height = h;
                }
                var ctx = canvas.getContext('2d');
                ctx.drawImage(bitmap, 0, 0);
                bitmap.close();
                var image = ctx.getImageData(0, 0, w, h);
                var p = _malloc(w * h * 4);
                if (!p) { finish(false, 'no memory for ' + w + ' by ' + h + ' pixels'); return; }
                HEAPU8.set(image.data, p);  // HEAPU8 read after _malloc: the heap may have grown
                job.pixels = p;
                job.width = w;
                job.height = h;
                finish(true, "");
            } catch (e) {
                fail(e);
            }
        }, fail);
    } catch (e) {
        fail(e);
    }
});

// The pixels of a finished job (the caller frees them) with their size; 0 when there are none.
EM_JS(std::uint8_t*, heptad_image_take, (int id, int* width, int* height), {
    var job = Module.heptadImageJobs && Module.heptadImageJobs[id];
    if (!job || !job.pixels) return 0;
    var p = job.pixels;
    job.pixels = 0;
    HEAP32[width >> 2] = job.width;
    HEAP32[height >> 2] = job.height;
    return p;
});

// Why a job has no image, as a string the caller frees.
EM_JS(char*, heptad_image_reason, (int id), {
    var job = Module.heptadImageJobs && Module.heptadImageJobs[id];
    var text = job && job.reason ? job.reason : 'no image';
    var n = lengthBytesUTF8(text) + 1;
    var p = _malloc(n);
    if (p) stringToUTF8(text, p, n);
    return p;
});

// Drops a job: an answer still to come is thrown away, pixels not taken are freed.
EM_JS(void, heptad_image_forget, (int id), {
    var jobs = Module.heptadImageJobs;
    if (!jobs || !jobs[id]) return;
    if (jobs[id].pixels) _free(jobs[id].pixels);
    delete jobs[id];
});
// clang-format on

namespace platform::web {

using KorvanMobileAds::DecodedImage;
using KorvanMobileAds::ImageLimits;

namespace {

class BrowserJob final : public KorvanMobileAds::ImageDecodeJob {
public:
    BrowserJob() : id_(++lastId_) {}
    ~BrowserJob() override { heptad_image_forget(id_); }  // before `state_` goes
    BrowserJob(const BrowserJob&) = delete;
    BrowserJob& operator=(const BrowserJob&) = delete;

    void Start(const std::string& bytes, const ImageLimits& limits) {
        static_assert(sizeof(std::atomic<int>) == sizeof(int), "the page writes the flag as a plain int");
        heptad_image_start(id_, bytes.data(), static_cast<int>(bytes.size()), limits.maxSide,
                           reinterpret_cast<int*>(&state_));
    }
    bool Done() const override { return state_.load(std::memory_order_acquire) != 0; }
    DecodedImage Take() override {
        DecodedImage out;
        int w = 0, h = 0;
        std::uint8_t* pixels = state_.load(std::memory_order_acquire) == 1 ? heptad_image_take(id_, &w, &h) : nullptr;
        if (pixels && w > 0 && h > 0) {
            auto texture = std::make_shared<engine::Texture>();
            texture->width = w;
            texture->height = h;
            texture->rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4u);
            texture->version = 1;
            out.texture = std::move(texture);
        } else if (char* reason = heptad_image_reason(id_)) {
            out.reason = reason;
            std::free(reason);
        } else {
            out.reason = "no image";
        }
        std::free(pixels);
        return out;
    }

private:
    static inline int lastId_ = 0;
    const int id_;
    alignas(4) std::atomic<int> state_{0};  // 0 decoding, 1 pixels ready, 2 no image
};

}  // namespace

std::shared_ptr<KorvanMobileAds::ImageDecodeJob> BrowserImageDecoder::Decode(std::string bytes,
                                                                             const ImageLimits& limits) {
    std::string refusal = KorvanMobileAds::RefuseBeforeDecoding(bytes, limits);
    // The browser would decode whatever the header claims: a picture whose size cannot be
    // read from its header is not handed over at all.
    if (refusal.empty() && !KorvanMobileAds::ReadImageSize(bytes)) refusal = "no picture size in its header";
    if (!refusal.empty())
        return std::make_shared<KorvanMobileAds::FinishedImageJob>(DecodedImage{nullptr, std::move(refusal)});
    auto job = std::make_shared<BrowserJob>();
    job->Start(bytes, limits);
    return job;
}

}  // namespace platform::web

// ---- a test hook --------------------------------------------------------------------------

namespace {
std::map<int, std::shared_ptr<KorvanMobileAds::ImageDecodeJob>>& ProbeJobs() {
    static std::map<int, std::shared_ptr<KorvanMobileAds::ImageDecodeJob>> jobs;
    return jobs;
}
}  // namespace

extern "C" {

// For the browser tests: decodes `size` bytes at `data` through the game's image decoding
// service, with the game's default limits. Returns a handle for heptad_image_probe_result,
// or 0 when the game has no decoder.
EMSCRIPTEN_KEEPALIVE int heptad_image_probe_start(const char* data, int size) {
    static int lastHandle = 0;
    KorvanMobileAds::ImageDecoder* decoder = KorvanMobileAds::ImageDecoders::Get();
    if (!decoder || !data || size < 0) return 0;
    ProbeJobs()[++lastHandle] = decoder->Decode(std::string(data, static_cast<std::size_t>(size)), {});
    return lastHandle;
}

// JSON: {"done":false} while decoding; then, once, {"done":true,"width":..,"height":..,
// "reason":"..","rgba":[..]} (the pixels for pictures of at most 4096 pixels). Valid until
// the next call.
EMSCRIPTEN_KEEPALIVE const char* heptad_image_probe_result(int handle) {
    static std::string text;
    auto& jobs = ProbeJobs();
    auto it = jobs.find(handle);
    if (it == jobs.end()) {
        text = "{\"done\":true,\"width\":0,\"height\":0,\"reason\":\"unknown handle\",\"rgba\":[]}";
        return text.c_str();
    }
    if (!it->second->Done()) {
        text = "{\"done\":false}";
        return text.c_str();
    }
    const KorvanMobileAds::DecodedImage result = it->second->Take();
    jobs.erase(it);
    std::string reason;
    for (const char c : result.reason) {
        if (c == '"' || c == '\\') reason.push_back('\\');
        if (static_cast<unsigned char>(c) >= 0x20) reason.push_back(c);
    }
    const engine::Texture* t = result.texture.get();
    text = "{\"done\":true,\"width\":" + std::to_string(t ? t->width : 0) +
           ",\"height\":" + std::to_string(t ? t->height : 0) + ",\"reason\":\"" + reason + "\",\"rgba\":[";
    if (t && static_cast<long>(t->width) * t->height <= 4096) {
        for (std::size_t i = 0; i < t->rgba.size(); ++i) {
            if (i) text += ",";
            text += std::to_string(t->rgba[i]);
        }
    }
    text += "]}";
    return text.c_str();
}

}  // extern "C"
