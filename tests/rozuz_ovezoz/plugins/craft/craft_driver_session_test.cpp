// The craft driver over fake ports: a workshop answer that finds the game
// session ended parks the run on that cause, and the next published session
// brings it back at once instead of at the retry ladder's 30 s.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/plugins/craft/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/craft/driver.hpp"
#include "rozuz_ovezoz/recording_sink.hpp"
#include "rozuz_ovezoz/records/storage_health.hpp"
#include "support/sandbox.hpp"
#include "support/test_server.hpp"

namespace craft_driver_session_test
{

namespace
{

namespace pc = rozuz_ovezoz::plugins::craft;
namespace aq = rozuz_ovezoz::action_queue;
namespace craft_kinds = rozuz_ovezoz::plugins::craft::kinds;
namespace rc = ruzad_ived::plugins::craft;
namespace run = ruzad_ived::plugins::craft::run;
using namespace std::chrono_literals;

// The amounts count thousandths of a unit, so the recipe takes one whole unit of resource 12. The
// page stored by the fixture holds 5000 of it, five units, and both the room slot and the page's
// form carry rtype 4 like this craft, so neither place nor stock stands in the run's way.
const rc::WorkshopCraft
    BOARD{.recid = 77, .name = "Доска", .source_res_ids = {12}, .source_amounts = {{12, 1000}}, .rtype = 4};

// Runs the real driver loop on a thread of its own and lets the test's thread play the game. The
// driver reaches the outside through the ports alone: actions it enqueues land in `queued` with
// their reply senders still inside, and a test answers by sending on such a reply. Chat text lands
// in `lines`, and the login state comes from the `session` watch.
class CraftDriverSession : public ::testing::Test
{
protected:
    CraftDriverSession()
    {
        // `box`, `sink` and `health` have their member initialisers run before this body, so they
        // can be used here.
        craft = std::make_shared<pc::CraftRecord>(box.path("craft"), health);
        *rozuz_ovezoz::locks::write_named(craft->room, pc::CRAFT_ROOM_SLOT) = 4;
        rozuz_ovezoz::plugins::craft::slots::store_craft_page_slot(
            craft->page_slot,
            ruzad_ived::plugins::craft::page::craft::FresForm{
                .vcode = "v",
                .resources = {{.name = "Ель", .id = 12, .amount = 5000}},
                .get_id = 6,
                .rtype = 4});
        pc::CraftDriverPorts ports;
        ports.craft = craft;
        ports.sink = sink;
        ports.current_page = [] {
            return std::optional(ruzad_ived::page::PageKind{ruzad_ived::page::PageKind::Variant::Craft});
        };
        // The action is kept whole rather than run. Its reply sender must stay alive for the test
        // to answer it.
        ports.enqueue = [this](aq::ActionBox box) -> std::expected<void, std::string> {
            std::lock_guard lock(mutex);
            queued.emplace_back(std::move(box));
            return {};
        };
        // The receiver can be handed out just once, so the exchange gives it to the first request
        // and leaves none for later ones.
        ports.request_drain = [this] {
            std::lock_guard lock(mutex);
            ++drain_requests;
            return std::exchange(drain, std::nullopt);
        };
        ports.chat_line = [this](std::string text, bool) {
            std::lock_guard lock(mutex);
            lines.push_back(std::move(text));
        };
        ports.switches = [] {
            return pc::CraftSwitches{};
        };
        // Subscribes to the one watch the tests send on, so a login sent later reaches receivers
        // handed out earlier.
        ports.session = [this] {
            return session.subscribe();
        };
        // The clock stands still at 0, so time measured through this port doesn't pass during a
        // test.
        ports.unix_now_ms = [] {
            return std::uint64_t{0};
        };
        ports.stop = stop.get_token();
        // The sender is kept in the fixture so that this end of the channel lives as long as the
        // driver does. No test here sends a modifier change.
        auto modifiers = rt::unbounded_channel<rozuz_ovezoz::records::services::ModifierChange>();
        modifier_sender.emplace(std::move(modifiers.first));
        // Started last, once the ports are complete, because the driver may call them at once. The
        // receiver is taken out of the record here on the constructing thread, and the lambda is
        // mutable so that it can move its captures on into the driver.
        driver = std::thread([ports = std::move(ports),
                              events = rozuz_ovezoz::tasks::channels::take_receiver(craft->events, "taken once"),
                              changes = std::move(modifiers.second)]() mutable {
            pc::run_craft_driver(std::move(ports), std::move(events), std::move(changes));
        });
    }

    // The stop request has to come before the join, which would otherwise wait on a loop nobody
    // ended. Joining in the body also means the thread is gone before the members its callbacks
    // use are destroyed.
    ~CraftDriverSession() override
    {
        stop.request_stop();
        driver.join();
    }

    // The next workshop process the driver queued, once it has; a cooldown's
    // barrier on the way is let through.
    std::optional<craft_kinds::CraftProcess> next_process()
    {
        std::optional<craft_kinds::CraftProcess> found;
        (void)test_support::wait_for([&] {
            std::lock_guard lock(mutex);
            // Erasing a barrier destroys it with whatever it holds, and that is all the letting
            // through there is: no answer is sent for it.
            std::erase_if(queued, [](aq::QueuedAction& action) {
                return std::holds_alternative<aq::Barrier>(static_cast<aq::QueuedActionVariant&>(action));
            });
            for (auto it = queued.begin(); it != queued.end(); ++it)
            {
                if (auto* process = std::get_if<craft_kinds::CraftProcess>(&static_cast<aq::QueuedActionVariant&>(*it)))
                {
                    // Moved out before the erase destroys the element. The erase invalidates the
                    // iterator, so the search returns right after it.
                    found.emplace(std::move(*process));
                    queued.erase(it);
                    return true;
                }
            }
            return false;
        });
        // Empty when the wait ran out, so callers assert on it before they use the reply.
        return found;
    }

    // The workshop lists the board for `process`; the apply that follows
    // crafts it with `cooldown` seconds to wait. The queue is emptied.
    void craft_once(craft_kinds::CraftProcess& process, std::uint16_t cooldown)
    {
        // A failed ASSERT leaves just this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE. The row carries the recid and the source of BOARD, so the run
        // finds its own recipe in the list.
        ASSERT_TRUE(process.reply.send(craft_kinds::CraftProcessed{
            .rows = {{.name = "Доска", .resource_ids = {12}, .link = "main.php?act=5&recid=77", .recid = 77}}}));
        ASSERT_TRUE(test_support::wait_for([&] {
            std::lock_guard lock(mutex);
            return std::ranges::any_of(queued, [](aq::QueuedAction& action) {
                return std::holds_alternative<craft_kinds::CraftApply>(static_cast<aq::QueuedActionVariant&>(action));
            });
        }));
        // The predicate's lock was released when it returned. The mutex isn't recursive, so the
        // lock can't be taken around the wait as well.
        std::lock_guard lock(mutex);
        // The apply is expected at the front, since next_process has already taken the process
        // action out; std::get throws on another kind.
        auto& apply = std::get<craft_kinds::CraftApply>(static_cast<aq::QueuedActionVariant&>(queued.front()));
        ASSERT_TRUE(apply.reply.send(craft_kinds::CraftCrafted{.message = "", .cooldown = cooldown}));
        // Has to follow the send, because `apply` refers into the queue. After it, whatever a test
        // finds in `queued` is newer than this craft.
        queued.clear();
    }

    // Matches a whole chat line, not a part of one. It takes the mutex itself, so it must not be
    // called with the mutex held.
    bool said(std::string_view text)
    {
        std::lock_guard lock(mutex);
        return std::ranges::find(lines, text) != lines.end();
    }

    // Declared ahead of `health`, whose initialiser asks it for paths; members are initialised in
    // the order of declaration.
    test_support::Sandbox box;
    std::shared_ptr<test_support::RecordingSink> sink = std::make_shared<test_support::RecordingSink>();
    std::shared_ptr<rozuz_ovezoz::records::storage_health::StorageHealth> health =
        std::make_shared<rozuz_ovezoz::records::storage_health::StorageHealth>(
            box.path("data"),
            box.path("config"),
            sink);
    std::shared_ptr<pc::CraftRecord> craft;
    // Starts as true, a live session. A watch keeps just its latest value, so a reader that comes
    // late sees the last login state and not the changes before it.
    rt::WatchSender<bool> session = rt::watch_channel(true).first;
    std::optional<rt::Sender<rozuz_ovezoz::records::services::ModifierChange>> modifier_sender;
    rt::StopSource stop;
    // Guards `queued`, `lines`, `drain` and `drain_requests`, which the driver's thread reaches
    // through the ports while the test's thread reads or changes them.
    std::mutex mutex;
    std::vector<aq::QueuedAction> queued;
    std::vector<std::string> lines;
    // The drain the next request gets; none stands for an empty deferred queue.
    std::optional<rt::OneshotReceiver<std::monostate>> drain;
    int drain_requests = 0;
    std::thread driver;
};

// Both cases go through one driver and one run, started once before the loop. The second case gets
// its process action because the run goes on after the craft that ends the first.
TEST_F(CraftDriverSession, a_run_parked_on_an_ended_session_goes_on_with_the_next_login)
{
    struct Case
    {
        const char* name;
        // The login came before the driver read the workshop's answer.
        bool back_before_the_answer;
    };

    const std::vector<Case> cases = {
        {"the login comes while the run waits", false},
        {"the login came before the answer was read", true},
    };
    // Opened before the run starts and kept over both cases, since the count at the end adds up
    // their log lines.
    common::log::ScopedCapture capture;
    ASSERT_TRUE(rozuz_ovezoz::events::event_sender::try_send_event(
        craft->events.sender,
        run::repeat_recorded_message(rc::RecordedCraft(BOARD), std::nullopt)));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto process = next_process();
        ASSERT_TRUE(process);
        // The page hook marks the session ended before the answer comes back.
        (void)session.send(false);
        // The watch goes to false and back to true before the answer is sent, so a driver that
        // looks at it after reading the answer finds a live session. The run must not wait for yet
        // another change then.
        if (c.back_before_the_answer)
        {
            (void)session.send(true);
        }
        ASSERT_TRUE(process->reply.send(craft_kinds::CraftFailed{.text = "сессия прервана", .session_ended = true}));
        // Also the meeting point of the two threads: once the line is there, the driver has read
        // the answer, and the empty queue checked below means a parked run rather than a slow one.
        ASSERT_TRUE(test_support::wait_for([&] { return said("Крафт: сессия игры прервана — жду повторного входа"); }));
        if (!c.back_before_the_answer)
        {
            // No login yet: the run stays parked.
            std::this_thread::sleep_for(100ms);
            std::lock_guard lock(mutex);
            EXPECT_TRUE(queued.empty());
        }
        (void)session.send(true);
        // Well within the ladder's first 30 s.
        auto again = next_process();
        ASSERT_TRUE(again);
        // The workshop answers with its recipes again: the run is back at work.
        ASSERT_NO_FATAL_FAILURE(craft_once(*again, 0));
        {
            // The next case waits for the same chat line and would be satisfied at once by the one
            // left from this case.
            std::lock_guard lock(mutex);
            lines.clear();
        }
    }
    EXPECT_FALSE(said("Крафт: мастерская не отвечает — повторяю попытки"));
    std::size_t back = 0;
    for (const auto& line : capture.lines())
    {
        back += line.find("craft: the game session is back — retrying now") != std::string::npos ? 1 : 0;
    }
    // One for each case, so the return is logged as well when the login came before the answer.
    EXPECT_EQ(back, 2U);
    bool named = false;
    for (const auto& event : sink->events())
    {
        // The name is tested first, so the payload of other events isn't looked into. The default
        // makes a state without a cause compare as an empty text instead of throwing.
        named = named || (event.name == "craft:state" && event.payload.value("cause", "") == "session_ended");
    }
    EXPECT_TRUE(named);
}

TEST_F(CraftDriverSession, a_cooldown_ends_only_once_the_deferred_actions_have_run)
{
    auto [done, drained] = rt::oneshot<std::monostate>();
    {
        std::lock_guard lock(mutex);
        // In place before the run starts; a request that came earlier would get none and count as
        // an empty deferred queue.
        drain = std::move(drained);
    }
    ASSERT_TRUE(rozuz_ovezoz::events::event_sender::try_send_event(
        craft->events.sender,
        run::repeat_recorded_message(rc::RecordedCraft(BOARD), std::nullopt)));
    auto process = next_process();
    ASSERT_TRUE(process);
    ASSERT_NO_FATAL_FAILURE(craft_once(*process, 1));
    // From here the driver holds a receiver that nobody has answered, so the quiet time below
    // falls within its wait for the drain.
    ASSERT_TRUE(test_support::wait_for([&] {
        std::lock_guard lock(mutex);
        return drain_requests == 1;
    }));
    std::this_thread::sleep_for(300ms);
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(queued.empty()) << "nothing goes to the workshop while the deferred actions run";
    }
    // Completes the oneshot the driver got from request_drain. This alone lets the next process
    // action come.
    ASSERT_TRUE(done.send(std::monostate{}));
    EXPECT_TRUE(next_process()) << "the run goes on once they have run";
}

} // namespace

} // namespace craft_driver_session_test
