#include "rozuz_ovezoz/session/server_time.hpp"

#include <algorithm>
#include <utility>

#include "common/cp1251.hpp"
#include "ruzad_ived/page/clock.hpp"
#include "ruzad_ived/plugins/chat/game_actions.hpp"

namespace rozuz_ovezoz::session::server_time
{

std::uint32_t anchor_value(const ServerClockSample& sample)
{
    const auto rtt_ms = static_cast<std::uint64_t>(
        std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(sample.round_trip).count()));
    const std::uint64_t correction = std::min<std::uint64_t>(rtt_ms / 2, MAX_CORRECTION_MS);
    const std::uint64_t seconds =
        static_cast<std::uint64_t>(sample.hour) * 3600 + static_cast<std::uint64_t>(sample.minute) * 60 + sample.second;
    return static_cast<std::uint32_t>(
        (seconds * 1000 + correction + 500) % rozuz_ovezoz::session::server_clock::DAY_MS);
}

TimeOfDay time_of_day(std::uint32_t ms_of_day)
{
    const std::uint32_t seconds = (ms_of_day / 1000) % 86400;
    return TimeOfDay{
        .hour = static_cast<std::uint8_t>(seconds / 3600),
        .minute = static_cast<std::uint8_t>((seconds % 3600) / 60),
        .second = static_cast<std::uint8_t>(seconds % 60),
    };
}

std::expected<ServerClockSample, std::string> fetch_server_clock(const ClockPorts& ports)
{
    const std::uint64_t epoch = ports.chat_buttons.epoch();
    const auto start = rt::Clock::now();
    const auto client = proxy_state::upstream_client(*ports.state);
    http::Request request;
    request.url = upstream::hosts::upstream_url(*ports.hosts, BUTTONS_PATH);
    request.stop = ports.stop;
    auto sent = client->send(std::move(request));
    if (!sent)
    {
        return std::unexpected("but.php request failed: " + sent.error().text);
    }
    const auto round_trip = std::max(rt::Clock::duration::zero(), rt::Clock::now() - start);
    if (sent->status() < 200 || sent->status() > 299)
    {
        return std::unexpected("but.php returned HTTP " + http::status_text(sent->status()));
    }
    auto body = sent->read_body_limited(http::GAME_REPLY_BODY_LIMIT);
    if (!body)
    {
        return std::unexpected("but.php body read failed: " + http::describe_http_error(body.error()));
    }
    const std::string text = common::cp1251::decode(*body);
    const auto time = ruzad_ived::page::clock::parse_server_clock(text);
    if (!time)
    {
        return std::unexpected(std::string("serverDate not found in but.php"));
    }
    ports.chat_buttons.apply(
        epoch,
        ruzad_ived::plugins::chat::game_actions::parse_chat_game_actions(
            text,
            ports.state->client_environment.hosts.image));
    if (ports.request_timed)
    {
        ports.request_timed(std::chrono::duration_cast<std::chrono::nanoseconds>(round_trip));
    }
    return ServerClockSample{
        .hour = time->hour,
        .minute = time->minute,
        .second = time->second,
        .round_trip = std::chrono::duration_cast<std::chrono::nanoseconds>(round_trip),
    };
}

std::expected<std::chrono::nanoseconds, std::string> resync_server_clock(const ClockPorts& ports)
{
    auto sample = fetch_server_clock(ports);
    if (!sample)
    {
        return std::unexpected(std::move(sample.error()));
    }
    rozuz_ovezoz::session::server_clock::anchor_server_clock(*ports.clock, anchor_value(*sample));
    return sample->round_trip;
}

std::expected<std::uint32_t, std::string> server_clock_now(const ClockPorts& ports)
{
    if (auto reading = rozuz_ovezoz::session::server_clock::server_clock_ms_of_day(*ports.clock))
    {
        return *reading;
    }
    auto sample = fetch_server_clock(ports);
    if (!sample)
    {
        return std::unexpected(std::move(sample.error()));
    }
    rozuz_ovezoz::session::server_clock::anchor_server_clock(*ports.clock, anchor_value(*sample));
    if (auto reading = rozuz_ovezoz::session::server_clock::server_clock_ms_of_day(*ports.clock))
    {
        return *reading;
    }
    return std::unexpected(std::string("server clock: anchor vanished immediately after set"));
}

std::expected<TimeOfDay, std::string> server_time_of_day(const ClockPorts& ports)
{
    auto now = server_clock_now(ports);
    if (!now)
    {
        return std::unexpected(std::move(now.error()));
    }
    return time_of_day(*now);
}

} // namespace rozuz_ovezoz::session::server_time
