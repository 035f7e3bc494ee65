/*
 * Runs the city hall watch on a thread of its own against a made-up store, and checks which cities
 * it fetches and what it announces. The test switches the watch through a channel and changes the
 * goods of city 1, while the watch calls the two ports, which record each fetch and notice. One
 * mutex guards the lists that both threads touch. The tests tell one pass from the next by the
 * number of fetches, two to a pass, so the goods must be changed between passes.
 */
#include "rozuz_ovezoz/plugins/city_hall/watch.hpp"

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "runtime/channel.hpp"
#include "support/test_server.hpp"

namespace city_hall_watch_test
{

namespace
{

namespace ch = rozuz_ovezoz::plugins::city_hall;
namespace hall = ruzad_ived::plugins::city_hall::page::city_hall;

// Fills in only the city and the names of the goods; the other fields keep their defaults.
hall::CityHallFeed feed_selling(std::uint8_t city, std::vector<std::string> items)
{
    hall::CityHallFeed feed;
    feed.city = city;
    for (auto& name : items)
    {
        hall::CityHallStoreItem item;
        item.name = std::move(name);
        feed.store.push_back(std::move(item));
    }
    return feed;
}

// The watch on a task of its own with a short period; the store of each
// city is what `selling` says at the time of the fetch.
struct WatchRun
{
    explicit WatchRun(std::chrono::milliseconds period)
    {
        auto [tx, rx] = rt::unbounded_channel<nlohmann::json>();
        sender.emplace(std::move(tx));
        ch::WatchPorts ports{
            .fetch = [this](std::uint8_t city) -> std::expected<hall::CityHallFeed, std::string> {
                const std::lock_guard lock(mutex);
                fetched.push_back(city);
                // Only city 1 sells what the test has set. City 2 answers with an empty store, so
                // each notice comes from city 1.
                return feed_selling(city, city == 1 ? selling : std::vector<std::string>{});
            },
            .announce =
                [this](std::string item, std::uint8_t city) {
                    const std::lock_guard lock(mutex);
                    announced.push_back(std::to_string(city) + ":" + item);
                },
            .period = period,
        };
        // The lambda is mutable because the receiver is moved out of its capture into the watch,
        // which can be done only once.
        task = std::jthread([ports, rx = std::move(rx)](std::stop_token stop) mutable {
            ch::city_hall_watch(ports, std::move(rx), stop);
        });
    }

    void configure(bool enabled)
    {
        (void)sender->send(nlohmann::json{{"Config", {{"character", "Ab12"}, {"enabled", enabled}}}});
    }

    std::vector<std::uint8_t> fetches()
    {
        // The copy is made while the lock is still held, so the caller can read it while the watch
        // goes on adding.
        const std::lock_guard lock(mutex);
        return fetched;
    }

    std::vector<std::string> notices()
    {
        const std::lock_guard lock(mutex);
        return announced;
    }

    void sell(std::vector<std::string> items)
    {
        const std::lock_guard lock(mutex);
        selling = std::move(items);
    }

    std::mutex mutex;
    std::vector<std::uint8_t> fetched;
    std::vector<std::string> announced;
    std::vector<std::string> selling;
    std::optional<rt::Sender<nlohmann::json>> sender;
    // Declared last and so destroyed first: the jthread asks for a stop and joins while the mutex
    // and the lists used by the ports still exist.
    std::jthread task;
};

TEST(CityHallWatch, switched_on_it_fetches_both_halls_at_once_then_each_period)
{
    WatchRun run(std::chrono::milliseconds(300));
    // The goods are set before the watch is switched on, because the first pass starts at once.
    run.sell({"Телепорт (Гиблая Топь)"});
    run.configure(true);
    ASSERT_TRUE(test_support::wait_for([&] { return run.fetches().size() >= 2; }));
    EXPECT_EQ(run.fetches(), (std::vector<std::uint8_t>{1, 2}));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(run.fetches().size(), 2u) << "nothing more before the period ends";
    ASSERT_TRUE(test_support::wait_for([&] { return run.fetches().size() >= 4; }));
    EXPECT_EQ(run.fetches(), (std::vector<std::uint8_t>{1, 2, 1, 2}));
    // On sale on both passes: one notice.
    EXPECT_EQ(run.notices(), (std::vector<std::string>{"1:Телепорт (Гиблая Топь)"}));

    // Gone on one pass, back on the next: announced again.
    run.sell({});
    // The sixth fetch is city 2 of the third pass, so by then the empty store of city 1 has been
    // read.
    ASSERT_TRUE(test_support::wait_for([&] { return run.fetches().size() >= 6; }));
    run.sell({"Телепорт (Гиблая Топь)"});
    ASSERT_TRUE(test_support::wait_for([&] { return run.notices().size() >= 2; }));
    EXPECT_EQ(run.notices()[1], "1:Телепорт (Гиблая Топь)");

    run.configure(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto before = run.fetches().size();
    // 500 ms is longer than the period of 300 ms, so a watch still running would fetch at least
    // once more. The 100 ms before the count let a pass already under way finish.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(run.fetches().size(), before) << "switched off, the watch polls nothing";
}

TEST(CityHallWatch, the_period_is_half_an_hour)
{
    EXPECT_EQ(ch::WATCH_PERIOD, std::chrono::seconds(1800));
}

} // namespace

} // namespace city_hall_watch_test
