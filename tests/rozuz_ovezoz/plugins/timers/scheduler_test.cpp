// The timers scheduler on fake ports: what it records, retries, posts and
// refuses for the reports of its runs.

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/kinds_complects.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/timers/timers.hpp"
#include "support/test_server.hpp"

namespace scheduler_test
{

namespace
{

namespace t = rozuz_ovezoz::plugins::timers;
namespace pt = ruzad_ived::plugins::timers;
namespace r = ruzad_ived::plugins::timers::result;
namespace complects_kinds = rozuz_ovezoz::plugins::inventory::kinds_complects;
namespace items_kinds = rozuz_ovezoz::action_queue::executors::items_kinds;
namespace player_actions_kinds = rozuz_ovezoz::plugins::player_actions::kinds;
using nlohmann::json;
using namespace std::chrono_literals;

// 12:50:00 on the game clock (UTC+3) of a day far from the epoch.
constexpr std::uint64_t DAY_MS = 86'400'000;
// 20,000 whole days, plus 46,200 seconds for 12:50, less the 10,800 seconds by which the game
// clock runs ahead of UTC. The instant is 09:50 UTC.
constexpr std::uint64_t NOON_MS = 20'000 * DAY_MS + (12 * 3600 + 50 * 60) * 1000ULL - 10'800'000;
// The same moment as seconds of the game's day. The two must agree, because the scheduler is given
// both clocks.
constexpr std::uint32_t NOON_SOD = 12 * 3600 + 50 * 60;

// Armed one second after the epoch, so occurrences around the fake present all lie after the
// arming. The catch-up window is 60 seconds, and a timer without `repeat` is a one-shot.
json timer(std::string id, json action, json trigger, bool repeat = false)
{
    return json{
        {"id", std::move(id)},
        {"enabled", true},
        {"action", std::move(action)},
        {"trigger", std::move(trigger)},
        {"repeatSecs", repeat ? json(3600) : json(nullptr)},
        {"armedAtMs", 1000},
        {"catchup", {{"kind", "within"}, {"secs", 60}}},
    };
}

json at(int hour, int minute)
{
    return json{{"kind", "at"}, {"hour", hour}, {"minute", minute}, {"second", 0}};
}

json use_item(int count = 1)
{
    return json{{"kind", "useItem"}, {"item", "elixir"}, {"count", count}};
}

// The message that carries the settings. Sending it also makes the scheduler look at its timers
// again, so the tests repeat the same list to bring on the next tick.
json update(json timers, json sets = json::array())
{
    return json{{"Config", {{"timers", std::move(timers)}, {"consumable_sets", std::move(sets)}}}};
}

// Runs the scheduler on a thread of its own against fake ports. Plain values are shared through
// atomics, while the lists and the optional strings are guarded by the mutex.
class Scheduler : public ::testing::Test
{
protected:
    // Fills the ports first and starts the thread last, since the scheduler may call any of them
    // as soon as it runs.
    Scheduler()
    {
        auto [commands, command_rx] = rt::unbounded_channel<json>();
        auto [run_now, run_now_rx] = rt::unbounded_channel<t::RunNow>();
        // The constructor keeps the sending ends, and the receiving ends move into the thread
        // further down.
        commands_ = std::move(commands);
        run_now_ = std::move(run_now);
        t::SchedulerPorts ports;
        ports.now_ms = [this] {
            return now_ms.load();
        };
        ports.server_second_of_day = [this]() -> std::expected<std::uint32_t, std::string> {
            return sod.load();
        };
        // Reads the same value as the port above, so the anchored and the server's time of day
        // cannot drift apart in a test.
        ports.anchored_second_of_day = [this]() -> std::optional<std::uint32_t> {
            return sod.load();
        };
        ports.sequence_running = [this] {
            return sequence_running.load();
        };
        ports.trip_blocked = [this](std::string_view) {
            return trip_blocked.load();
        };
        ports.active_character = [this]() -> std::optional<std::string> {
            std::lock_guard lock(mutex_);
            return active;
        };
        ports.run_now_refusal = [this](const pt::TimerAction&) -> std::optional<std::string> {
            std::lock_guard lock(mutex_);
            return refusal;
        };
        // One label for all timers, so log lines and chat lines are told apart by id or by
        // wording, not by label.
        ports.label = [](const pt::TimerAction&, const std::vector<t::ConsumableSet>&) {
            return std::string("L");
        };
        // Answers a run with the next queued result. With none queued, the run stays in flight:
        // its request and its report sender are kept, and a test can finish it later.
        ports.run_action = [this](
                               const pt::TimerAction&,
                               const std::vector<t::ConsumableSet>&,
                               pt::TimerRunRequest request,
                               t::ReportSender reports) {
            std::lock_guard lock(mutex_);
            // Noted before the branch, so the request count covers runs that were answered as well
            // as runs left open.
            requests.push_back(request);
            if (results.empty())
            {
                // Left running: no report yet.
                pending.emplace_back(std::move(request), std::move(reports));
                return true;
            }
            // Moved out before the erase. The result then goes back through the report channel,
            // just as a real run's end would.
            auto result = std::move(results.front());
            results.erase(results.begin());
            (void)reports.send(pt::TimerRunReport{std::move(request), std::move(result)});
            return true;
        };
        // Keeps one snapshot for each save, so the last element shows the newest stored state and
        // the earlier ones can still be checked.
        ports.persist = [this](const std::vector<pt::Timer>& timers) {
            std::lock_guard lock(mutex_);
            saved.push_back(pt::timers_json(timers));
        };
        ports.chat_line = [this](std::string text, bool) {
            std::lock_guard lock(mutex_);
            lines.push_back(std::move(text));
        };
        ports.notify = [this](ruzad_ived::plugins::notifications::UserNotice) {
            notices.fetch_add(1);
        };
        ports.stop = stop_.get_token();
        // The ports and both receivers move into the lambda, which is `mutable` so that it can
        // move them on into the scheduler.
        task_ = std::thread(
            [ports = std::move(ports), rx = std::move(command_rx), now_rx = std::move(run_now_rx)]() mutable {
                t::run_timers_scheduler(std::move(ports), std::move(rx), std::move(now_rx));
            });
    }

    // Stops and joins before any member goes away, because the port callbacks reach into this
    // object from the other thread.
    ~Scheduler() override
    {
        stop_.request_stop();
        task_.join();
    }

    void send(json message)
    {
        ASSERT_TRUE(commands_.send(std::move(message)));
    }

    // Asks for a run by hand and waits up to 5 seconds for the answer. An empty optional means
    // accepted, a text is the refusal. A missing answer turns into a text of its own, so it cannot
    // pass for an acceptance.
    std::optional<std::string> run_now(std::string id)
    {
        auto [reply, answer] = rt::oneshot<std::optional<std::string>>();
        EXPECT_TRUE(run_now_.send(t::RunNow{std::move(id), std::move(reply)}));
        auto got = answer.recv_until(rt::Clock::now() + 5s);
        EXPECT_TRUE(got.has_value());
        return got ? *got : std::optional<std::string>("no answer");
    }

    // Waits for the line, as the scheduler logs from its own thread. It searches everything
    // captured so far, so a line that was logged earlier satisfies it at once.
    bool logged(std::string_view text) const
    {
        return test_support::wait_for([&] {
            const auto all = capture.lines();
            return std::ranges::any_of(all, [&](const std::string& line) {
                return line.find(text) != std::string::npos;
            });
        });
    }

    // Counts what is there now, without waiting. Call it after something else has shown that the
    // scheduler got that far, or repeat it inside a wait.
    std::size_t count_logged(std::string_view text) const
    {
        const auto all = capture.lines();
        return static_cast<std::size_t>(
            std::ranges::count_if(all, [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }

    std::vector<std::string> chat() const
    {
        std::lock_guard lock(mutex_);
        return lines;
    }

    std::vector<json> saves() const
    {
        std::lock_guard lock(mutex_);
        return saved;
    }

    // The last save, once there is one that `wanted` accepts (or the last one,
    // or null, at the wait's end): the scheduler saves after it logs and posts
    // a run's end, so a test that saw the log line may still be ahead of it.
    json last_save(const std::function<bool(const json&)>& wanted) const
    {
        (void)test_support::wait_for([&] {
            const auto all = saves();
            // The check for an empty list comes first, as `back` on it would be undefined.
            return !all.empty() && wanted(all.back());
        });
        const auto all = saves();
        return all.empty() ? json() : all.back();
    }

    std::size_t request_count() const
    {
        std::lock_guard lock(mutex_);
        return requests.size();
    }

    // Replaces whatever is still queued. Call it before sending the list that makes the timers
    // due, or the run finds no result and stays open.
    void queue_results(std::vector<pt::TimerRunResult> next)
    {
        std::lock_guard lock(mutex_);
        results = std::move(next);
    }

    // The fake clock stands still unless a test moves it, so a due timer does not become late
    // while the test waits.
    std::atomic<std::uint64_t> now_ms{NOON_MS};
    std::atomic<std::uint32_t> sod{NOON_SOD};
    std::atomic<bool> sequence_running{false};
    std::atomic<bool> trip_blocked{false};
    std::atomic<int> notices{0};
    std::optional<std::string> refusal;
    std::optional<std::string> active;
    std::vector<pt::TimerRunRequest> requests;
    std::vector<pt::TimerRunResult> results;
    // Runs left without a report. A test that takes a sender from here also clears the list.
    std::vector<std::pair<pt::TimerRunRequest, t::ReportSender>> pending;
    std::vector<json> saved;
    std::vector<std::string> lines;
    common::log::ScopedCapture capture;

    // For tests that touch the guarded fields directly. The helpers of this class take the same
    // lock, and it is not recursive, so calling one while holding it would deadlock.
    std::mutex& mutex() const
    {
        return mutex_;
    }

private:
    mutable std::mutex mutex_;
    // A sender made only to give the member a value. The constructor replaces it with the one the
    // scheduler listens to.
    rt::Sender<json> commands_{rt::unbounded_channel<json>().first};
    rt::Sender<t::RunNow> run_now_{rt::unbounded_channel<t::RunNow>().first};
    std::stop_source stop_;
    std::thread task_;
};

TEST_F(Scheduler, a_due_one_shot_fires_once_and_is_saved_disarmed)
{
    queue_results({r::Done{}});
    send(update(json::array({timer("a", use_item(), at(12, 50))})));
    ASSERT_TRUE(logged("timers: a fired — «L»"));
    // The save follows the log line, so seeing the line is not enough to read it.
    ASSERT_TRUE(test_support::wait_for([&] { return !saves().empty(); }));
    const json stored = saves().back()[0];
    // A one-shot is switched off once it has fired, and the outcome is stored beside it.
    EXPECT_EQ(stored["enabled"], false);
    EXPECT_EQ(stored["lastOutcome"]["kind"], "fired");
    EXPECT_EQ(chat(), (std::vector<std::string>{"Таймер: «L» — использовано."}));

    // The snapshot from before the save arrives: the outcome stands.
    send(update(json::array({timer("a", use_item(), at(12, 50))})));
    ASSERT_TRUE(logged("restored 1 recorded outcome(s) over a stale settings snapshot"));
    // The stale list still shows the timer as enabled and due. The recorded outcome is put back
    // over it, so no second run starts.
    EXPECT_EQ(request_count(), 1U);
    EXPECT_EQ(saves().back()[0]["enabled"], false);
}

TEST_F(Scheduler, a_report_counts_only_while_its_character_is_active)
{
    {
        std::lock_guard lock(mutex());
        // Set before the list is sent, so the run's request carries this character.
        active = "A";
    }
    // Left running for A.
    send(update(json::array({timer("same", use_item(), at(12, 50))})));
    // No result is queued, so the run ends in neither a log line nor a save. The count of requests
    // is the sign that it has started.
    ASSERT_TRUE(test_support::wait_for([&] { return request_count() == 1; }));
    std::optional<std::pair<pt::TimerRunRequest, t::ReportSender>> run;
    {
        std::lock_guard lock(mutex());
        EXPECT_EQ(requests[0].character, "A");
        // Takes the request and its report sender out of the fixture, so this run can be ended
        // after the character has changed.
        run.emplace(std::move(pending[0]));
        pending.clear();
        // B is in now, with a list that holds a timer of the same id and arming.
        active = "B";
    }
    send(update(json::array({timer("same", use_item(), at(12, 50))})));
    // Done by A's run, but the timer's id also matches B's list. The character stored in the
    // request is what keeps the outcome off B's timer.
    ASSERT_TRUE(run->second.send(pt::TimerRunReport{run->first, r::Done{}}));
    ASSERT_TRUE(logged("timers: same completed for character \"A\" while \"B\" is active — outcome dropped"));
    // Counted after the line about the drop, when the report has already been handled.
    EXPECT_EQ(count_logged("timers: same fired"), 0U);
    for (const json& saved : saves())
    {
        EXPECT_TRUE(saved[0]["lastOutcome"].is_null()) << saved.dump();
    }
    EXPECT_TRUE(chat().empty());
}

TEST_F(Scheduler, unavailable_now_is_retried_twice_then_recorded)
{
    // Three results for three tries: two lead to a retry and the third uses up the budget, so
    // there is no line for a retry 3/3.
    queue_results({r::UnavailableNow{}, r::UnavailableNow{}, r::UnavailableNow{}});
    const json list = json::array({timer("a", use_item(), at(12, 50), true)});
    send(update(list));
    ASSERT_TRUE(logged("timers: a «L» not usable now — retry 1/3 next tick"));
    send(update(list));
    ASSERT_TRUE(logged("timers: a «L» not usable now — retry 2/3 next tick"));
    send(update(list));
    ASSERT_TRUE(logged("timers: a «L» not usable through the retry budget — skipped, stays armed"));
    // Waits for the save with the final outcome, since it comes after the log line that was just
    // seen.
    const json stored = last_save([](const json& timers) { return timers[0]["lastOutcome"]["kind"] == "unavailable"; });
    EXPECT_EQ(stored[0]["lastOutcome"]["kind"], "unavailable") << stored.dump();
    // A repeating timer stays on after the skipped occurrence, and the chat line below says so.
    EXPECT_EQ(stored[0]["enabled"], true);
    EXPECT_EQ(
        chat(),
        (std::vector<std::string>{"Таймер: «L» есть в сумке, но сейчас недоступен — пропущено, таймер не отключён."}));
}

TEST_F(Scheduler, a_one_shot_disarmed_as_unavailable_does_not_claim_to_stay_on)
{
    queue_results({r::UnavailableNow{}, r::UnavailableNow{}, r::UnavailableNow{}});
    // The same list as in the test above but without the repeat, so the end of the budget switches
    // the timer off.
    const json list = json::array({timer("a", use_item(), at(12, 50))});
    for (int i = 1; i <= 3; ++i)
    {
        send(update(list));
        ASSERT_TRUE(test_support::wait_for([&] { return request_count() == static_cast<std::size_t>(i); }));
        // The next tick only after this run's report is handled: a tick
        // ahead of it finds the run still in flight.
        ASSERT_TRUE(
            i < 3 ? logged(fmt::format("timers: a «L» not usable now — retry {}/3 next tick", i))
                  : test_support::wait_for([&] { return !chat().empty(); }));
    }
    // The text leaves out the closing words that the repeating timer gets, as they would be untrue
    // here.
    EXPECT_EQ(chat(), (std::vector<std::string>{"Таймер: «L» есть в сумке, но сейчас недоступен — пропущено."}));
    const json stored = last_save([](const json& timers) { return timers[0]["enabled"] == false; });
    EXPECT_EQ(stored[0]["enabled"], false) << stored.dump();
}

TEST_F(Scheduler, a_refusal_before_any_use_is_retried_then_recorded_as_fired)
{
    // The 0 is the number used before the refusal. With nothing used, the whole action can be
    // tried again on the next tick.
    queue_results({r::Refused{"cap", 0}, r::Refused{"cap", 0}, r::Refused{"cap", 0}});
    const json list = json::array({timer("a", use_item(), at(12, 50), true)});
    send(update(list));
    ASSERT_TRUE(logged("timers: a «L» refused (cap) — retry 1/3 next tick"));
    send(update(list));
    ASSERT_TRUE(logged("timers: a «L» refused (cap) — retry 2/3 next tick"));
    send(update(list));
    ASSERT_TRUE(logged("timers: a «L» — 0 used, cap held through the retry budget: cap"));
    // The outcome is stored as fired even though nothing was used, unlike the unavailable case,
    // which has a kind of its own.
    const json stored = last_save([](const json& timers) { return timers[0]["lastOutcome"]["kind"] == "fired"; });
    EXPECT_EQ(stored[0]["lastOutcome"]["kind"], "fired") << stored.dump();
}

TEST_F(Scheduler, an_interrupted_run_tells_the_next_one_what_was_used)
{
    // Three of the five were used before the interruption, which leaves two for the second run.
    queue_results({r::Interrupted{3}, r::Done{}});
    const json list = json::array({timer("a", use_item(5), at(12, 50), true)});
    send(update(list));
    ASSERT_TRUE(logged("timers: a interrupted — «L» 3 used so far, retrying remainder"));
    send(update(list));
    ASSERT_TRUE(logged("timers: a fired — «L»"));
    // The requests are read directly below, so the lock is taken here.
    std::lock_guard lock(mutex());
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].used_before, 0);
    // The count moves on to the next request, so that run can use the remainder and not all five
    // again.
    EXPECT_EQ(requests[1].used_before, 3);
    // The retry belongs to the same occurrence. It is not a new firing of the timer.
    EXPECT_EQ(requests[1].occurrence_ms, requests[0].occurrence_ms);
}

TEST_F(Scheduler, busy_character_skips_walks_and_holds_castle_runs_once)
{
    // Both flags are set before the list goes out, so the first tick already finds the character
    // busy.
    sequence_running = true;
    trip_blocked = true;
    // Both are due at once and take different paths: the walk is given up with a chat line, while
    // the castle run is held and waits.
    const json list = json::array(
        {timer("walk", json{{"kind", "goToTile"}, {"tile", "12-168"}}, at(12, 50)),
         timer("castle", json{{"kind", "castleBuff"}}, at(12, 50), true)});
    send(update(list));
    ASSERT_TRUE(logged("timers: walk skipped (a sequence is running)"))
        << fmt::format("{}", fmt::join(capture.lines(), "\n"));
    ASSERT_TRUE(logged("timers: castle «L» held — busy"));
    send(update(list));
    send(update(list));
    // The load line is logged once for each list, so three of them show that the scheduler has
    // taken in all three.
    ASSERT_TRUE(test_support::wait_for([&] { return count_logged("timers scheduler: 2 timer(s)") == 3; }))
        << count_logged("timers scheduler: 2 timer(s)");
    // Leaves time for a repeated line about the hold to turn up before the count is checked.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(count_logged("timers: castle «L» held — busy"), 1U);
    const auto posted = chat();
    // Counts single lines and does not compare the whole chat, so the order of the two posts does
    // not matter.
    EXPECT_EQ(std::ranges::count(posted, std::string("Таймер: «L» пропущен — вы были заняты.")), 1);
    EXPECT_EQ(std::ranges::count(posted, std::string("Таймер: «L» ждёт — вы заняты.")), 1);
    EXPECT_EQ(request_count(), 0U);
}

TEST_F(Scheduler, a_late_occurrence_is_recorded_as_missed_without_a_run)
{
    // Due at 12:45, five minutes ago; the policy allows one.
    send(update(json::array({timer("a", use_item(), at(12, 45))})));
    // 12:50 less 12:45 is 300 seconds, more than the 60 that the catch-up window allows.
    ASSERT_TRUE(logged("timers: a «L» — occurrence 5 мин late, skipped (catch-up policy)"));
    EXPECT_EQ(chat(), (std::vector<std::string>{"Таймер: «L» — опоздание 5 мин, срабатывание пропущено."}));
    EXPECT_EQ(request_count(), 0U);
    const json stored = last_save([](const json& timers) { return timers[0]["lastOutcome"]["kind"] == "missed"; });
    EXPECT_EQ(stored[0]["lastOutcome"]["kind"], "missed") << stored.dump();
}

TEST_F(Scheduler, run_now_refusals)
{
    // At 12:50 the last 20:00 was 16 hours and 50 minutes ago, so neither timer fires by itself
    // and both are free to be run by hand. The set is left without items on purpose for its own
    // refusal.
    send(update(
        json::array(
            {timer("a", use_item(), at(20, 0)), timer("s", json{{"kind", "useSet"}, {"setId", "S1"}}, at(20, 0))}),
        json::array({{{"id", "S1"}, {"name", "S"}, {"items", json::array()}, {"confirm", false}}})));
    ASSERT_TRUE(logged("timers scheduler: 2 timer(s), 1 set(s) loaded"));
    // Yesterday's 20:00 of each is long past the catch-up window: each is
    // in flight until its late report is handled.
    ASSERT_TRUE(logged("timers: a «L» — occurrence"));
    ASSERT_TRUE(logged("timers: s «L» — occurrence"));
    EXPECT_EQ(run_now("nope"), "таймер не найден");
    // The text names the set, not the timer that points at it.
    EXPECT_EQ(run_now("s"), "сет «S» пуст");
    {
        std::lock_guard lock(mutex());
        refusal = "Telegram не настроен";
    }
    EXPECT_EQ(run_now("a"), "Telegram не настроен");
    {
        std::lock_guard lock(mutex());
        refusal.reset();
    }
    // Accepted now that the refusal is gone. No result is queued, so the run stays open.
    EXPECT_EQ(run_now("a"), std::nullopt);
    ASSERT_TRUE(logged("timers: a «L» run by hand (open None)"));
    // The run started above has not reported, and a second one for the same timer is turned away.
    EXPECT_EQ(run_now("a"), "таймер уже выполняется");
}

TEST_F(Scheduler, a_run_by_hand_counts_the_period_from_the_end_of_its_action)
{
    json hourly = timer("h", use_item(), json{{"kind", "after"}, {"secs", 3600}}, true);
    // Armed at the fake present, so the hourly timer is due at 13:50 and does not fire by itself
    // during the test.
    hourly["armedAtMs"] = NOON_MS;
    hourly["repeatAnchor"] = "afterExecute";
    send(update(json::array({hourly})));
    ASSERT_TRUE(logged("timers scheduler: 1 timer(s), 0 set(s) loaded"));
    EXPECT_EQ(run_now("h"), std::nullopt);
    ASSERT_TRUE(logged("timers: h «L» run by hand (open None)"));
    // The action takes 30 s; the period counts from its end, which is what
    // the panel's countdown reads.
    now_ms = NOON_MS + 30'000;
    {
        std::lock_guard lock(mutex());
        // The element is taken from the front below, so the test has to stop if there is none.
        ASSERT_EQ(pending.size(), 1U);
        auto [request, reports] = std::move(pending.front());
        pending.clear();
        ASSERT_TRUE(reports.send(pt::TimerRunReport{std::move(request), r::Done{}}));
    }
    const json stored = last_save([](const json& timers) { return !timers[0]["lastOutcome"].is_null(); });
    ASSERT_FALSE(stored.is_null());
    // Stamped with the end of the action, 30 seconds after the start. An hour counted from there
    // is 13:50:30.
    EXPECT_EQ(stored[0]["lastOutcome"], (json{{"atMs", NOON_MS + 30'000}, {"kind", "fired"}})) << stored.dump();
    EXPECT_EQ(stored[0]["enabled"], true);
}

TEST(TimerRunResults, the_answers_of_the_action_queue)
{
    EXPECT_EQ(
        t::item_run_result("e", 3, items_kinds::ConsumableUseOutcome(items_kinds::ConsumableUsed{3})),
        pt::TimerRunResult(r::Done{}));
    // Two used out of three is a partial result that keeps both numbers. Three out of three,
    // above, is plainly done.
    EXPECT_EQ(
        t::item_run_result("e", 3, items_kinds::ConsumableUseOutcome(items_kinds::ConsumableUsed{2})),
        pt::TimerRunResult(r::PartlyUsed{2, 3}));
    EXPECT_EQ(
        t::item_run_result("e", 3, items_kinds::ConsumableUseOutcome(items_kinds::ConsumableRefused{"нет", 1})),
        pt::TimerRunResult(r::Refused{"нет", 1}));
    // No answer from the queue asks for another try in 30 seconds, for items here and for
    // complects below.
    EXPECT_EQ(t::item_run_result("e", 3, std::nullopt), pt::TimerRunResult(r::RetryAfter{30s}));

    player_actions_kinds::SetDone mixed;
    mixed.used = {{"A", 1}};
    mixed.failed = {"B"};
    // One item used is enough for the set to count as done, although another one failed.
    EXPECT_EQ(t::set_run_result("S", player_actions_kinds::SetUseOutcome(mixed)), pt::TimerRunResult(r::Done{}));
    player_actions_kinds::SetDone capped;
    capped.refused = {"A", "B"};
    // Nothing was used and both items hit the cap, so the result is a refusal that lists them,
    // with 0 used.
    EXPECT_EQ(
        t::set_run_result("S", player_actions_kinds::SetUseOutcome(capped)),
        pt::TimerRunResult(r::Refused{"potion cap on A, B", 0}));
    player_actions_kinds::SetDone none;
    none.out_of_stock = {"A"};
    // A set whose items have run out is done as well, so it is not tried again.
    EXPECT_EQ(t::set_run_result("S", player_actions_kinds::SetUseOutcome(none)), pt::TimerRunResult(r::Done{}));
    // A blocked set comes back after 5 seconds, sooner than one that got no answer.
    EXPECT_EQ(
        t::set_run_result("S", player_actions_kinds::SetUseOutcome(player_actions_kinds::SetBlocked{"окно"})),
        pt::TimerRunResult(r::RetryAfter{5s}));

    // The name passed in goes into the result, because the outcome itself does not carry it.
    EXPECT_EQ(
        t::complect_run_result("K", complects_kinds::ComplectOutcome(complects_kinds::ComplectNotFound{})),
        pt::TimerRunResult(r::ComplectNotFound{"K"}));
    EXPECT_EQ(t::complect_run_result("K", std::nullopt), pt::TimerRunResult(r::RetryAfter{30s}));
    EXPECT_EQ(
        t::ability_run_result("A", items_kinds::AbilityOutcome(items_kinds::AbilityMissed{})),
        pt::TimerRunResult(r::AbilityFailed{}));
}

} // namespace

} // namespace scheduler_test
