// The sightings report against a loopback service: the request, the second
// attempt after a failure that may pass, the refusals and their log lines,
// the token kept out of every log line; the endpoint's address rules and the
// attack notice's switches.

#include "rozuz_ovezoz/plugins/boss_sightings/report.hpp"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "support/test_server.hpp"

namespace report_test
{

namespace
{

namespace bs = rozuz_ovezoz::plugins::boss_sightings;
using Ms = std::chrono::milliseconds;

// A text that would not turn up in a log line by chance, so finding it there means that the token
// leaked.
constexpr std::string_view TOKEN = "tok-Secret-91";

test_support::Reply reply(int status, std::string body = {})
{
    return test_support::Reply{.status = status, .headers = {}, .body = std::move(body)};
}

// The building is left empty on purpose: the request body expected below has no "building" key at
// all, not a null one.
bs::BossSighting sighting(std::string boss)
{
    return bs::BossSighting{
        .boss = std::move(boss),
        .fight_id = "77",
        .place = bs::SightingPlace{.area = bs::MineArea{.mine_id = 3, .level = 2}, .building = std::nullopt},
        .event = bs::SightingEvent::Killed};
}

class SightingsReport : public ::testing::Test
{
protected:
    // Replies are scripted: each request takes the first one from the list, and once the list is
    // empty it gets a plain 200. A test therefore scripts only the replies that differ from
    // success. The lock is needed because the test bodies write the same list.
    SightingsReport()
    {
        service.on("POST", "/v1/sightings", [this](const test_support::RecordedRequest&) {
            std::lock_guard lock(mutex);
            if (replies.empty())
            {
                return reply(200, "{}");
            }
            auto next = replies.front();
            replies.erase(replies.begin());
            return next;
        });
    }

    // Runs a whole batch through the real HTTP client against the loopback service and returns
    // when the batch is done, so callers can check the results at once.
    void report(const std::vector<bs::BossSighting>& sightings)
    {
        bs::ReportOptions options;
        options.client = *rozuz_ovezoz::http::Client::build({});
        // Records the requested delay and returns at once, so a retry after 5000 ms costs the test
        // no time. Returning true lets the next attempt go ahead.
        options.pause = [this](Ms delay, const rt::StopToken&) {
            pauses.push_back(delay);
            return true;
        };
        const auto endpoint = bs::sightings_endpoint(service.base_url() + "/");
        // An ASSERT in a helper leaves only the helper, not the calling test, and it compiles only
        // because the helper returns void.
        ASSERT_TRUE(endpoint) << endpoint.error();
        bs::report_boss_sightings(*endpoint, std::string(TOKEN), sightings, options);
    }

    // Keeps warnings from every module but INFO lines from the sightings module alone, so a stray
    // warning from elsewhere would also break an exact comparison.
    std::vector<std::string> warnings() const
    {
        std::vector<std::string> out;
        for (const auto& line : capture.lines())
        {
            if (line.starts_with("WARN") || line.starts_with("INFO rozuz_ovezoz::plugins::boss_sightings"))
            {
                out.push_back(line);
            }
        }
        return out;
    }

    common::log::ScopedCapture capture;
    test_support::TestServer service;
    std::mutex mutex;
    std::vector<test_support::Reply> replies;
    std::vector<Ms> pauses;
};

TEST_F(SightingsReport, posts_each_sighting_with_the_bearer_token)
{
    report({sighting("Хранитель")});
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("authorization"), "Bearer " + std::string(TOKEN));
    EXPECT_EQ(requests[0].header("content-type"), "application/json");
    // The body is compared as text, so the order of the keys counts as well as their values.
    EXPECT_EQ(
        requests[0].body,
        R"({"boss":"Хранитель","fight_id":"77","event":"killed","place":{"area":{"kind":"mine","mine_id":3,"level":2}}})");
    EXPECT_EQ(
        warnings(),
        std::vector<std::string>{
            "INFO rozuz_ovezoz::plugins::boss_sightings: boss sightings: reported Хранитель in fight 77 (Killed)"});
}

TEST_F(SightingsReport, outcomes_by_reply)
{
    struct Case
    {
        std::string name;
        std::vector<test_support::Reply> replies;
        // The number of requests the service must see: 2 when the first failure is worth another
        // try, 1 when the answer is final.
        std::size_t posts;
        std::vector<Ms> pauses;
        std::vector<std::string> lines;
    };

    const std::string head = "WARN rozuz_ovezoz::plugins::boss_sightings: boss sightings: Босс in fight 77 (Killed)";
    const std::string reported =
        "INFO rozuz_ovezoz::plugins::boss_sightings: boss sightings: reported Босс in fight 77 (Killed)";
    // A 503 or 502 is tried once more after 5000 ms, and each failed attempt logs its own warning.
    // With 502 then 201 that makes two posts, one pause, a warning and then the INFO line. A 400
    // or 404 is final: one post and no pause. Its reason comes from the JSON error text if there
    // is one, else from the status.
    const std::vector<Case> cases{
        {"busy twice",
         {reply(503), reply(503)},
         2,
         {Ms(5000)},
         {head + " — сервер ответил 503", head + " — сервер ответил 503"}},
        {"busy, then taken", {reply(502), reply(201)}, 2, {Ms(5000)}, {head + " — сервер ответил 502", reported}},
        {"refused with a reason", {reply(400, R"({"error":"x"})")}, 1, {}, {head + " refused — x"}},
        {"refused without one", {reply(404, "<html>нет</html>")}, 1, {}, {head + " refused — сервер ответил 404"}},
    };
    for (const auto& c : cases)
    {
        // All cases share one service and one fixture, so the requests and pauses of the case
        // before must be dropped first.
        service.clear_requests();
        pauses.clear();
        // A capture for each case, because the fixture's own capture spans the whole test and
        // would mix the lines of all four.
        common::log::ScopedCapture fresh;
        {
            // The lock has its own block so that it is released before report(): the handler takes
            // the same mutex, and would otherwise wait while report() waits for its answer.
            std::lock_guard lock(mutex);
            replies = c.replies;
        }
        report({sighting("Босс")});
        EXPECT_EQ(service.requests().size(), c.posts) << c.name;
        EXPECT_EQ(pauses, c.pauses) << c.name;
        std::vector<std::string> lines;
        for (const auto& line : fresh.lines())
        {
            if (line.find("boss sightings") != std::string::npos)
            {
                lines.push_back(line);
            }
        }
        EXPECT_EQ(lines, c.lines) << c.name;
    }
}

TEST_F(SightingsReport, a_refused_sighting_does_not_stop_the_batch_and_the_token_is_never_logged)
{
    {
        // Only the first post is refused; the list is then empty, so the other two get the default
        // 200. A 400 is not retried, which makes three sightings exactly three posts.
        std::lock_guard lock(mutex);
        replies = {reply(400, R"({"error":"unknown boss"})")};
    }
    report({sighting("Первый"), sighting("Второй"), sighting("Третий")});
    EXPECT_EQ(service.requests().size(), 3u);
    // Goes through every captured line at any level, after a batch that has both a refusal and
    // successes, so both log paths are covered.
    for (const auto& line : capture.lines())
    {
        EXPECT_EQ(line.find(TOKEN), std::string::npos) << line;
    }
}

TEST_F(SightingsReport, an_unreachable_service_is_tried_twice)
{
    bs::ReportOptions options;
    options.client = *rozuz_ovezoz::http::Client::build({});
    options.pause = [this](Ms delay, const rt::StopToken&) {
        pauses.push_back(delay);
        return true;
    };
    // The address goes in directly, without sightings_endpoint(), and the test expects nothing to
    // listen on that port. The fixture's own service plays no part here.
    bs::report_boss_sightings("http://127.0.0.1:9/v1/sightings", std::string(TOKEN), {sighting("Босс")}, options);
    // One pause means two attempts: there is a wait between them but none after the last.
    EXPECT_EQ(pauses, std::vector<Ms>{Ms(5000)});
    const auto lines = warnings();
    // One warning for each attempt. The size is asserted before lines[0] is read.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].find("— не удалось отправить сообщение о боссе: ") != std::string::npos) << lines[0];
}

TEST(SightingsRefusal, the_reason_is_the_error_text_of_a_json_object_within_the_limits)
{
    struct Case
    {
        std::string body;
        std::string reason;
    };

    // Only a JSON object whose "error" is text gives its own reason; a number, an array or HTML
    // falls back to the status. The last two cases are the limits: arrays nested 100000 deep, and
    // a body whose error text alone fills REPORT_REPLY_LIMIT, so that with the 12 characters
    // around it the whole is over the limit.
    const Case cases[] = {
        {R"({"error":"нет такого босса"})", "нет такого босса"},
        {R"({"error":5})", "сервер ответил 422"},
        {"[]", "сервер ответил 422"},
        {"<html>", "сервер ответил 422"},
        {R"({"error":"x","y":)" + std::string(100000, '[') + std::string(100000, ']') + "}", "сервер ответил 422"},
        {R"({"error":")" + std::string(bs::REPORT_REPLY_LIMIT, 'e') + "\"}", "сервер ответил 422"},
    };
    for (const auto& c : cases)
    {
        // Cut to 40 bytes so that a failure does not print the huge bodies.
        EXPECT_EQ(bs::refusal_reason(422, c.body), c.reason) << c.body.substr(0, 40);
    }
}

TEST(SightingsEndpoint, https_or_loopback_only)
{
    struct Case
    {
        std::string base;
        std::optional<std::string> endpoint;
    };

    // Plain http is accepted only for localhost and numeric 127.x.x.x addresses. The two host
    // names that merely start with "127." show that comparing the beginning of the host is not
    // enough. A trailing slash does not double up in the result, while a base with a path of its
    // own is refused.
    for (const Case& c : std::vector<Case>{
             {"https://sightings.example", "https://sightings.example/v1/sightings"},
             {"https://sightings.example:8443/", "https://sightings.example:8443/v1/sightings"},
             {"http://127.0.0.1:5000", "http://127.0.0.1:5000/v1/sightings"},
             {"http://localhost:5000/", "http://localhost:5000/v1/sightings"},
             {"http://127.9.8.7", "http://127.9.8.7/v1/sightings"},
             {"http://sightings.example", std::nullopt},
             {"http://127.sightings.example", std::nullopt},
             {"http://127.0.0.1.sightings.example", std::nullopt},
             {"http://128.0.0.1", std::nullopt},
             {"ftp://sightings.example", std::nullopt},
             {"https://sightings.example/other", std::nullopt},
             {"нет адреса", std::nullopt},
         })
    {
        const auto endpoint = bs::sightings_endpoint(c.base);
        // Turns the result into an optional so that one comparison covers both outcomes; the error
        // text is not checked here.
        EXPECT_EQ(endpoint ? std::optional<std::string>(*endpoint) : std::nullopt, c.endpoint) << c.base;
    }
}

TEST(SightingsService, configured_by_base_and_token)
{
    struct Case
    {
        std::string name;
        // Base and token are raw JSON values, so either may be absent or of the wrong type, such
        // as the number 5 below.
        std::optional<nlohmann::json> base;
        std::optional<nlohmann::json> token;
        std::string outcome;
    };

    // A missing or empty base and a missing or non-text token mean "not configured", which is no
    // error. An address that is set but not allowed is an error, so the user can be told about it.
    for (const Case& c : std::vector<Case>{
             {"both set", "https://sightings.example/", "secret-1", "https://sightings.example/v1/sightings"},
             {"no base", std::nullopt, "secret-1", "none"},
             {"empty base", "", "secret-1", "none"},
             {"no token", "https://sightings.example", std::nullopt, "none"},
             {"token no text", "https://sightings.example", 5, "none"},
             {"plain http elsewhere",
              "http://sightings.example",
              "secret-1",
              "error: the sightings service address must use https"},
         })
    {
        const auto service = bs::sightings_service(c.base, c.token);
        // Folds three outcomes into one string: a failure, success without a service ("none"), and
        // success with a service, shown by its endpoint. The outer result has to be tested before
        // the inner optional.
        const std::string got = !service ? "error: " + service.error() : *service ? (*service)->endpoint : "none";
        EXPECT_EQ(got, c.outcome) << c.name;
        if (service && *service)
        {
            EXPECT_EQ((*service)->token, "secret-1") << c.name;
        }
    }
}

TEST(NotifyAttackTelegram, needs_telegram_both_ids_and_the_switch)
{
    ruzad_ived::plugins::notifications::settings::notifications::TelegramSettings on;
    on.enabled = true;
    on.token = "t";
    on.chat_id = "1";
    on.battle.attack = true;
    // Each variant is a copy of the working settings with one thing changed, so a message that is
    // not sent can be put down to that one condition.
    auto no_chat = on;
    no_chat.chat_id.clear();
    auto switch_off = on;
    switch_off.battle.attack = false;
    auto disabled = on;
    disabled.enabled = false;

    struct Case
    {
        std::string name;
        ruzad_ived::plugins::notifications::settings::notifications::TelegramSettings settings;
        std::size_t sent;
    };

    for (const Case& c : std::vector<Case>{
             {"on", on, 1},
             {"no chat id", no_chat, 0},
             {"switch off", switch_off, 0},
             {"disabled", disabled, 0}})
    {
        std::vector<std::pair<std::string, std::string>> sent;
        // The sender is passed in, so a lambda that stores title and body stands in for Telegram
        // and nothing leaves the process.
        bs::notify_attack_telegram(
            c.settings,
            [&](std::string title, std::string body) { sent.emplace_back(title, body); },
            "На вас напал Разбойник");
        // The count is asserted before sent[0] is read; for the cases that send nothing an empty
        // list is the whole check.
        ASSERT_EQ(sent.size(), c.sent) << c.name;
        if (!sent.empty())
        {
            // The caller gives only the body; the title is added by the function under test.
            EXPECT_EQ(sent[0], (std::pair<std::string, std::string>{"Нападение", "На вас напал Разбойник"}));
        }
    }
}

} // namespace

} // namespace report_test
