/*
 * Checks two kinds of locking: named guards over in-process mutex and read-write slots, and lock
 * files that are waited for up to a deadline. The slot tests poison a slot by throwing through its
 * guard on a helper thread, then take it again and compare the captured warnings and the data left
 * inside. The file tests work in a sandbox folder and measure elapsed time on a steady clock,
 * using either a second process or a second handle to create contention. Scopes matter throughout,
 * because a guard or file handle releases its lock when it is destroyed.
 */
#include "rozuz_ovezoz/locks/locks.hpp"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/lock_holder.hpp"
#include "support/sandbox.hpp"
#include "support/test_server.hpp"

namespace rozuz_ovezoz_util_test
{

namespace
{

namespace fs = std::filesystem;
namespace log = common::log;
using rozuz_ovezoz::locks::lock_file_with_deadline;
using rozuz_ovezoz::locks::lock_named;
using rozuz_ovezoz::locks::Mutex;
using rozuz_ovezoz::locks::read_named;
using rozuz_ovezoz::locks::RwLock;
using rozuz_ovezoz::locks::write_named;
using test_support::LockHolder;

// Log target used both to pick out the expected warnings and to silence them by filter, so it must
// match the one the lock code logs under.
constexpr const char* UTIL = "rozuz_ovezoz::util";

log::Record warn_record(const std::string& text)
{
    return log::Record{log::Level::Warn, UTIL, text};
}

// Leaves the section by an exception, as a failing holder does.
template <class Slot, class Take>
void fail_while_holding(Slot& slot, Take take)
{
    // The exception is caught inside the thread because one that escaped a thread function would
    // end the process. The guard is destroyed by unwinding before the handler is entered, and the
    // join makes sure the slot is already poisoned when the function returns.
    std::thread([&] {
        try
        {
            auto guard = take(slot);
            // Changed before the throw, so later takes can show that the half-finished holder's
            // data is kept and not reset.
            guard->push_back(1);
            throw std::runtime_error("holder failed");
        }
        catch (const std::runtime_error&)
        {}
    }).join();
}

TEST(NamedLocks, a_holder_that_throws_leaves_the_slot_usable_and_every_later_take_says_so)
{
    log::ScopedCapture capture;
    Mutex<std::vector<int>> queue;
    fail_while_holding(queue, [](auto& slot) { return lock_named(slot, "deferred.queue"); });
    ASSERT_TRUE(queue.is_poisoned());
    // The take that failed found a healthy slot, so poisoning itself logs nothing; only the takes
    // after it do.
    EXPECT_TRUE(capture.records().empty());

    {
        auto guard = lock_named(queue, "deferred.queue");
        EXPECT_EQ(*guard, std::vector<int>{1}); // as the failed holder left it
        guard->push_back(2);
    }
    {
        // Taking over a poisoned slot does not clear the poison. This second take follows a clean
        // release and still logs, which is why two identical records are expected below.
        auto guard = lock_named(queue, "deferred.queue");
        EXPECT_EQ(*guard, (std::vector<int>{1, 2}));
    }

    EXPECT_EQ(
        capture.sink().records_for(UTIL),
        (std::vector{
            warn_record("deferred.queue mutex poisoned; recovering"),
            warn_record("deferred.queue mutex poisoned; recovering"),
        }));
}

TEST(NamedLocks, only_an_exception_that_crosses_the_guard_poisons)
{
    log::ScopedCapture capture;
    Mutex<int> handled;
    {
        // The guard is declared outside the try block, so the exception is thrown and handled
        // while the guard lives, and its destructor runs with no unwinding in progress.
        auto guard = lock_named(handled, "keepalive");
        try
        {
            throw std::runtime_error("handled inside");
        }
        catch (const std::runtime_error&)
        {
            *guard = 5;
        }
    }
    EXPECT_FALSE(handled.is_poisoned());

    // A guard taken and released while the thread is already unwinding.
    Mutex<int> during_unwind;

    // Its destructor takes and releases a guard while the outer exception is in flight. The count
    // of uncaught exceptions is 1 both when that guard is made and when it is dropped, so a guard
    // that only asked whether any exception was active would poison the slot wrongly.
    struct TakesOnUnwind
    {
        Mutex<int>& slot;

        ~TakesOnUnwind()
        {
            auto guard = lock_named(slot, "mine_state");
            *guard = 7;
        }
    };

    try
    {
        TakesOnUnwind taker{during_unwind};
        throw std::runtime_error("outer failure");
    }
    catch (const std::runtime_error&)
    {}
    EXPECT_FALSE(during_unwind.is_poisoned());
    EXPECT_EQ(*lock_named(during_unwind, "mine_state"), 7);
    EXPECT_TRUE(capture.sink().records_for(UTIL).empty());
}

TEST(NamedLocks, readers_and_the_writer_of_a_poisoned_rwlock_each_log_and_proceed)
{
    log::ScopedCapture capture;
    RwLock<std::vector<int>> clock;
    fail_while_holding(clock, [](auto& slot) { return write_named(slot, "ServerClock"); });
    ASSERT_TRUE(clock.is_poisoned());

    // Each guard here is a temporary that dies at the end of its statement, so the following take
    // cannot block on it. The size goes from 1, left by the failed writer, to 2 after the push,
    // and the read, write and read give three records.
    EXPECT_EQ(read_named(clock, "ServerClock")->size(), 1u);
    write_named(clock, "ServerClock")->push_back(2);
    EXPECT_EQ(read_named(clock, "ServerClock")->size(), 2u);

    EXPECT_EQ(
        capture.sink().records_for(UTIL),
        std::vector<log::Record>(3, warn_record("ServerClock rwlock poisoned; recovering")));
}

TEST(NamedLocks, with_warnings_off_for_the_module_a_poisoned_slot_is_taken_over_silently)
{
    log::ScopedCapture capture;
    auto filters = log::filters();
    // Error is stricter than Warn, so the recovery warning is dropped for this target while the
    // takeover must still work.
    filters.targets.emplace_back(UTIL, log::LevelFilter::Error);
    log::set_filters(filters);

    Mutex<std::vector<int>> queue;
    RwLock<std::vector<int>> state;
    fail_while_holding(queue, [](auto& slot) { return lock_named(slot, "deferred.queue"); });
    fail_while_holding(state, [](auto& slot) { return write_named(slot, "mine_state"); });

    EXPECT_EQ(lock_named(queue, "deferred.queue")->size(), 1u);
    EXPECT_EQ(read_named(state, "mine_state")->size(), 1u);
    // Looks at the records of every target, not only UTIL, so a warning logged under another name
    // would fail too.
    EXPECT_TRUE(capture.records().empty());
}

TEST(NamedLocks, a_mutex_slot_serialises_its_holders)
{
    Mutex<std::uint64_t> counter;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i)
            {
                // The guard lives for one pass of the loop, so the threads compete for the slot on
                // each increment. Eight threads adding 1000 each must reach 8000; a lost update
                // would leave less.
                auto guard = lock_named(counter, "notifications.cue_throttle");
                *guard += 1;
            }
        });
    }
    for (auto& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(*lock_named(counter, "notifications.cue_throttle"), 8000u);
}

TEST(NamedLocks, readers_share_the_slot_and_a_writer_waits_for_them)
{
    RwLock<int> payload(1);
    std::atomic<int> readers_in{0};
    std::atomic<bool> release{false};
    std::atomic<bool> written{false};

    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r)
    {
        readers.emplace_back([&] {
            auto guard = read_named(payload, "mine_state");
            // Counted only after the read guard is held, so a count of 2 proves that both readers
            // are inside together, as neither leaves before release is set.
            readers_in.fetch_add(1);
            // Both readers are inside at once, or this never ends.
            while (!release.load())
            {
                std::this_thread::yield();
            }
            EXPECT_EQ(*guard, 1);
        });
    }
    ASSERT_TRUE(test_support::wait_for([&] { return readers_in.load() == 2; }));

    std::thread writer([&] {
        *write_named(payload, "mine_state") = 2;
        written.store(true);
    });
    // Holds whether or not the writer thread has started yet: both readers keep their guards until
    // release is set, so the write cannot have happened.
    EXPECT_FALSE(written.load());
    // Must come before the joins, since the readers spin until they see it and the writer needs
    // them gone.
    release.store(true);
    for (auto& reader : readers)
    {
        reader.join();
    }
    writer.join();
    EXPECT_TRUE(written.load());
    EXPECT_EQ(*read_named(payload, "mine_state"), 2);
}

using Clock = std::chrono::steady_clock;

TEST(LockFile, a_missing_lock_file_is_created_empty_with_its_folders_and_locked_at_once)
{
    test_support::Sandbox box;
    const fs::path path = box.path("config/deeper/config.lock");
    {
        auto held = lock_file_with_deadline(path);
        ASSERT_TRUE(held) << held.error().text;
        EXPECT_TRUE(fs::is_regular_file(path));
        EXPECT_EQ(fs::file_size(path), 0u);
    }
    // Closing released it and left the file; the next take is immediate.
    EXPECT_TRUE(fs::exists(path));
    // The deadline is at least five seconds, as the contended tests show, so finishing within one
    // second means that no holder was left to wait for.
    const auto started = Clock::now();
    EXPECT_TRUE(lock_file_with_deadline(path));
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(1));
    EXPECT_TRUE(fs::exists(path));
}

TEST(LockFile, an_existing_lock_file_keeps_its_content)
{
    test_support::Sandbox box;
    box.write("vault.lock", "left by an older copy");
    {
        auto held = lock_file_with_deadline(box.path("vault.lock"));
        ASSERT_TRUE(held) << held.error().text;
    }
    // Taking the lock must not truncate or write the file, even though a missing one is created
    // empty.
    EXPECT_EQ(box.read("vault.lock"), "left by an older copy");
}

TEST(LockFile, another_process_holding_it_makes_the_take_fail_after_the_deadline)
{
    test_support::Sandbox box;
    const fs::path path = box.path("sounds.lock");
    // The constructor returns after the child has signalled that it holds the lock, so the take
    // below cannot get there first. Without a hold time the child keeps it until this object is
    // destroyed.
    LockHolder other(path);

    const auto started = Clock::now();
    auto held = lock_file_with_deadline(path);
    const auto waited = Clock::now() - started;

    ASSERT_FALSE(held);
    EXPECT_EQ(held.error().text, "lock \"" + path.string() + "\": held by another copy");
    // Only a lower bound is checked, so a slow machine cannot fail the test by taking longer.
    EXPECT_GE(waited, std::chrono::seconds(5));
}

TEST(LockFile, a_second_handle_in_the_same_process_is_refused_the_same_way)
{
    test_support::Sandbox box;
    const fs::path path = box.path("config.lock");
    // This handle stays open through the second take. A lock owned by the process as a whole, such
    // as an fcntl record lock, would let the second take succeed; the lock has to belong to the
    // open handle.
    auto first = lock_file_with_deadline(path);
    ASSERT_TRUE(first) << first.error().text;

    const auto started = Clock::now();
    auto second = lock_file_with_deadline(path);
    const auto waited = Clock::now() - started;

    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().text, "lock \"" + path.string() + "\": held by another copy");
    EXPECT_GE(waited, std::chrono::seconds(5));
}

TEST(LockFile, a_lock_released_within_the_deadline_is_taken)
{
    test_support::Sandbox box;
    const fs::path path = box.path("config.lock");
    // The child lets go after 300 ms, well inside the deadline, so success shows that the take
    // keeps waiting instead of failing at the first refusal.
    LockHolder other(path, 300);

    const auto started = Clock::now();
    auto held = lock_file_with_deadline(path);
    ASSERT_TRUE(held) << held.error().text;
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
}

TEST(LockFile, a_path_that_cannot_be_opened_fails_with_the_system_error)
{
    test_support::Sandbox box;
    box.write("not-a-folder", "x");
    box.write("odd\"na\\me", "x");

    struct Case
    {
        fs::path path;
        std::errc expected;
        // The path as the text shows it: quoted, quotes and backslashes escaped.
        std::string shown;
    };

    const std::string root = box.root().string();
    const Case cases[] = {
        {box.path("not-a-folder/sub/config.lock"),
         std::errc::not_a_directory,
         "\"" + root + "/not-a-folder/sub/config.lock\""},
        {box.path("not-a-folder/config.lock"), std::errc::not_a_directory, "\"" + root + "/not-a-folder/config.lock\""},
        {box.root(), std::errc::is_a_directory, "\"" + root + "\""},
        {box.path("odd\"na\\me/config.lock"),
         std::errc::not_a_directory,
         "\"" + root + "/odd\\\"na\\\\me/config.lock\""},
    };
    for (const Case& c : cases)
    {
        auto held = lock_file_with_deadline(c.path);
        ASSERT_FALSE(held) << c.path;
        // The expected wording is taken from the error code and not spelled out, and only the
        // start and end of the message are compared, so text between them is left open.
        const std::string system_text = std::make_error_code(c.expected).message();
        EXPECT_TRUE(held.error().text.starts_with("lock " + c.shown + ": ")) << held.error().text;
        EXPECT_TRUE(held.error().text.ends_with(system_text)) << held.error().text;
    }
}

} // namespace

} // namespace rozuz_ovezoz_util_test
