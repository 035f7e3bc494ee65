/*
 * Checks how a request to reload the frame is recorded, logged and announced. A request writes a
 * debug line with its source, kind and the page-load epoch, emits a `frame:reload` event, and
 * passes its kind to the state machine held in the link slot. That state is no frame, a linked
 * frame, or a linked frame with a reload requested at some time and a pending flag. The table of
 * transitions calls the state step directly with a fixed time, and the request tests go through
 * the whole path.
 */
#include "rozuz_ovezoz/events/frame_reload.hpp"

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/recording_sink.hpp"

namespace frame_reload_test
{

namespace
{

namespace log = common::log;
using namespace rozuz_ovezoz::events::frame_reload;
using namespace std::chrono_literals;
using test_support::RecordingSink;

// The guard is a temporary that lives until the end of the return statement, so the link is copied
// out while the lock is held and callers compare a copy of their own.
FrameLink link_of(FrameLinkSlot& slot)
{
    return *rozuz_ovezoz::locks::lock_named(slot, FRAME_LINK_SLOT);
}

TEST(FrameReloadKind, has_its_json_text_and_debug_name)
{
    struct Case
    {
        FrameReloadKind kind;
        const char* json;
        const char* debug;
    };

    const Case cases[] = {
        {FrameReloadKind::Fresh, "fresh", "Fresh"},
        {FrameReloadKind::Replay, "replay", "Replay"},
        {FrameReloadKind::Soft, "soft", "Soft"},
        {FrameReloadKind::InPlace, "in_place", "InPlace"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(json_text(c.kind), c.json);
        EXPECT_EQ(debug_name(c.kind), c.debug);
        // Without a conversion of its own an enum would become a number in JSON; this keeps the
        // JSON value equal to the text form.
        EXPECT_EQ(nlohmann::json(c.kind), c.json);
    }
}

TEST(NoteFrameReload, stamps_a_linked_frame_and_keeps_or_raises_the_pending_flag)
{
    // The three instants are offsets from a single clock reading, so no test step has to wait.
    // `t2` is the time passed in, and `t0` and `t1` mark earlier requests, which shows whether a
    // stamp was kept or replaced.
    const rt::Instant t0 = rt::Clock::now();
    const rt::Instant t1 = t0 + 1s;
    const rt::Instant t2 = t0 + 2s;

    struct Case
    {
        const char* what;
        FrameLink start;
        FrameReloadKind kind;
        FrameLink expected;
    };

    // The rules behind the rows: without a frame nothing is recorded, and a replay changes
    // nothing. Fresh and soft stamp the time and set the flag. In place stamps the time but leaves
    // the flag as it was, so {t1, true} becomes {t2, true} and {t1, false} becomes {t2, false}; a
    // plain link counts as false.
    const Case cases[] = {
        {"no frame stays so", NoFrame{}, FrameReloadKind::Fresh, NoFrame{}},
        {"replay records nothing", Linked{}, FrameReloadKind::Replay, Linked{}},
        {"replay leaves a request", ReloadRequested{t0, false}, FrameReloadKind::Replay, ReloadRequested{t0, false}},
        {"fresh on a link", Linked{}, FrameReloadKind::Fresh, ReloadRequested{t2, true}},
        {"soft on a link", Linked{}, FrameReloadKind::Soft, ReloadRequested{t2, true}},
        {"in place on a link", Linked{}, FrameReloadKind::InPlace, ReloadRequested{t2, false}},
        {"in place after fresh keeps its flag",
         ReloadRequested{t1, true},
         FrameReloadKind::InPlace,
         ReloadRequested{t2, true}},
        {"fresh after in place sets it", ReloadRequested{t1, false}, FrameReloadKind::Fresh, ReloadRequested{t2, true}},
        {"in place after in place", ReloadRequested{t1, false}, FrameReloadKind::InPlace, ReloadRequested{t2, false}},
    };
    for (const Case& c : cases)
    {
        FrameLinkSlot slot(c.start);
        note_frame_reload(slot, c.kind, t2);
        EXPECT_EQ(link_of(slot), c.expected) << c.what;
    }
}

TEST(RequestFrameReload, logs_records_and_emits_source_and_kind)
{
    log::ScopedCapture capture;
    RecordingSink sink;
    FrameLinkSlot slot(Linked{});
    std::atomic<std::uint64_t> epoch{42};
    const FrameReloadPorts ports{.sink = sink, .frame_link = slot, .page_load_epoch = epoch};

    // The request takes no time argument, so the test can only bound the stamp from below with a
    // reading made just before.
    const rt::Instant before = rt::Clock::now();
    request_frame_reload(ports, "enter-building", FrameReloadKind::Fresh);
    request_frame_reload(ports, "arena-accept", FrameReloadKind::Replay);

    EXPECT_EQ(
        sink.texts(),
        (std::vector<std::string>{
            R"(frame:reload {"kind":"fresh","source":"enter-building"})",
            R"(frame:reload {"kind":"replay","source":"arena-accept"})",
        }));
    // The replay came second and must not disturb the link, so what is found here is the state
    // left by the fresh request, with its flag still set.
    auto link = link_of(slot);
    ASSERT_TRUE(std::holds_alternative<ReloadRequested>(link));
    EXPECT_GE(std::get<ReloadRequested>(link).at, before);
    EXPECT_TRUE(std::get<ReloadRequested>(link).pending);
    // Both requests are logged, the replay too, although it leaves the link alone; 42 is the value
    // read from the epoch counter.
    EXPECT_EQ(
        capture.sink().records_for("rozuz_ovezoz::util"),
        (std::vector<log::Record>{
            {log::Level::Debug, "rozuz_ovezoz::util", "frame:reload (enter-building, Fresh) at epoch 42"},
            {log::Level::Debug, "rozuz_ovezoz::util", "frame:reload (arena-accept, Replay) at epoch 42"},
        }));
}

TEST(RequestFrameReload, emits_without_a_frame_and_without_debug_logging)
{
    log::ScopedCapture capture;
    auto filters = log::filters();
    // Info as the lowest level for this target cuts off the debug line, while the event is still
    // emitted.
    filters.targets.emplace_back("rozuz_ovezoz::util", log::LevelFilter::Info);
    log::set_filters(filters);
    RecordingSink sink;
    FrameLinkSlot slot;
    std::atomic<std::uint64_t> epoch{0};

    request_frame_reload(
        {.sink = sink, .frame_link = slot, .page_load_epoch = epoch},
        "watchdog",
        FrameReloadKind::Soft);

    EXPECT_EQ(sink.texts(), std::vector<std::string>{R"(frame:reload {"kind":"soft","source":"watchdog"})"});
    // A slot built without a value holds no frame, and a soft request must not turn that into a
    // link.
    EXPECT_EQ(link_of(slot), FrameLink{NoFrame{}});
    EXPECT_TRUE(capture.records().empty());
}

} // namespace

} // namespace frame_reload_test
