#include "rozuz_ovezoz/session/endpoints.hpp"

#include <exception>
#include <mutex>
#include <vector>

#include "common/log.hpp"
#include "rozuz_ovezoz/upstream/upstream.hpp"
#include "runtime/task.hpp"

namespace rozuz_ovezoz::session::endpoints
{

namespace ps = proxy_state;

std::expected<bool, std::string> is_game_response(http::Response& response)
{
    for (const std::string& value : http::header_values(response.head().headers, "Set-Cookie"))
    {
        if (value.find("watermark=") != std::string::npos)
        {
            return true;
        }
    }
    std::string buffer;
    for (;;)
    {
        auto chunk = response.next_chunk();
        if (!chunk)
        {
            return std::unexpected("body: " + chunk.error().text);
        }
        if (!*chunk)
        {
            return buffer.find("Please Wait") != std::string::npos;
        }
        buffer.append(chunk->value(), 0, std::min(chunk->value().size(), GAME_CHECK_BYTES - buffer.size()));
        if (buffer.find("Please Wait") != std::string::npos)
        {
            return true;
        }
        if (buffer.size() >= GAME_CHECK_BYTES)
        {
            return false;
        }
    }
}

std::pair<std::size_t, std::optional<std::uint32_t>> measure_endpoint(
    std::string_view route_id,
    std::size_t route_index,
    const std::expected<std::shared_ptr<http::Client>, std::string>& client,
    const std::string& url)
{
    if (!client)
    {
        common::log::debug(LOG_TARGET, "probe_endpoints: {} client build failed: {}", route_id, client.error());
        return {route_index, std::nullopt};
    }
    const auto start = rt::Clock::now();
    http::Request request;
    request.url = url;
    request.timeout = MEASURE_LIMIT;
    auto timed_out = [&] {
        common::log::debug(LOG_TARGET, "probe_endpoints: {} timed out", route_id);
        return std::pair<std::size_t, std::optional<std::uint32_t>>{route_index, std::nullopt};
    };
    auto unreachable = [&](const std::string& text) {
        common::log::debug(LOG_TARGET, "probe_endpoints: {} unreachable: {}", route_id, text);
        return std::pair<std::size_t, std::optional<std::uint32_t>>{route_index, std::nullopt};
    };
    auto sent = (*client)->send(std::move(request));
    if (!sent)
    {
        if (sent.error().kind == http::ErrorKind::Timeout)
        {
            return timed_out();
        }
        return unreachable("request: " + sent.error().text);
    }
    const auto ttfb = std::chrono::duration_cast<std::chrono::milliseconds>(rt::Clock::now() - start);
    auto game = is_game_response(*sent);
    if (rt::Clock::now() - start > MEASURE_LIMIT)
    {
        return timed_out();
    }
    if (!game)
    {
        return unreachable(game.error());
    }
    if (!*game)
    {
        return unreachable("answered HTTP " + http::status_text(sent->status()) + " but not as the game");
    }
    const auto ms = static_cast<std::uint32_t>(std::max<std::int64_t>(0, ttfb.count()));
    common::log::debug(LOG_TARGET, "probe_endpoints: {} answered in {} ms", route_id, ms);
    return {route_index, ms};
}

std::optional<std::pair<std::size_t, std::optional<std::uint32_t>>> run_measurement(
    const std::function<std::pair<std::size_t, std::optional<std::uint32_t>>()>& measure)
{
    try
    {
        return measure();
    }
    catch (const std::exception& error)
    {
        common::log::warn(LOG_TARGET, "probe_endpoints: probe task failed: {}", error.what());
    }
    catch (...)
    {
        common::log::warn(LOG_TARGET, "probe_endpoints: probe task failed: {}", "unknown error");
    }
    return std::nullopt;
}

nlohmann::ordered_json probe_endpoints(ps::ProxyState& state, const upstream::hosts::UpstreamHosts& hosts)
{
    const auto proxy = ps::saved_proxy_config(state);
    const auto routes = upstream::route_table(state.client_environment.hosts);
    const std::string url = upstream::hosts::upstream_url(hosts, "/");
    std::mutex mutex;
    std::vector<std::pair<std::size_t, std::optional<std::uint32_t>>> results;
    {
        std::vector<rt::Task> tasks;
        // A fixed game server (KELDMARK_GAME_BASE) is reached only by the
        // default route: the others pin the game's real addresses.
        const bool fixed_server = !hosts.probes_enabled();
        for (std::size_t index = 0; index < routes.size(); ++index)
        {
            if (fixed_server && routes[index].pinned_address)
            {
                continue;
            }
            auto jar = std::make_shared<ps::cookie_jar::SessionCookieJar>();
            auto client = upstream::build_upstream_client(jar, routes[index].id, proxy, state.client_environment);
            tasks.push_back(rt::spawn("probe endpoint", [&, index, id = routes[index].id, client = std::move(client)] {
                auto result = run_measurement([&] { return measure_endpoint(id, index, client, url); });
                if (!result)
                {
                    return;
                }
                std::lock_guard lock(mutex);
                results.push_back(*result);
            }));
        }
        for (rt::Task& task : tasks)
        {
            task.join();
        }
    }
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (std::size_t index = 0; index < routes.size(); ++index)
    {
        nlohmann::ordered_json row;
        row["id"] = routes[index].id;
        row["ttfbMs"] = nullptr;
        for (const auto& [at, ms] : results)
        {
            if (at == index)
            {
                if (ms)
                {
                    row["ttfbMs"] = *ms;
                }
                break;
            }
        }
        out.push_back(std::move(row));
    }
    return out;
}

} // namespace rozuz_ovezoz::session::endpoints
