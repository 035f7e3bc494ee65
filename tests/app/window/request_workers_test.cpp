/*
 * Runs requests through a worker set backed by a TaskRuntime and checks that a blocked request
 * delays no other, that idle workers are reused, capped and timed out, and that stopping the
 * runtime or dropping the set ends them. Tests park requests in a Hold, poll until the counts
 * settle, then compare runtime->running(), the workers alive, with set.idle(), those waiting for
 * work. Polling is needed because a worker changes these counts on its own thread, possibly after
 * the request's body has returned. The runtime is created before the set in each test, so it
 * outlives it.
 */
#include "app/window/request_workers.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <pthread.h>

#include "rozuz_ovezoz/tasks/runtime.hpp"
#include "runtime/wait.hpp"
#include "support/test_server.hpp"

namespace request_workers_test
{

namespace
{

namespace workers = keldmark_lib::window::request_workers;
using rozuz_ovezoz::tasks::runtime::TaskRuntime;
using namespace std::chrono_literals;

// Generous: a wait only runs this long when the behaviour is broken.
constexpr auto PATIENCE = 10s;

// Holds every request it is given until released (or PATIENCE passes), and
// counts the ones waiting in it.
class Hold
{
public:
    void wait()
    {
        // Raised before blocking and lowered after, so waiting() == n proves that n requests are
        // in here at the same moment.
        ++waiting_;
        (void)released_.wait_for(PATIENCE);
        --waiting_;
    }

    void release()
    {
        // Works once per Hold: a second set_value on the same promise throws std::future_error.
        // The shared state stays ready, so a wait() that starts after the release returns at once.
        release_.set_value();
    }

    [[nodiscard]] int waiting() const
    {
        return waiting_.load();
    }

private:
    std::promise<void> release_;
    // Must stay below release_: members are initialised in order of declaration, and this one
    // takes its future from that promise.
    std::shared_future<void> released_ = release_.get_future().share();
    std::atomic<int> waiting_{0};
};

// Sets its flag when destroyed: tells when what a request holds has gone.
struct Dropped
{
    // Shared, so that a test can keep its own pointer and read the flag after the Dropped is gone.
    std::shared_ptr<std::atomic<bool>> flag = std::make_shared<std::atomic<bool>>(false);

    Dropped() = default;
    // Moving leaves the source's pointer null, so the emptied object sets nothing when it dies.
    // Declaring this also removes copying, so a request that captures a Dropped is move-only and
    // submit has to accept such callables.
    Dropped(Dropped&& other) noexcept = default;
    Dropped& operator=(Dropped&&) = delete;

    ~Dropped()
    {
        if (flag)
        {
            flag->store(true);
        }
    }
};

std::string thread_name()
{
    // A Linux thread name takes at most 16 bytes with its terminator. The buffer starts zeroed, so
    // a failed call gives an empty string.
    char name[16] = {};
    (void)pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// Runs one request and waits for it to have run.
void run_one(
    workers::RequestWorkers& set,
    std::function<void()> body = [] {})
{
    std::promise<void> ran;
    auto done = ran.get_future();
    set.submit([&] {
        body();
        // Comes after the body, so once the future is ready the body's writes can be read by the
        // caller. The worker may still be finishing, so a test that needs it idle waits for
        // set.idle() as well. A body that throws skips this line, and the wait below runs out.
        ran.set_value();
    });
    // ASSERT returns from this helper only; the calling test goes on after a failure.
    ASSERT_EQ(done.wait_for(PATIENCE), std::future_status::ready);
}

// Runs `count` requests at once and holds them all until every one has
// started; answers when they are released.
void hold_at_once(workers::RequestWorkers& set, int count)
{
    Hold hold;
    for (int i = 0; i < count; ++i)
    {
        set.submit([&hold] { hold.wait(); });
    }
    // All of them can be inside together only if each has a worker of its own. A set that queued
    // requests behind busy workers would never reach the count.
    EXPECT_TRUE(test_support::wait_for([&] { return hold.waiting() == count; }, PATIENCE))
        << hold.waiting() << " of " << count << " running at once";
    hold.release();
    // The requests refer to the local hold, so this frame waits for them to leave it.
    ASSERT_TRUE(test_support::wait_for([&] { return hold.waiting() == 0; }, PATIENCE));
}

} // namespace

TEST(RequestWorkers, runs_a_request_on_a_named_engine_task)
{
    auto runtime = std::make_shared<TaskRuntime>();
    workers::RequestWorkers set(runtime);
    std::string name;
    run_one(set, [&] { name = thread_name(); });
    EXPECT_EQ(name, workers::WORKER_TASK_NAME);
    // The worker outlives its request and is still counted while it waits for the next one.
    EXPECT_EQ(runtime->running(), 1u);
}

TEST(RequestWorkers, a_blocked_request_holds_up_no_later_one)
{
    auto runtime = std::make_shared<TaskRuntime>();
    workers::RequestWorkers set(runtime);
    // One blocked request beside an idle worker, and more blocked ones than
    // may stay idle: each later request still runs at once.
    for (const int blocked : {1, 2, static_cast<int>(workers::MAX_IDLE_WORKERS) + 4})
    {
        // The set carries over from round to round, so the second round can begin with workers
        // that the first one left idle.
        SCOPED_TRACE(blocked);
        Hold hold;
        for (int i = 0; i < blocked; ++i)
        {
            set.submit([&hold] { hold.wait(); });
        }
        ASSERT_TRUE(test_support::wait_for([&] { return hold.waiting() == blocked; }, PATIENCE));
        run_one(set);
        EXPECT_EQ(hold.waiting(), blocked) << "still blocked when the later one finished";
        hold.release();
        ASSERT_TRUE(test_support::wait_for([&] { return hold.waiting() == 0; }, PATIENCE));
    }
}

TEST(RequestWorkers, an_idle_worker_takes_the_next_request)
{
    auto runtime = std::make_shared<TaskRuntime>();
    workers::RequestWorkers set(runtime);
    std::set<std::thread::id> threads;
    for (int i = 0; i < 20; ++i)
    {
        // The ids are collected without a lock, because run_one waits for each insertion before
        // the next request is submitted.
        run_one(set, [&] { threads.insert(std::this_thread::get_id()); });
        // Without this wait the next request could come before the worker is idle again and
        // rightly start a second one, which would break the count of one thread below.
        ASSERT_TRUE(test_support::wait_for([&] { return set.idle() == 1; }, PATIENCE));
    }
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(runtime->running(), 1u);
}

TEST(RequestWorkers, no_more_workers_stay_idle_than_the_cap)
{
    auto runtime = std::make_shared<TaskRuntime>();
    workers::RequestWorkers set(runtime);
    // Five over the cap: all of them run at once, so at least five workers have to end after the
    // release.
    const std::size_t busy = workers::MAX_IDLE_WORKERS + 5;
    hold_at_once(set, static_cast<int>(busy));
    EXPECT_TRUE(test_support::wait_for([&] { return runtime->running() == workers::MAX_IDLE_WORKERS; }, PATIENCE))
        << runtime->running() << " workers left";
    EXPECT_EQ(set.idle(), workers::MAX_IDLE_WORKERS);

    // The idle ones serve the next wave without a new thread.
    hold_at_once(set, static_cast<int>(workers::MAX_IDLE_WORKERS));
    ASSERT_TRUE(test_support::wait_for([&] { return set.idle() == workers::MAX_IDLE_WORKERS; }, PATIENCE));
    EXPECT_EQ(runtime->running(), workers::MAX_IDLE_WORKERS);
}

TEST(RequestWorkers, an_idle_worker_ends_after_the_idle_time)
{
    auto runtime = std::make_shared<TaskRuntime>();
    // The cap alone could leave up to MAX_IDLE_WORKERS waiting, so a fall to zero shows that the
    // 20 ms idle time ended them.
    workers::RequestWorkers set(runtime, {.idle_timeout = 20ms, .max_idle = workers::MAX_IDLE_WORKERS});
    hold_at_once(set, 3);
    EXPECT_TRUE(test_support::wait_for([&] { return runtime->running() == 0; }, PATIENCE))
        << runtime->running() << " workers left";
    EXPECT_EQ(set.idle(), 0u);
    // A request after they have gone starts a worker again.
    run_one(set);
}

TEST(RequestWorkers, what_a_request_holds_goes_once_it_has_run_and_its_worker_goes_on)
{
    struct Case
    {
        const char* name;
        bool throws;
    };

    for (const Case& c : {Case{"returns", false}, Case{"throws", true}})
    {
        SCOPED_TRACE(c.name);
        auto runtime = std::make_shared<TaskRuntime>();
        workers::RequestWorkers set(runtime);
        Dropped held;
        // The move below empties held, so from then on only the request's own Dropped can set this
        // flag.
        auto dropped = held.flag;
        set.submit([held = std::move(held), throws = c.throws] {
            if (throws)
            {
                throw std::runtime_error("request failed");
            }
        });
        // No later request wakes the worker: its last one goes all the same.
        EXPECT_TRUE(test_support::wait_for([&] { return dropped->load(); }, PATIENCE));
        ASSERT_TRUE(test_support::wait_for([&] { return set.idle() == 1; }, PATIENCE));
        // Holds for the throwing case too: the exception must not end the worker, which goes idle,
        // serves this request and is still the only one running.
        run_one(set);
        EXPECT_EQ(runtime->running(), 1u);
    }
}

TEST(RequestWorkers, a_stop_ends_idle_and_busy_workers_and_joins_them)
{
    auto runtime = std::make_shared<TaskRuntime>();
    workers::RequestWorkers set(runtime);
    hold_at_once(set, 3);
    ASSERT_TRUE(test_support::wait_for([&] { return set.idle() == 3; }, PATIENCE));
    // One of them busy with a request that looks at the stop.
    std::atomic<bool> busy{false};
    // This request sleeps with no deadline and can leave only through the stop token it holds, so
    // the join below succeeds only if the stop reaches a busy worker.
    set.submit([&busy, stop = runtime->stop_token()] {
        busy = true;
        (void)rt::sleep_until(rt::never(), stop);
    });
    ASSERT_TRUE(test_support::wait_for([&] { return busy.load(); }, PATIENCE));
    // Three workers, one busy and two idle: the request went to a waiting worker and no fourth was
    // started.
    ASSERT_EQ(set.idle(), 2u);
    ASSERT_EQ(runtime->running(), 3u);

    // Far sooner than the idle time.
    EXPECT_EQ(runtime->stop_and_join(rt::Clock::now() + PATIENCE), std::vector<std::string>{});
    EXPECT_EQ(runtime->running(), 0u);
    EXPECT_EQ(set.idle(), 0u);
}

TEST(RequestWorkers, a_request_after_the_stop_is_dropped_without_running)
{
    // With no worker yet, and with one waiting idle.
    for (const bool worker_waits : {false, true})
    {
        SCOPED_TRACE(worker_waits ? "an idle worker" : "no worker");
        auto runtime = std::make_shared<TaskRuntime>();
        workers::RequestWorkers set(runtime);
        if (worker_waits)
        {
            run_one(set);
            ASSERT_TRUE(test_support::wait_for([&] { return set.idle() == 1; }, PATIENCE));
        }
        ASSERT_EQ(runtime->stop_and_join(rt::Clock::now() + PATIENCE), std::vector<std::string>{});

        std::atomic<bool> ran{false};
        Dropped held;
        auto dropped = held.flag;
        set.submit([held = std::move(held), &ran] { ran = true; });
        EXPECT_TRUE(dropped->load()) << "dropped before submit returns";
        EXPECT_FALSE(ran.load());
        EXPECT_EQ(runtime->running(), 0u);
    }
}

TEST(RequestWorkers, dropping_the_set_ends_its_workers_once_their_requests_are_done)
{
    auto runtime = std::make_shared<TaskRuntime>();
    // Declared outside the inner block because the busy request still uses it after the set is
    // gone.
    Hold hold;
    {
        workers::RequestWorkers set(runtime);
        hold_at_once(set, 2);
        ASSERT_TRUE(test_support::wait_for([&] { return set.idle() == 2; }, PATIENCE));
        set.submit([&hold] { hold.wait(); });
        ASSERT_TRUE(test_support::wait_for([&] { return hold.waiting() == 1; }, PATIENCE));
    }
    // The count goes from 2 to 1 while the request is still held, so destroying the set neither
    // cuts off a running request nor waits for it.
    EXPECT_TRUE(test_support::wait_for([&] { return runtime->running() == 1; }, PATIENCE))
        << "the idle ones end, the busy one goes on";
    hold.release();
    EXPECT_TRUE(test_support::wait_for([&] { return runtime->running() == 0; }, PATIENCE));
}

TEST(RequestWorkers, requests_from_several_threads_all_run_once)
{
    auto runtime = std::make_shared<TaskRuntime>();
    workers::RequestWorkers set(runtime);
    constexpr int THREADS = 4;
    constexpr int EACH = 200;
    std::atomic<int> ran{0};
    {
        // Each jthread joins when the vector is destroyed, so all 4 * 200 = 800 submits have
        // returned once this block ends.
        std::vector<std::jthread> submitters;
        for (int t = 0; t < THREADS; ++t)
        {
            submitters.emplace_back([&] {
                for (int i = 0; i < EACH; ++i)
                {
                    set.submit([&ran] { ++ran; });
                }
            });
        }
    }
    EXPECT_TRUE(test_support::wait_for([&] { return ran.load() == THREADS * EACH; }, PATIENCE)) << ran.load();
    EXPECT_TRUE(test_support::wait_for([&] { return runtime->running() <= workers::MAX_IDLE_WORKERS; }, PATIENCE))
        << runtime->running() << " workers left";
    // Read again after the workers have settled: the first wait stops as soon as it sees 800, so a
    // request run twice could push the count higher only later.
    EXPECT_EQ(ran.load(), THREADS * EACH);
}

} // namespace request_workers_test
