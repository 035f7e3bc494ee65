#include "support/test_server.hpp"

#include <algorithm>
#include <stdexcept>

#include <httplib.h>

namespace test_support
{

std::string RecordedRequest::header(const std::string& lower_name) const
{
    auto it = headers.find(lower_name);
    return it == headers.end() ? std::string() : it->second;
}

struct TestServer::Impl
{
    httplib::Server server;
    std::thread thread;
    mutable std::mutex mutex;
    std::map<std::pair<std::string, std::string>, Handler> routes;
    Handler fallback = [](const RecordedRequest&) {
        return Reply{.status = 404, .headers = {}, .body = "not found"};
    };
    std::vector<RecordedRequest> requests;

    void serve(const httplib::Request& req, httplib::Response& res)
    {
        RecordedRequest recorded;
        recorded.method = req.method;
        recorded.path = req.path;
        recorded.target = req.target;
        for (const auto& [name, value] : req.headers)
        {
            std::string lower = name;
            std::ranges::transform(lower, lower.begin(), [](unsigned char c) {
                return static_cast<char>(std::tolower(c));
            });
            recorded.headers.emplace(lower, value);
        }
        recorded.body = req.body;
        Handler handler;
        {
            std::lock_guard lock(mutex);
            requests.push_back(recorded);
            auto it = routes.find({req.method, req.path});
            handler = it != routes.end() ? it->second : fallback;
        }
        Reply reply = handler(recorded);
        res.status = reply.status;
        std::string content_type = "application/octet-stream";
        for (const auto& [name, value] : reply.headers)
        {
            std::string lower = name;
            std::ranges::transform(lower, lower.begin(), [](unsigned char c) {
                return static_cast<char>(std::tolower(c));
            });
            if (lower == "content-type")
            {
                content_type = value;
            }
            else
            {
                res.headers.emplace(name, value);
            }
        }
        if (reply.identity && !reply.body.empty())
        {
            // A provider of known length is written as it is.
            auto body = std::make_shared<const std::string>(std::move(reply.body));
            res.set_content_provider(
                body->size(),
                content_type,
                [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    return sink.write(body->data() + offset, length);
                });
            return;
        }
        res.set_content(reply.body, content_type);
    }
};

TestServer::TestServer()
    : impl_(std::make_unique<Impl>())
{
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        impl_->serve(req, res);
    };
    for (const char* pattern : {".*"})
    {
        impl_->server.Get(pattern, handler);
        impl_->server.Post(pattern, handler);
        impl_->server.Put(pattern, handler);
        impl_->server.Delete(pattern, handler);
        impl_->server.Patch(pattern, handler);
        impl_->server.Options(pattern, handler);
    }
    // httplib writes the head and the body apart: with Nagle's algorithm on,
    // the body waits for the client's delayed acknowledgement of the head.
    impl_->server.set_tcp_nodelay(true);
    int port = impl_->server.bind_to_any_port("127.0.0.1");
    if (port <= 0)
    {
        throw std::runtime_error("test server: cannot bind 127.0.0.1");
    }
    port_ = static_cast<std::uint16_t>(port);
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
    while (!impl_->server.is_running())
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TestServer::~TestServer()
{
    impl_->server.stop();
    if (impl_->thread.joinable())
    {
        impl_->thread.join();
    }
}

void TestServer::on(const std::string& method, const std::string& path, Reply reply)
{
    on(method, path, Handler([reply = std::move(reply)](const RecordedRequest&) { return reply; }));
}

void TestServer::on(const std::string& method, const std::string& path, Handler handler)
{
    std::lock_guard lock(impl_->mutex);
    impl_->routes[{method, path}] = std::move(handler);
}

void TestServer::otherwise(Handler handler)
{
    std::lock_guard lock(impl_->mutex);
    impl_->fallback = std::move(handler);
}

std::string TestServer::base_url() const
{
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<RecordedRequest> TestServer::requests() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

void TestServer::clear_requests()
{
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
}

bool wait_for(const std::function<bool()>& predicate, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate())
    {
        if (std::chrono::steady_clock::now() >= deadline)
        {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace test_support
