// Requests per second and time per request of the upstream client against a
// loopback server, direct and through a SOCKS5 proxy (microsocks), beside a
// plain curl easy handle doing the same in a loop. The difference between a
// client row and the curl row of the same path is the client's added latency.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <curl/curl.h>

#include "rozuz_ovezoz/http/http.hpp"
#include "support/proxy_process.hpp"

namespace
{

using rozuz_ovezoz::http::Client;
using rozuz_ovezoz::http::ClientOptions;
using rozuz_ovezoz::http::ProxyKind;
using rozuz_ovezoz::http::ProxyOptions;
using rozuz_ovezoz::http::Request;

// A keep-alive loopback server that answers every request at once with a
// ready page of the size its path names ("/page/<bytes>", 2 KiB without a
// size), so the rows measure the clients, not the server.
class FixedAnswerServer
{
public:
    FixedAnswerServer()
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 64);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        for (const std::size_t size : SIZES)
        {
            const std::string body(size, 'x');
            answers_.push_back(
                "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\n\r\n" + body);
        }
        std::thread([this] { accept_loop(); }).detach();
    }

    static constexpr std::array<std::size_t, 4> SIZES = {2 << 10, 16 << 10, 100 << 10, 400 << 10};

    [[nodiscard]] std::uint16_t port() const
    {
        return port_;
    }

private:
    void accept_loop()
    {
        for (;;)
        {
            int fd = accept(listener_, nullptr, nullptr);
            if (fd < 0)
            {
                return;
            }
            std::thread([this, fd] { serve(fd); }).detach();
        }
    }

    void serve(int fd)
    {
        std::string buffer;
        std::vector<char> chunk(65536);
        for (;;)
        {
            ssize_t got = recv(fd, chunk.data(), chunk.size(), 0);
            if (got <= 0)
            {
                break;
            }
            buffer.append(chunk.data(), static_cast<std::size_t>(got));
            for (auto end = buffer.find("\r\n\r\n"); end != std::string::npos; end = buffer.find("\r\n\r\n"))
            {
                const std::string& answer = answer_for(std::string_view(buffer).substr(0, end));
                buffer.erase(0, end + 4);
                if (send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) < 0)
                {
                    close(fd);
                    return;
                }
            }
        }
        close(fd);
    }

    const std::string& answer_for(std::string_view head) const
    {
        for (std::size_t i = 0; i < SIZES.size(); ++i)
        {
            if (head.starts_with("GET /page/" + std::to_string(SIZES[i]) + " "))
            {
                return answers_[i];
            }
        }
        return answers_.front();
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::vector<std::string> answers_;
};

struct World
{
    FixedAnswerServer server;
    std::unique_ptr<test_support::ProxyProcess> socks;

    World()
    {
        socks = test_support::ProxyProcess::start(
            {.kind = test_support::ProxyProcess::Kind::Socks5, .user = {}, .password = {}});
    }

    std::string url() const
    {
        return "http://127.0.0.1:" + std::to_string(server.port()) + "/page";
    }

    std::string sized_url(std::int64_t bytes) const
    {
        return url() + "/" + std::to_string(bytes);
    }

    std::string socks_url() const
    {
        return "socks5h://127.0.0.1:" + std::to_string(socks->port());
    }
};

World& world()
{
    static World instance;
    return instance;
}

void client_loop(benchmark::State& state, bool through_socks)
{
    ClientOptions options;
    if (through_socks)
    {
        options.proxy =
            ProxyOptions{.kind = ProxyKind::Socks5h, .url = world().socks_url(), .username = {}, .password = {}};
    }
    auto client = Client::build(std::move(options));
    if (!client)
    {
        state.SkipWithError(client.error().c_str());
        return;
    }
    Request request;
    request.url = world().url();
    for (auto _ : state)
    {
        auto response = (*client)->fetch(request);
        if (!response)
        {
            state.SkipWithError(response.error().text.c_str());
            return;
        }
        benchmark::DoNotOptimize(response->body.size());
    }
    state.SetItemsProcessed(state.iterations());
}

std::size_t sink(char*, std::size_t size, std::size_t count, void*)
{
    return size * count;
}

void curl_loop(benchmark::State& state, bool through_socks)
{
    CURL* easy = curl_easy_init();
    std::string url = world().url();
    std::string proxy = through_socks ? world().socks_url() : "";
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &sink);
    for (auto _ : state)
    {
        if (curl_easy_perform(easy) != CURLE_OK)
        {
            state.SkipWithError("curl_easy_perform failed");
            break;
        }
    }
    curl_easy_cleanup(easy);
    state.SetItemsProcessed(state.iterations());
}

// A client with the default options for a sized row; none, with the row
// skipped, when it cannot be built.
std::shared_ptr<Client> sized_client(benchmark::State& state)
{
    auto client = Client::build({});
    if (!client)
    {
        state.SkipWithError(client.error().c_str());
        return nullptr;
    }
    return std::move(*client);
}

// The client's whole-body fetch beside a curl easy loop that keeps each body
// in a string of its own, both kept alive, per answer size.
void client_sized(benchmark::State& state)
{
    auto client = sized_client(state);
    if (!client)
    {
        return;
    }
    Request request;
    request.url = world().sized_url(state.range(0));
    for (auto _ : state)
    {
        auto response = client->fetch(request);
        if (!response || response->body.size() != static_cast<std::size_t>(state.range(0)))
        {
            state.SkipWithError("the fetch failed");
            return;
        }
        benchmark::DoNotOptimize(response->body.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

std::size_t keep(char* data, std::size_t size, std::size_t count, void* body)
{
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

void curl_easy_sized(benchmark::State& state)
{
    CURL* easy = curl_easy_init();
    const std::string url = world().sized_url(state.range(0));
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &keep);
    for (auto _ : state)
    {
        std::string body;
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
        if (curl_easy_perform(easy) != CURLE_OK || body.size() != static_cast<std::size_t>(state.range(0)))
        {
            state.SkipWithError("curl_easy_perform failed");
            break;
        }
        benchmark::DoNotOptimize(body.data());
    }
    curl_easy_cleanup(easy);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// The client and two curl easy loops keeping the body, as `curl_easy_sized`
// does, taking turns in batches within one run, so a host that speeds up or
// slows down between rows moves all three alike. One curl loop sends curl's
// plain request; the other asks for gzip as the client does (and would
// decode it), so its request is the client's own, byte for byte.
// `curl_over_client` and `curl_gzip_over_client` are each loop's time per
// request over the client's (1 means as fast as curl).
void client_beside_curl(benchmark::State& state)
{
    auto client = sized_client(state);
    if (!client)
    {
        return;
    }
    Request request;
    request.url = world().sized_url(state.range(0));
    const auto expected = static_cast<std::size_t>(state.range(0));
    const auto make_easy = [&](bool gzip) {
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &keep);
        if (gzip)
        {
            curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip");
        }
        return std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>(easy, &curl_easy_cleanup);
    };
    const std::array easies = {make_easy(false), make_easy(true)};
    constexpr int BATCH = 50;
    using Clock = std::chrono::steady_clock;
    std::array<Clock::duration, 3> spent{};
    for (auto _ : state)
    {
        auto start = Clock::now();
        for (int i = 0; i < BATCH; ++i)
        {
            auto response = client->fetch(request);
            if (!response || response->body.size() != expected)
            {
                state.SkipWithError("the fetch failed");
                return;
            }
            benchmark::DoNotOptimize(response->body.data());
        }
        for (std::size_t loop = 0; loop < easies.size(); ++loop)
        {
            const auto middle = Clock::now();
            spent[loop] += middle - start;
            start = middle;
            for (int i = 0; i < BATCH; ++i)
            {
                std::string body;
                curl_easy_setopt(easies[loop].get(), CURLOPT_WRITEDATA, &body);
                if (curl_easy_perform(easies[loop].get()) != CURLE_OK || body.size() != expected)
                {
                    state.SkipWithError("curl_easy_perform failed");
                    return;
                }
                benchmark::DoNotOptimize(body.data());
            }
        }
        spent[2] += Clock::now() - start;
    }
    const double requests = static_cast<double>(state.iterations()) * BATCH;
    const auto us = [&](Clock::duration total) {
        return std::chrono::duration<double, std::micro>(total).count() / requests;
    };
    state.counters["client_us"] = us(spent[0]);
    state.counters["curl_us"] = us(spent[1]);
    state.counters["curl_gzip_us"] = us(spent[2]);
    state.counters["curl_over_client"] = us(spent[1]) / us(spent[0]);
    state.counters["curl_gzip_over_client"] = us(spent[2]) / us(spent[0]);
}

void client_direct(benchmark::State& state)
{
    client_loop(state, false);
}

void client_socks(benchmark::State& state)
{
    client_loop(state, true);
}

void curl_easy_direct(benchmark::State& state)
{
    curl_loop(state, false);
}

void curl_easy_socks(benchmark::State& state)
{
    curl_loop(state, true);
}

BENCHMARK(curl_easy_direct)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(client_direct)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(curl_easy_sized)->Arg(2 << 10)->Arg(16 << 10)->Arg(100 << 10)->Arg(400 << 10)->UseRealTime();
BENCHMARK(client_sized)->Arg(2 << 10)->Arg(16 << 10)->Arg(100 << 10)->Arg(400 << 10)->UseRealTime();
BENCHMARK(client_beside_curl)->Arg(2 << 10)->Arg(16 << 10)->Arg(100 << 10)->Arg(400 << 10)->UseRealTime();
BENCHMARK(curl_easy_socks)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(client_socks)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
