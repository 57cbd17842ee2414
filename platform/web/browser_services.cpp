/*
 * Connects the game's ports for preferences, downloads, reachability, links, vibration and event
 * output to the page. The JavaScript bodies trade ints, doubles and UTF-8 pointers into the wasm
 * heap; the C++ below wraps them and turns their codes into optionals, bools and log lines.
 * Downloads use emscripten_fetch instead: Start hands a heap record to the browser, and
 * FetchAnswered takes it back and calls the caller's function.
 */
#include "platform/web/browser_services.h"

#include <emscripten.h>
#include <emscripten/fetch.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/log.h"
#include "ports/retry_after.h"

// ---- the page's side, in JavaScript ---------------------------------------------------------

// A string the caller frees; null when the key is absent. *status: 0 read, 1 absent, 2 refused.
// clang-format off
EM_JS(char*, heptad_storage_get, (const char* key, int* status), {
    try {
        var v = window.localStorage.getItem(UTF8ToString(key));
        if (v === null) { HEAP32[status >> 2] = 1; return 0; }
        // lengthBytesUTF8 leaves out the terminator, so one byte is added: "é" measures 2 and
        // takes 3.
        var n = lengthBytesUTF8(v) + 1;
        var p = _malloc(n);
        stringToUTF8(v, p, n);
        HEAP32[status >> 2] = 0;
        return p;
    } catch (e) {
        // Touching localStorage can itself throw when the browser blocks it; status 2 lets Get
        // tell that apart from a missing key.
        HEAP32[status >> 2] = 2;
        return 0;
    }
});

// setItem reports a full quota or blocked storage only by throwing, so reaching the first return
// means the value was stored.
EM_JS(int, heptad_storage_set, (const char* key, const char* value), {
    try {
        window.localStorage.setItem(UTF8ToString(key), UTF8ToString(value));
        return 1;
    } catch (e) {
        return 0;
    }
});

// Keeps the int at `flag` equal to navigator.onLine (1 or 0) from now on.
EM_JS(void, heptad_watch_online, (int* flag), {
    var set = function() { HEAP32[flag >> 2] = navigator.onLine ? 1 : 0; };
    set();
    window.addEventListener('online', set);
    window.addEventListener('offline', set);
});

EM_JS(int, heptad_open_window, (const char* address), {
    try {
        var w = window.open(UTF8ToString(address), '_blank', 'noopener,noreferrer');
        // With noopener the browser returns null even when the tab opened; only a throw means refused.
        return 1;
    } catch (e) {
        return 0;
    }
});

EM_JS(int, heptad_can_vibrate, (), {
    return (typeof navigator !== 'undefined' && typeof navigator.vibrate === 'function') ? 1 : 0;
});

// `pattern` holds n doubles: vibrate, pause, vibrate, ... in milliseconds.
EM_JS(void, heptad_vibrate, (const double* pattern, int n), {
    if (typeof navigator.vibrate !== 'function') return;
    var list = [];
    for (var i = 0; i < n; ++i) list.push(HEAPF64[(pattern >> 3) + i]);
    try { navigator.vibrate(list.length === 1 ? list[0] : list); } catch (e) {}
});

// A character device at `path` that prints every line written to it with console.log.
EM_JS(int, heptad_console_device, (const char* path), {
    try {
        var name = UTF8ToString(path);
        // Bytes since the last newline. Decoding waits for the whole line, so a multi-byte
        // character split between two writes still prints correctly.
        var pending = [];
        var flush = function() {
            if (pending.length) console.log(UTF8ArrayToString(pending, 0));
            pending = [];
        };
        // FS looks drivers up by this number, so another device registered as 64, 7 would replace
        // this one.
        var id = FS.makedev(64, 7);
        FS.registerDevice(id, {
            open: function(stream) {},
            close: function(stream) { flush(); },
            read: function() { return 0; },
            write: function(stream, buffer, offset, length) {
                // Byte 10 is the newline, dropped because console.log ends its own line. Writing
                // "a\nb" prints "a" and keeps "b" until the next newline or the close.
                for (var i = 0; i < length; ++i) {
                    var c = buffer[offset + i];
                    if (c === 10) flush(); else pending.push(c);
                }
                return length;
            },
            llseek: function(stream, offset, whence) { return 0; }
        });
        // mkdev fails on a name that exists, so an earlier file goes first; unlink throws when
        // there is none, which is fine here.
        try { FS.unlink(name); } catch (e) {}
        FS.mkdev(name, id);
        return 1;
    } catch (e) {
        return 0;
    }
});
// clang-format on

namespace platform::web {

// ---- localStorage ---------------------------------------------------------------------------

std::optional<std::string> LocalStorage::Get(const std::string& key) {
    int status = 1;
    char* text = heptad_storage_get(key.c_str(), &status);
    // An absent key is normal on a first run, so only a refused read is logged. Both end as
    // nullopt.
    if (status == 2) engine::LogLine("prefs: localStorage cannot be read (switched off?); starting with defaults");
    // A stored empty value still gets a one-byte buffer, so it returns as an empty string and not
    // as nullopt.
    if (!text) return std::nullopt;
    std::string out(text);
    std::free(text);
    return out;
}

// Key and value cross as null-terminated UTF-8, so neither may contain a null byte.
bool LocalStorage::Set(const std::string& key, const std::string& value) {
    return heptad_storage_set(key.c_str(), value.c_str()) != 0;
}

// ---- fetch ----------------------------------------------------------------------------------

namespace {

// One download in flight: what the answer needs, kept until the browser calls back.
struct PendingFetch {
    // A copy, since the caller's request may be gone when the answer arrives; ResponseOf needs its
    // maxBytes.
    KorvanMobileAds::WebRequest request;
    // May be empty; it is tested before each call.
    std::function<void(KorvanMobileAds::WebResponse)> done;
};

// Must run before the fetch is closed, because it copies the body and headers out of it. A body of
// exactly maxBytes passes; one byte more yields only the error.
KorvanMobileAds::WebResponse ResponseOf(const emscripten_fetch_t* fetch, const KorvanMobileAds::WebRequest& request) {
    KorvanMobileAds::WebResponse response;
    // Status 0: no response at all (network down, refused by CORS, timed out).
    if (fetch->status == 0) {
        response.error = std::string("no response (") +
                         (fetch->statusText[0] ? fetch->statusText : "network error, timeout or CORS") + ")";
    } else if (static_cast<std::size_t>(fetch->numBytes) > request.maxBytes) {
        response.error = "the response is larger than " + std::to_string(request.maxBytes) + " bytes";
    } else {
        response.transportOk = true;
        response.status = fetch->status;
        if (fetch->data && fetch->numBytes > 0)
            response.body.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
        // These two statuses are the ones that commonly carry Retry-After, so other answers skip
        // copying the headers.
        if (response.status == 429 || response.status == 503) {
            const std::size_t length =
                emscripten_fetch_get_response_headers_length(const_cast<emscripten_fetch_t*>(fetch));
            // The extra byte is room for a terminating null; the resize below cuts the string back
            // to the reported length.
            std::string headers(length + 1, '\0');
            emscripten_fetch_get_response_headers(const_cast<emscripten_fetch_t*>(fetch), headers.data(),
                                                  headers.size());
            headers.resize(length);
            // The current time is needed because Retry-After may hold a date instead of a number
            // of seconds.
            response.retryAfterSeconds =
                KorvanMobileAds::RetryAfterFromHeaders(headers, std::chrono::system_clock::now());
        }
        // An HTTP error keeps its status and body and gains an error text, with transportOk still
        // true.
        if (!response.ok()) response.error = "HTTP " + std::to_string(response.status);
    }
    return response;
}

// The browser's answer (success and failure alike: an HTTP error status is still an answer),
// on the page's event loop.
void FetchAnswered(emscripten_fetch_t* fetch) {
    // Takes back the record that Start released, so it is freed when this function returns.
    std::unique_ptr<PendingFetch> pending(static_cast<PendingFetch*>(fetch->userData));
    KorvanMobileAds::WebResponse response = ResponseOf(fetch, pending->request);
    // Frees the fetch and its data, so nothing may read them afterwards. Closing before the
    // callback means the download's memory is not held while the caller's code runs.
    emscripten_fetch_close(fetch);
    if (pending->done) pending->done(std::move(response));
}

}  // namespace

KorvanMobileAds::WebResponse FetchWebClient::Get(const KorvanMobileAds::WebRequest&) {
    KorvanMobileAds::WebResponse response;
    response.error = "a blocking download cannot run in the page (use Start)";
    return response;
}

void FetchWebClient::Start(const KorvanMobileAds::WebRequest& request,
                           std::function<void(KorvanMobileAds::WebResponse)> done) {
    auto pending = std::make_unique<PendingFetch>(PendingFetch{request, std::move(done)});
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, "GET");
    // LOAD_TO_MEMORY puts the body in fetch->data, where ResponseOf looks for it. REPLACE goes to
    // the network without first looking for a copy in IndexedDB.
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY | EMSCRIPTEN_FETCH_REPLACE;
    // Seconds to milliseconds: 2.5 gives 2500. Zero or less gives 0, meaning no time limit.
    attr.timeoutMSecs = request.timeoutSeconds > 0 ? static_cast<unsigned long>(request.timeoutSeconds * 1000.0) : 0;
    // Success and failure share one handler, since ResponseOf tells them apart by status.
    attr.onsuccess = FetchAnswered;
    attr.onerror = FetchAnswered;
    attr.userData = pending.get();
    if (emscripten_fetch(&attr, request.url.c_str())) {
        pending.release();  // FetchAnswered owns it now
        return;
    }
    // No browser callback follows on this path and the record is still owned here, so the caller
    // is answered before Start returns.
    KorvanMobileAds::WebResponse refused;
    refused.error = "the browser refused the request";
    if (pending->done) pending->done(std::move(refused));
}

// ---- reachability ---------------------------------------------------------------------------

BrowserReachability::BrowserReachability() {
    static_assert(sizeof(std::atomic<int>) == sizeof(int), "the page writes the flag as a plain int");
    // Sets the flag at once, then on each online or offline event. The listeners keep this address
    // and are never removed, so the object must outlive the page's use of them.
    heptad_watch_online(reinterpret_cast<int*>(&online_));
}

bool BrowserReachability::IsReachable() {
    // The forced flag wins over the browser's. True means only that the browser sees a network; a
    // download can still fail.
    return !forceOffline_.load(std::memory_order_relaxed) && online_.load(std::memory_order_acquire) != 0;
}

// ---- links ----------------------------------------------------------------------------------

bool BrowserLinkOpener::Open(const std::string& address) {
    // window.open accepts other schemes too, javascript: among them, so the check comes before the
    // page sees the address.
    if (!KorvanMobileAds::IsOpenableAddress(address)) {
        engine::LogLine(std::string("Link opener: refused \"") + address +
                        "\" (only http and https addresses are opened)");
        return false;
    }
    if (!heptad_open_window(address.c_str())) {
        engine::LogLine("Link opener: the browser refused to open \"" + address + "\"");
        return false;
    }
    return true;
}

// ---- vibration ------------------------------------------------------------------------------

void BrowserVibrator::Vibrate(std::int64_t milliseconds) {
    if (!HasVibrator()) {
        KorvanMobileAds::LoggingVibrator().Vibrate(milliseconds);
        return;
    }
    // Negative durations become 0, and the browser takes 0 as a request to stop vibrating.
    const double ms = static_cast<double>(milliseconds > 0 ? milliseconds : 0);
    heptad_vibrate(&ms, 1);
}

void BrowserVibrator::Vibrate(const std::vector<std::int64_t>& pattern, int repeat) {
    if (!HasVibrator()) {
        KorvanMobileAds::LoggingVibrator().Vibrate(pattern, repeat);
        return;
    }
    // The phone's pattern starts with a pause, the browser's with a vibration: a zero-length
    // vibration first keeps the timing. The browser cannot repeat; the pattern plays once.
    std::vector<double> list{0.0};
    // For example, {100, 200, 50} becomes {0, 100, 200, 50}: pause 100, vibrate 200, pause 50. A
    // negative entry becomes 0 instead of being dropped, which would swap the pauses and
    // vibrations after it.
    for (const std::int64_t p : pattern) list.push_back(static_cast<double>(p > 0 ? p : 0));
    heptad_vibrate(list.data(), static_cast<int>(list.size()));
}

void BrowserVibrator::Cancel() {
    // A lone 0 reaches navigator.vibrate as a plain number and ends whatever is playing.
    const double zero = 0.0;
    if (HasVibrator()) heptad_vibrate(&zero, 1);
}

bool BrowserVibrator::HasVibrator() const { return heptad_can_vibrate() != 0; }

// ---- analytics ------------------------------------------------------------------------------

bool RouteLinesToConsole(const std::filesystem::path& file) {
    std::error_code ec;
    // The folder must exist before the device is created in it. With the error code, a failure
    // lands in the log line below instead of throwing.
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec || !heptad_console_device(file.c_str())) {
        engine::LogLine("Analytics: cannot route " + file.string() + " to the console; events stay in that file");
        return false;
    }
    return true;
}

}  // namespace platform::web
