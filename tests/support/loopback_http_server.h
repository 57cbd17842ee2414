/*
 * Runs a listening socket on a background thread and answers each connection from a table of
 * replies that the test fills. Serve accepts a client, Answer reads its request, records the path
 * and sends the matching reply, and Trickle takes over for endless ones. The test's thread and the
 * worker share the table and the recorded paths under one mutex. Stop raises an atomic flag that
 * the worker checks between short waits, then joins the thread before closing the socket.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: it listens on a free port, answers each
// path with a scripted response (status, headers, body, an optional delay before answering,
// or a body that trickles in forever) and records the paths it was asked for. One connection at a time, "Connection: close".
//
//     LoopbackHttpServer server;
//     server.Route("/config", {200, "{\"a\":1}"});
//     client.Get({server.Url("/config")});
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace heptad::testing {

struct HttpReply {
    using Headers = std::vector<std::pair<std::string, std::string>>;
    HttpReply() = default;
    // The argument order lets a route be written as {200, "text"}, with headers and delay added
    // only when needed.
    HttpReply(int s, std::string b, Headers h = {}, int delay = 0)
        : status(s), body(std::move(b)), headers(std::move(h)), delayMs(delay) {}

    int status = 200;
    std::string body;
    Headers headers;
    int delayMs = 0;  // wait before answering (to test time limits)
    // After the headers (claiming a large body), one byte of the body every 50 ms until the
    // client goes or the server stops: a download that never ends but is never idle.
    bool trickleForever = false;
};

// The status and body given here are not sent, since Trickle writes its own head; delayMs still
// applies if the caller sets it.
inline HttpReply TrickleForever() {
    HttpReply reply{200, ""};
    reply.trickleForever = true;
    return reply;
}

class LoopbackHttpServer {
public:
    LoopbackHttpServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ < 0) throw std::runtime_error("socket failed");
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 asks the kernel for any free port, so tests running side by side do not collide;
        // getsockname below reads back which one it chose.
        addr.sin_port = 0;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0)
            throw std::runtime_error("bind/listen failed");
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Started last, when the socket is listening and port_ is set. All members are constructed
        // by then, although mutex_ and routes_ are declared after thread_.
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackHttpServer() { Stop(); }
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // Stops answering; later requests fail to connect.
    void Stop() {
        // The exchange lets only the first call do the work, so the destructor may follow an
        // explicit Stop.
        if (stopping_.exchange(true)) return;
        // The join must come before the close: the worker polls fd_, and a closed descriptor's
        // number could be reused for something else.
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    // May be called while the server runs; a later call for the same path replaces the reply.
    void Route(const std::string& path, HttpReply reply) {
        std::lock_guard<std::mutex> lock(mutex_);
        routes_[path] = std::move(reply);
    }
    int Port() const { return port_; }
    // Stays usable after Stop, which gives a test an address where nothing listens. The path needs
    // its leading slash.
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // Returns a copy, because the worker may append while the caller reads.
    std::vector<std::string> Requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    int RequestCount() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(requests_.size());
    }

private:
    void Serve() {
        while (!stopping_) {
            pollfd p{fd_, POLLIN, 0};
            // The 50 ms limit brings the loop back to stopping_; a bare accept would block until
            // some client came.
            if (::poll(&p, 1, 50) <= 0) continue;
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) continue;
            Answer(client);
            ::close(client);
        }
    }

    void Answer(int client) {
        std::string request;
        char buffer[4096];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Reads up to the blank line that ends the headers; a client that stays silent is given up
        // after five seconds.
        while (request.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        // For "GET /config HTTP/1.1" the spaces are at 3 and 11, so the path is the 7 characters
        // from 4. A query string stays part of the path and of the route's key.
        const std::size_t sp1 = request.find(' ');
        const std::size_t sp2 = request.find(' ', sp1 + 1);
        if (sp1 == std::string::npos || sp2 == std::string::npos) return;
        const std::string path = request.substr(sp1 + 1, sp2 - sp1 - 1);
        HttpReply reply{404, "not found", {}, 0};
        {
            // The reply is copied so the lock is released before the delay and the sending. The
            // path is recorded first, even without a route, so a client holding its answer finds
            // itself counted.
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(path);
            if (auto it = routes_.find(path); it != routes_.end()) reply = it->second;
        }
        // Sleeps in 10 ms steps so Stop can cut the delay short; 25 ms rounds up to three steps.
        for (int waited = 0; waited < reply.delayMs && !stopping_; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (reply.trickleForever) {
            Trickle(client);
            return;
        }
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Scripted\r\n";
        out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n";
        for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
        out += "\r\n" + reply.body;
        std::size_t sent = 0;
        while (sent < out.size()) {
            // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a vanished
            // client into an error return instead of a SIGPIPE that would end the test process.
            const ssize_t n = ::send(client, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    }

    void Trickle(int client) {
        // At about 20 bytes a second the claimed length would take over a year, so the client
        // keeps waiting for more.
        const std::string head = "HTTP/1.1 200 Scripted\r\nContent-Length: 1000000000\r\nConnection: close\r\n\r\n";
        if (::send(client, head.data(), head.size(), MSG_NOSIGNAL) <= 0) return;
        while (!stopping_) {
            if (::send(client, "x", 1, MSG_NOSIGNAL) <= 0) return;  // the client has gone
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    // Guards routes_ and requests_; mutable so the const readers can lock it.
    mutable std::mutex mutex_;
    std::map<std::string, HttpReply> routes_;
    std::vector<std::string> requests_;
};

}  // namespace heptad::testing
