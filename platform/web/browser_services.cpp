#include "platform/web/browser_services.h"

#include <emscripten.h>

#include <chrono>
#include <cstdlib>
#include <map>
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

// Inside the Android package the activity gives the page an opener of its own (a JavaScript
// interface no web page can have): it hands the address to the phone (browser, store app, or
// the store's web page when no store app is there) and answers whether anything opened it.
EM_JS(int, heptad_package_links, (), {
    return (typeof window.HeptadLinks === 'object' && window.HeptadLinks !== null &&
            typeof window.HeptadLinks.open === 'function') ? 1 : 0;
});

EM_JS(int, heptad_package_open, (const char* address), {
    try {
        return window.HeptadLinks.open(UTF8ToString(address)) === true ? 1 : 0;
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

// The Android package's activity keeps the screen on while asked (window.HeptadAndroid, its
// JavaScript interface). 1 when it was asked, 0 when the page has no such host.
EM_JS(int, heptad_keep_screen_on, (int on), {
    var host = window.HeptadAndroid;
    if (!host || typeof host.keepScreenOn !== 'function') return 0;
    try { host.keepScreenOn(!!on); } catch (e) { return 0; }
    return 1;
});

// One of the log's terminal lines, on the console by its level: the chatter as console.debug
// (out of the console's default view), what the game is doing as console.log, and warnings
// and errors as console.warn, as stderr's lines always were (a host or a test that reads
// console.error as the page failing is not told so by a game that carries on).
EM_JS(void, heptad_console_line, (int level, const char* text, int size), {
    var line = UTF8ToString(text, size);
    if (level <= 0) console.debug(line);
    else if (level === 1) console.log(line);
    else console.warn(line);
});

// A character device at `path` that prints every line written to it with console.log.
EM_JS(int, heptad_console_device, (const char* path), {
    try {
        var name = UTF8ToString(path);
        var pending = [];
        var flush = function() {
            if (pending.length) console.log(UTF8ArrayToString(pending, 0));
            pending = [];
        };
        var id = FS.makedev(64, 7);
        FS.registerDevice(id, {
            open: function(stream) {},
            close: function(stream) { flush(); },
            read: function() { return 0; },
            write: function(stream, buffer, offset, length) {
                for (var i = 0; i < length; ++i) {
                    var c = buffer[offset + i];
                    if (c === 10) flush(); else pending.push(c);
                }
                return length;
            },
            llseek: function(stream, offset, whence) { return 0; }
        });
        try { FS.unlink(name); } catch (e) {}
        FS.mkdev(name, id);
        return 1;
    } catch (e) {
        return 0;
    }
});
// Downloads `url` with the browser's fetch and hands the answer to heptad_fetch_answered(id,
// ...) on the page's event loop. The body is read as a stream and counted as it comes, after
// the browser has undone any Content-Encoding: past `maxBytes` the download is cancelled at
// once, so an endless body or a compression bomb never sits in memory, here or in the heap.
// A Content-Length past the limit (on a body that is not encoded) stops it before the body.
// kind: 0 an answer (any status; `size` bytes at `data`, freed by the receiver), 1 past the
// limit (`size`: the bytes announced or received by then), 2 timed out, 3 no answer
// (`message` says why). `headers` ("Name: value" lines) only for a 429 or 503.
EM_JS(void, heptad_fetch_start, (int id, const char* url, double timeoutMs, double maxBytes, int ping), {
    var text = function(s) {
        var n = lengthBytesUTF8(s) + 1;
        var p = _malloc(n);
        if (p) stringToUTF8(s, p, n);
        return p;
    };
    var abort = typeof AbortController === 'function' ? new AbortController() : null;
    var settled = false;
    var timer = 0;
    var finish = function(kind, status, chunks, size, headers, message) {
        if (settled) return;
        settled = true;
        if (timer) clearTimeout(timer);
        if (kind !== 0 && abort) { try { abort.abort(); } catch (e) {} }
        var data = 0;
        if (kind === 0 && size > 0) {
            data = _malloc(size);
            if (!data) {
                kind = 3;
                message = 'no memory for ' + size + ' bytes';
            } else {
                var at = data;  // HEAPU8 read after _malloc: the heap may have grown
                for (var i = 0; i < chunks.length; ++i) { HEAPU8.set(chunks[i], at); at += chunks[i].length; }
            }
        }
        chunks = null;
        _heptad_fetch_answered(id, kind, status, data, kind === 0 || kind === 1 ? size : 0, text(headers || ""),
                               text(message || ""));
    };
    if (timeoutMs > 0) timer = setTimeout(function() { finish(2, 0, null, 0, "", ""); }, timeoutMs);
    var failed = function(e) { finish(3, 0, null, 0, "", e && e.message ? e.message : String(e)); };
    try {
        var init = abort ? { signal: abort.signal } : {};
        if (ping) { init.mode = 'no-cors'; init.keepalive = true; init.credentials = 'omit'; init.cache = 'no-store'; }
        fetch(UTF8ToString(url), init).then(function(response) {
            if (settled) return;
            var status = response.status;
            // A ping's answer without CORS is opaque: it arrived, that is all a ping needs.
            if (ping && response.type === 'opaque') { finish(0, 204, [], 0, "", ""); return; }
            var headers = "";
            if (status === 429 || status === 503) {
                var eol = String.fromCharCode(13, 10);  // no escapes: this text passes through C
                response.headers.forEach(function(value, name) { headers += name + ': ' + value + eol; });
            }
            var coding = response.headers.get('content-encoding');
            var announced = Number(response.headers.get('content-length'));
            if ((!coding || coding === 'identity') && announced > maxBytes) {
                finish(1, status, null, announced, "", 'announced');
                return;
            }
            var chunks = [];
            var size = 0;
            var take = function(bytes) {
                size += bytes.length;
                if (size > maxBytes) { chunks = []; finish(1, status, null, size, "", 'received'); return false; }
                chunks.push(bytes);
                return true;
            };
            if (!response.body || typeof response.body.getReader !== 'function') {
                // No streams in this browser: the whole body, still refused past the limit.
                return response.arrayBuffer().then(function(buffer) {
                    if (!settled && take(new Uint8Array(buffer))) finish(0, status, chunks, size, headers, "");
                });
            }
            var reader = response.body.getReader();
            var pump = function() {
                return reader.read().then(function(step) {
                    if (settled) { reader.cancel().catch(function() {}); return; }
                    if (step.done) { finish(0, status, chunks, size, headers, ""); return; }
                    if (!take(step.value)) { reader.cancel().catch(function() {}); return; }
                    return pump();
                });
            };
            return pump();
        }).catch(failed);
    } catch (e) {
        failed(e);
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

// One download in flight: what the answer needs, kept until the browser calls back. The page
// has no threads, so only its event loop touches these.
struct PendingFetch {
    // A copy, since the caller's request may be gone when the answer arrives; ResponseOf needs its
    // maxBytes.
    KorvanMobileAds::WebRequest request;
    // May be empty; it is tested before each call.
    std::function<void(KorvanMobileAds::WebResponse)> done;
};

std::map<int, PendingFetch>& PendingFetches() {
    static std::map<int, PendingFetch> pending;
    return pending;
}

int g_lastFetchId = 0;

// How heptad_fetch_start ended a download.
enum FetchEnd : int { kAnswered = 0, kTooLarge = 1, kTimedOut = 2, kNoAnswer = 3 };

KorvanMobileAds::WebResponse ResponseOf(const KorvanMobileAds::WebRequest& request, int end, int status,
                                        std::string body, const std::string& headers, const std::string& message,
                                        double size) {
    KorvanMobileAds::WebResponse response;
    if (end == kTooLarge) {
        response.error = "the response is larger than " + std::to_string(request.maxBytes) + " bytes";
        engine::LogLine("Download: stopped " + request.url + " at " + std::to_string(static_cast<long long>(size)) +
                        " bytes " + (message == "announced" ? "announced" : "received") + ", past its limit of " +
                        std::to_string(request.maxBytes) + " bytes");
        return response;
    }
    if (end == kTimedOut) {
        response.error = "no response (timed out after " +
                         std::to_string(static_cast<long long>(request.timeoutSeconds * 1000.0)) + " ms)";
        return response;
    }
    if (end != kAnswered) {
        // Network down, refused by CORS, an address fetch cannot take.
        response.error = "no response (" + (message.empty() ? std::string("network error or CORS") : message) + ")";
        return response;
    }
    response.transportOk = true;
    response.status = status;
    response.body = std::move(body);
    if (response.status == 429 || response.status == 503)
        response.retryAfterSeconds = KorvanMobileAds::RetryAfterFromHeaders(headers, std::chrono::system_clock::now());
    if (!response.ok()) response.error = "HTTP " + std::to_string(response.status);
    return response;
}

// Takes ownership of a string the page allocated (null: empty).
std::string TakeText(char* text) {
    if (!text) return {};
    std::string out(text);
    std::free(text);
    return out;
}

}  // namespace

// The page's answer to heptad_fetch_start, on its event loop. Everything passed is the
// receiver's to free.
extern "C" EMSCRIPTEN_KEEPALIVE void heptad_fetch_answered(int id, int end, int status, char* data, double size,
                                                           char* headers, char* message) {
    std::string body;
    if (data) {
        if (end == kAnswered && size > 0) body.assign(data, static_cast<std::size_t>(size));
        std::free(data);
    }
    const std::string headerText = TakeText(headers);
    const std::string messageText = TakeText(message);
    auto it = PendingFetches().find(id);
    if (it == PendingFetches().end()) return;
    PendingFetch pending = std::move(it->second);
    PendingFetches().erase(it);
    KorvanMobileAds::WebResponse response =
        ResponseOf(pending.request, end, status, std::move(body), headerText, messageText, size);
    if (pending.done) pending.done(std::move(response));
}

KorvanMobileAds::WebResponse FetchWebClient::Get(const KorvanMobileAds::WebRequest&) {
    KorvanMobileAds::WebResponse response;
    response.error = "a blocking download cannot run in the page (use Start)";
    return response;
}

void FetchWebClient::Start(const KorvanMobileAds::WebRequest& request,
                           std::function<void(KorvanMobileAds::WebResponse)> done) {
    const int id = ++g_lastFetchId;
    PendingFetches().emplace(id, PendingFetch{request, std::move(done)});
    const double timeoutMs = request.timeoutSeconds > 0 ? request.timeoutSeconds * 1000.0 : 0.0;
    heptad_fetch_start(id, request.url.c_str(), timeoutMs, static_cast<double>(request.maxBytes), request.ping ? 1 : 0);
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
    const bool inPackage = heptad_package_links() != 0;
    if (!KorvanMobileAds::IsOpenableAddress(address, inPackage)) {
        engine::LogLine(std::string("Link opener: refused \"") + address + "\" (only " +
                        (inPackage ? "http, https and market" : "http and https") + " addresses are opened)");
        return false;
    }
    if (inPackage) {
        if (heptad_package_open(address.c_str())) return true;
        engine::LogLine("Link opener: nothing on the phone opened \"" + address + "\"");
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

// ---- keeping the screen on -------------------------------------------------------------------

void BrowserScreenAwake::KeepScreenOn(bool on) {
    if (on == asked_) return;
    asked_ = on;
    if (!heptad_keep_screen_on(on ? 1 : 0)) KorvanMobileAds::LoggingScreenAwake().KeepScreenOn(on);
}

// ---- analytics ------------------------------------------------------------------------------

void LogToConsole() {
    engine::SetLogTerminal([](engine::LogLevel level, std::string_view line) {
        heptad_console_line(static_cast<int>(level), line.data(), static_cast<int>(line.size()));
    });
}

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
