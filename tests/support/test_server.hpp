#pragma once

// A loopback HTTP server for tests: started on 127.0.0.1 at a free port,
// answering with scripted replies (status, headers, raw body bytes) and
// recording every request it got.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test_support
{

struct Reply
{
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body; // raw bytes, sent as they are
    // Sent with its Content-Length and never compressed, even to a client
    // that asks for gzip (the server then costs what a static file does).
    bool identity = false;
};

struct RecordedRequest
{
    std::string method;
    std::string path;                                // without the query
    std::string target;                              // path and query as sent
    std::multimap<std::string, std::string> headers; // names in lower case
    std::string body;

    [[nodiscard]] std::string header(const std::string& lower_name) const;
};

class TestServer
{
public:
    // A reply computed from the request.
    using Handler = std::function<Reply(const RecordedRequest&)>;

    TestServer();
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // Scripted answers by method and path; later calls replace earlier ones.
    void on(const std::string& method, const std::string& path, Reply reply);
    void on(const std::string& method, const std::string& path, Handler handler);
    // The answer for anything unscripted (404 by default).
    void otherwise(Handler handler);

    [[nodiscard]] std::uint16_t port() const
    {
        return port_;
    }

    // "http://127.0.0.1:PORT"
    [[nodiscard]] std::string base_url() const;

    [[nodiscard]] std::vector<RecordedRequest> requests() const;
    void clear_requests();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::uint16_t port_ = 0;
};

// Waits for the predicate, checking every few milliseconds; false on time-out.
bool wait_for(const std::function<bool()>& predicate, std::chrono::milliseconds timeout = std::chrono::seconds(5));

} // namespace test_support
