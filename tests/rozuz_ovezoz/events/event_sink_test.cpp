/*
 * Emits payloads into a recording sink and compares the text that would reach the front end, along
 * with the warnings logged on the way. A payload is turned into JSON through its `to_json`
 * overload and then handed to the sink under an event name, which also decides whether its keys
 * are sorted or keep the order they were built in. A payload whose conversion throws must leave
 * the sink empty and cause one warning, or none when that log target is off. The owned form must
 * also have released the payload by the time it returns.
 */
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

// The JSON library finds this overload through the argument's namespace, so it has to stay in the
// same namespace as `Verdict`.
void to_json(nlohmann::json& out, const Verdict& verdict)
{
    // Declared out of key order on purpose.
    out = nlohmann::json{{"nick", verdict.nick}, {"clan", verdict.clan}, {"atWar", verdict.at_war}};
}

// A payload that cannot be written, and that counts its live copies.
struct Unwritable
{
    // Copies of the payload share this one integer, so a weak pointer to it expires only when the
    // last copy is gone.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
};

void to_json(nlohmann::json&, const Unwritable&)
{
    // The exception's text is expected word for word at the end of the logged warning.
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

// However an emitter builds a payload, its objects reach the front end with
// their keys in byte order, at every depth; only the events whose records fix
// their members' order keep the order they were built in.
TEST(EventSink, puts_every_payload_in_key_order_but_those_that_keep_their_own)
{
    using ojson = nlohmann::ordered_json;
    // `ordered_json` keeps insertion order, so `built.dump()` starts with "nick" while `sorted`
    // starts with "clan". Sorting reaches the objects inside "effects" and "clan", but array
    // elements keep their places.
    const ojson built = ojson::parse(R"({"nick":"a","hp":1,"effects":[{"name":"x","code":2}],"clan":{"z":1,"a":2}})");
    const std::string sorted = R"({"clan":{"a":2,"z":1},"effects":[{"code":2,"name":"x"}],"hp":1,"nick":"a"})";

    struct Case
    {
        const char* name;
        std::string wire;
    };

    const Case cases[] = {
        {"player:vitals", sorted},
        {"treasury:recording", sorted},
        {"hunt:spent", sorted},
        {"movement:map-page", sorted},
        {"hunt:journal", sorted},
        {"battle:page", built.dump()},
        {"battle:state", built.dump()},
        {"gathering:state", built.dump()},
        {"hunt:state", built.dump()},
        {"hunt:totals", built.dump()},
        {"movement:state", built.dump()},
    };
    for (const auto& c : cases)
    {
        // A fresh sink for each name keeps the recorded payloads of one case out of the next.
        RecordingSink sink;
        sink.emit(c.name, built);
        EXPECT_EQ(sink.wire_payloads(c.name), std::vector<std::string>{c.wire}) << c.name;
        // The table also fixes `keeps_build_order`: the two texts differ only in key order, so
        // `c.wire != sorted` is true just for the rows that expect `built.dump()`.
        EXPECT_EQ(rozuz_ovezoz::events::event_sink::keeps_build_order(c.name), c.wire != sorted) << c.name;
    }
    RecordingSink sink;
    // A payload need not be an object: null passes through as "null", and an array at the top
    // keeps the build order of the object inside it, "b" before "a".
    sink.emit("player:tile", ojson(nullptr));
    sink.emit("hunt:state", ojson::array({ojson{{"b", 1}, {"a", 2}}}));
    EXPECT_EQ(sink.wire_payloads("player:tile"), std::vector<std::string>{"null"});
    EXPECT_EQ(sink.wire_payloads("hunt:state"), std::vector<std::string>{R"([{"b":1,"a":2}])"});
}

TEST(EmitEvent, a_payload_that_fails_to_serialise_logs_once_and_emits_nothing)
{
    log::ScopedCapture capture;
    RecordingSink sink;
    Unwritable payload;
    emit_event(sink, "loot:totals", payload);

    EXPECT_TRUE(sink.events().empty());
    // One record in the list means one warning for the failed emit; it names the event and carries
    // the exception's text.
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
    // Taken before the move, since afterwards `payload.alive` is empty and could not be watched.
    std::weak_ptr<int> watch = payload.alive;
    emit_event_owned(sink, "loot:totals", std::move(payload));
    // `payload` itself is still in scope here, so expiry shows that its content was moved out and
    // destroyed inside the call, not left behind in the local.
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(sink.events().empty());

    // The same sink still takes an event after the failure, and `at_war`, left at its default, is
    // written as false.
    emit_event_owned(sink, "trade:totals", Verdict{.nick = "a", .clan = "b"});
    EXPECT_EQ(sink.texts(), std::vector<std::string>{R"(trade:totals {"atWar":false,"clan":"b","nick":"a"})"});
}

TEST(EmitEvent, with_warnings_off_a_failing_payload_is_dropped_silently)
{
    log::ScopedCapture capture;
    auto filters = log::filters();
    // The filter names the target that the warning is logged under; the payload is still dropped,
    // only the record of it disappears.
    filters.targets.emplace_back("rozuz_ovezoz::event_sink", log::LevelFilter::Off);
    log::set_filters(filters);
    RecordingSink sink;
    emit_event(sink, "loot:totals", Unwritable{});
    EXPECT_TRUE(sink.events().empty());
    EXPECT_TRUE(capture.records().empty());
}

} // namespace

} // namespace rozuz_ovezoz_event_sink_test
