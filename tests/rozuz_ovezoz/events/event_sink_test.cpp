#include "rozuz_ovezoz/events/event_sink.hpp"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/recording_sink.hpp"

namespace rozuz_ovezoz_event_sink_test
{

namespace
{

namespace log = common::log;
using rozuz_ovezoz::events::event_sink::emit_event;
using rozuz_ovezoz::events::event_sink::emit_event_owned;
using test_support::RecordingSink;

struct Verdict
{
    std::string nick;
    std::string clan;
    bool at_war = false;
};

void to_json(nlohmann::json& out, const Verdict& verdict)
{
    // Declared out of key order on purpose.
    out = nlohmann::json{{"nick", verdict.nick}, {"clan", verdict.clan}, {"atWar", verdict.at_war}};
}

// A payload that cannot be written, and that counts its live copies.
struct Unwritable
{
    std::shared_ptr<int> alive = std::make_shared<int>(0);
};

void to_json(nlohmann::json&, const Unwritable&)
{
    throw std::runtime_error("key must be a string");
}

TEST(EmitEvent, hands_the_payload_over_as_json_with_keys_in_byte_order)
{
    RecordingSink sink;
    const Verdict verdict{.nick = "Tor", .clan = "North", .at_war = true};
    emit_event(sink, "boss:clan-status", verdict);
    emit_event(sink, "boss:clan-status", verdict);

    // No de-duplication: the same payload twice reaches the sink twice.
    EXPECT_EQ(
        sink.texts(),
        (std::vector<std::string>{
            R"(boss:clan-status {"atWar":true,"clan":"North","nick":"Tor"})",
            R"(boss:clan-status {"atWar":true,"clan":"North","nick":"Tor"})",
        }));
    EXPECT_EQ(verdict.nick, "Tor"); // the caller keeps its value
}

TEST(EmitEvent, a_payload_that_fails_to_serialise_logs_once_and_emits_nothing)
{
    log::ScopedCapture capture;
    RecordingSink sink;
    Unwritable payload;
    emit_event(sink, "loot:totals", payload);

    EXPECT_TRUE(sink.events().empty());
    EXPECT_EQ(
        capture.sink().records_for("rozuz_ovezoz::event_sink"),
        (std::vector<log::Record>{{
            log::Level::Warn,
            "rozuz_ovezoz::event_sink",
            "emit loot:totals: payload serialize failed: key must be a string",
        }}));
}

TEST(EmitEvent, the_owned_form_consumes_the_payload_even_when_it_fails)
{
    log::ScopedCapture capture;
    RecordingSink sink;
    Unwritable payload;
    std::weak_ptr<int> watch = payload.alive;
    emit_event_owned(sink, "loot:totals", std::move(payload));
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(sink.events().empty());

    emit_event_owned(sink, "trade:totals", Verdict{.nick = "a", .clan = "b"});
    EXPECT_EQ(sink.texts(), std::vector<std::string>{R"(trade:totals {"atWar":false,"clan":"b","nick":"a"})"});
}

TEST(EmitEvent, with_warnings_off_a_failing_payload_is_dropped_silently)
{
    log::ScopedCapture capture;
    auto filters = log::filters();
    filters.targets.emplace_back("rozuz_ovezoz::event_sink", log::LevelFilter::Off);
    log::set_filters(filters);
    RecordingSink sink;
    emit_event(sink, "loot:totals", Unwritable{});
    EXPECT_TRUE(sink.events().empty());
    EXPECT_TRUE(capture.records().empty());
}

} // namespace

} // namespace rozuz_ovezoz_event_sink_test
