// The hunt commands through the real dispatcher: the published status in
// each of its forms, the journal's newest entries and its limit argument,
// the totals and the spent record, and clearing them with their events.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/dispatch_fixture.hpp"
#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/plugins/hunt/state.hpp"

namespace hunt_commands_test
{

namespace
{

using dispatch_fixture::EngineFixture;
using nlohmann::json;
namespace st = rozuz_ovezoz::plugins::hunt::status;

// The number in the name is the cookie value the tests set; a file written under another name
// would not be read for that character.
const std::string FILE_PATH = "data/hunt-journal/777.jsonl";

// The tests act on both sides of the commands: they place the session cookie, the published status
// or the journal file, then call a command and look at its answer, the files in the sandbox and
// the events the sink collected.
class HuntCommands : public EngineFixture
{
protected:
    void set_cookie(const std::string& value)
    {
        // Written as a server's cookie header and accepted for a local address, so the session's
        // character becomes `value` without a login.
        std::vector<std::string> cookies{"VazidOdez=" + value + "; Path=/"};
        context().proxy_state->cookie_jar->accept(*rozuz_ovezoz::http::parse_url("http://127.0.0.1:9/"), cookies);
    }

    // As the driver publishes it: present while the hunt is on.
    void set_status(const rozuz_ovezoz::plugins::hunt::HuntStatus& status)
    {
        // Stays empty for a hunt that is off, so the "off" answer has to come from the command and
        // not from a stored status.
        std::optional<json> published;
        if (rozuz_ovezoz::plugins::hunt::hunt_enabled(status))
        {
            // `nlohmann::json` sorts its keys by name, so the parsed copy loses the written order.
            // The answers expected below still begin with `status` and end with `enabled`.
            published = json::parse(rozuz_ovezoz::plugins::hunt::hunt_state_json(status).dump());
        }
        *rozuz_ovezoz::locks::lock_named(context().hunt->state, "test") = std::move(published);
    }

    // The sink's texts are an event's name followed by its payload; the matching ones keep the
    // order they were sent in.
    std::vector<std::string> event_texts(std::string_view prefix)
    {
        std::vector<std::string> out;
        for (const auto& text : sink->texts())
        {
            if (text.starts_with(prefix))
            {
                out.push_back(text);
            }
        }
        return out;
    }
};

TEST_F(HuntCommands, get_hunt_state_answers_each_status_in_its_form)
{
    struct Case
    {
        rozuz_ovezoz::plugins::hunt::HuntStatus status;
        std::string answer;
    };

    // The deferred time needs more than 32 bits and must come through whole. `Verifying` carries a
    // reason with a retry count, and the answer leaves it out.
    const std::vector<Case> cases = {
        {st::Off{}, R"(ok: {"status":"off","enabled":false})"},
        {st::Deferred{1700000060000, 1},
         R"(ok: {"status":"deferred","not_before_ms":1700000060000,"retries":1,"enabled":true})"},
        {st::Equipping{{"Охотничий Нож", "Малый Разделочный Нож"}, 2},
         R"(ok: {"status":"equipping","candidates":["Охотничий Нож","Малый Разделочный Нож"],"retries":2,"enabled":true})"},
        {st::Verifying{st::reason::Retry{1}}, R"(ok: {"status":"verifying","enabled":true})"},
    };
    for (const Case& c : cases)
    {
        set_status(c.status);
        EXPECT_EQ(call("get_hunt_state"), c.answer);
    }
}

TEST_F(HuntCommands, the_journal_answers_its_newest_entries_oldest_first)
{
    // With no character in the session and no file, the answer is an empty list and not an error.
    EXPECT_EQ(call("read_hunt_journal", {{"limit", 5}}), "ok: []");
    set_cookie("777");
    std::string lines;
    // Ten plain entries and an eleventh of another kind: a limit of 3 must give 9, 10 and 11, so
    // the cut is made at the old end.
    for (int i = 1; i <= 10; ++i)
    {
        lines += R"({"ts_ms":)" + std::to_string(i) + R"(,"kind":"enabled"})" + "\n";
    }
    lines += R"({"ts_ms":11,"kind":"knife-replaced","knife":"K"})"
             "\n";
    box.write(FILE_PATH, lines);
    EXPECT_EQ(
        call("read_hunt_journal", {{"limit", 3}}),
        R"(ok: [{"ts_ms":9,"kind":"enabled"},{"ts_ms":10,"kind":"enabled"},{"ts_ms":11,"kind":"knife-replaced","knife":"K"}])");
    // Zero is a valid limit with an empty result; a missing, negative, fractional or text limit is
    // refused in the loop below.
    EXPECT_EQ(call("read_hunt_journal", {{"limit", 0}}), "ok: []");
    for (const json& args : {json::object(), json{{"limit", -1}}, json{{"limit", 1.5}}, json{{"limit", "3"}}})
    {
        EXPECT_TRUE(call("read_hunt_journal", args).starts_with("error: invalid args `limit` for command")) << args;
    }
}

TEST_F(HuntCommands, totals_spent_and_clear)
{
    // Without entries there is no `started_ts_ms` at all, rather than a zero.
    EXPECT_EQ(call("read_hunt_totals"), R"(ok: {"butchered":0,"items":{}})");
    EXPECT_EQ(call("read_hunt_spent"), R"(ok: {"bliss":{},"knives":{}})");
    set_cookie("777");
    // The lines are out of time order on purpose of the check: the start is 3, the smallest stamp,
    // though the first line says 4. A quantity of 0 still counts as one piece, giving "Шкура" 1.
    // The two knife entries share the uid 9 and count as one knife spent.
    box.write(
        FILE_PATH,
        R"({"ts_ms":4,"kind":"butchered","item":"Шкура","item_id":55,"qty":0,"time":""})"
        "\n"
        R"({"ts_ms":3,"kind":"knife-replaced","knife":"K","uid":"9","tracked":true})"
        "\n"
        R"({"ts_ms":5,"kind":"knife-replaced","knife":"K","uid":"9","tracked":true})"
        "\n");
    EXPECT_EQ(call("read_hunt_totals"), R"(ok: {"started_ts_ms":3,"butchered":1,"items":{"Шкура":1}})");
    EXPECT_EQ(call("read_hunt_spent"), R"(ok: {"bliss":{},"knives":{"K":1}})");

    // Drops the events of the calls before, so the list below holds just what clearing sends.
    sink->clear();
    EXPECT_EQ(call("clear_hunt_journal"), "ok: null");
    EXPECT_FALSE(std::filesystem::exists(box.path(FILE_PATH)));
    // Clearing tells the front end the new, empty values itself, the spent record first and the
    // totals after it.
    EXPECT_EQ(
        event_texts("hunt:"),
        (std::vector<std::string>{
            R"(hunt:spent {"bliss":{},"knives":{}})",
            R"(hunt:totals {"butchered":0,"items":{}})",
        }));
    // Answered from the emptied cache, without the file.
    EXPECT_EQ(call("read_hunt_totals"), R"(ok: {"butchered":0,"items":{}})");
}

} // namespace

} // namespace hunt_commands_test
