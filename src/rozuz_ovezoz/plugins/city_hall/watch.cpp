/*
 * Waits for configurations or a deadline, queues the cities to ask and turns their feeds into
 * notices. Watch::run fills the queue, either from what a configuration wants polled now or with
 * all watched cities when the period ends, and Watch::pass empties it one fetch at a time.
 * Configurations are also taken in between fetches, so a change made during a slow request counts
 * for the feed it brings. The fetch functions below serve as the watch's port and check that a
 * feed belongs to the city asked for.
 */
#include "rozuz_ovezoz/plugins/city_hall/watch.hpp"

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "common/log.hpp"

namespace rozuz_ovezoz::plugins::city_hall
{

namespace
{

namespace rules = ruzad_ived::plugins::city_hall;
namespace feed = ruzad_ived::plugins::city_hall::page::city_hall;

constexpr std::string_view FEED_ERROR = "Не удалось загрузить ратушу: ";

// Lives on one task, so its members need no lock; the ports are held by reference and must outlive
// it.
class Watch
{
public:
    explicit Watch(const WatchPorts& ports)
        : ports_(ports)
    {}

    void run(rt::Receiver<nlohmann::json>& events, const rt::StopToken& stop)
    {
        common::log::trace(LOG_TARGET, "city hall watch started");
        while (!stop.stop_requested())
        {
            // With no deadline set, which is the case while nothing is watched, this sleeps until
            // a message or the stop.
            auto message = events.recv_until(deadline_.value_or(rt::never()), stop);
            if (message)
            {
                pending_.clear();
                for (const std::uint8_t city : apply(*message))
                {
                    pending_.push_back(city);
                }
            }
            else if (message.error() == rt::RecvError::Timeout)
            {
                // The next deadline counts from now, not from the missed one, so a late wake-up
                // doesn't bring a burst of polls.
                deadline_ = rt::Clock::now() + ports_.period;
                const auto cities = rules::store_watch_cities(state_.config);
                pending_.assign(cities.begin(), cities.end());
            }
            else
            {
                if (message.error() == rt::RecvError::Closed)
                {
                    common::log::trace(LOG_TARGET, "city hall watch: channel closed, exiting");
                }
                return;
            }
            pass(events, stop);
        }
    }

private:
    // Brings the state and the deadline in line with a configuration and returns the cities to
    // poll at once. A running deadline survives a change of switches; a new character drops it, so
    // that a full period starts from here if the watch is active.
    std::vector<std::uint8_t> apply(const nlohmann::json& message)
    {
        const auto applied = rules::apply_store_watch_config(state_, watch_config_of(message));
        if (applied.character_changed)
        {
            deadline_.reset();
        }
        if (!applied.active)
        {
            deadline_.reset();
        }
        else if (!deadline_)
        {
            deadline_ = rt::Clock::now() + ports_.period;
        }
        return applied.poll_now;
    }

    // Fetches the queued cities in turn. A failed fetch is logged and its city waits for the next
    // poll, but configurations that arrived meanwhile are still applied first.
    void pass(rt::Receiver<nlohmann::json>& events, const rt::StopToken& stop)
    {
        while (!pending_.empty() && !stop.stop_requested())
        {
            const std::uint8_t current = pending_.front();
            pending_.pop_front();
            auto fetched = ports_.fetch(current);
            if (!fetched)
            {
                common::log::warn(LOG_TARGET, "city hall watch: city {}: {}", current, fetched.error());
            }
            // Configurations that came during the fetch apply before its feed is read.
            while (auto message = events.try_recv())
            {
                for (const std::uint8_t city : apply(*message))
                {
                    // A feed already in hand is judged by the new configuration below, so the
                    // current city is not queued again, nor is one that already waits.
                    if (city != current && std::ranges::find(pending_, city) == pending_.end())
                    {
                        pending_.push_back(city);
                    }
                }
            }
            const auto watched = rules::store_watch_cities(state_.config);
            // Cities the newest configuration no longer watches leave the queue before any request
            // is spent on them.
            std::erase_if(pending_, [&](std::uint8_t city) {
                return std::ranges::find(watched, city) == watched.end();
            });
            if (!fetched)
            {
                continue;
            }
            if (auto item = rules::evaluate_feed(state_, current, fetched->store))
            {
                common::log::info(LOG_TARGET, "city hall watch: {} sells «{}»", rules::city_hall_name(current), *item);
                ports_.announce(std::move(*item), current);
            }
        }
    }

    const WatchPorts& ports_;
    rules::WatchState state_;
    // Empty while no periodic poll is due.
    std::optional<rt::Instant> deadline_;
    std::deque<std::uint8_t> pending_;
};

} // namespace

std::expected<CityHallFeed, std::string> fetch_city_hall(
    const upstream::service::ServicePorts& ports,
    std::string_view base,
    std::uint8_t city)
{
    const std::string url = fmt::format("{}/info/cityhall_{}.txt", base, city);
    // For city 2 a feed that parses but names city 3 is refused with "answered for city 3", so one
    // city's goods can't be reported under another.
    const upstream::service::ServiceReader<CityHallFeed> reader =
        [city](std::string_view text) -> std::expected<CityHallFeed, std::string> {
        auto read = feed::parse_city_hall_text(text);
        if (!read)
        {
            return std::unexpected(std::string(feed::feed_error_text(read.error())));
        }
        if (read->city != city)
        {
            return std::unexpected(fmt::format("answered for city {}", read->city));
        }
        return std::move(*read);
    };
    auto got = upstream::service::fetch_service_text(ports, url, "city hall", FEED_TIMEOUT, reader);
    if (!got)
    {
        return std::unexpected(std::string(FEED_ERROR) + got.error());
    }
    return std::move(got->value);
}

std::expected<CityHallFeed, std::string> fetch_known_city_hall(
    const upstream::service::ServicePorts& ports,
    std::uint8_t city)
{
    if (!rules::known_city(city))
    {
        return std::unexpected(fmt::format("Неизвестная ратуша: {}", city));
    }
    return fetch_city_hall(ports, upstream::service::service_base(ports), city);
}

StoreWatchConfig watch_config_of(const nlohmann::json& message)
{
    // A message without "Config" is read as the configuration itself, so the bare form works as
    // well.
    if (message.is_object())
    {
        const auto config = message.find("Config");
        if (config != message.end())
        {
            return rules::store_watch_from_json(*config);
        }
    }
    return rules::store_watch_from_json(message);
}

void city_hall_watch(const WatchPorts& ports, rt::Receiver<nlohmann::json> events, const rt::StopToken& stop)
{
    Watch watch(ports);
    watch.run(events, stop);
}

} // namespace rozuz_ovezoz::plugins::city_hall
