#include "rozuz_ovezoz/session/login_guard.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/sandbox.hpp"

namespace login_guard_test
{

namespace
{

namespace lg = rozuz_ovezoz::session::login_guard;
namespace fs = std::filesystem;

class LoginGuardTest : public ::testing::Test
{
protected:
    void write_record(std::uint64_t at, const std::string& character, const std::string& egress, int seq)
    {
        box.write(
            "login-attempts/" + std::to_string(at) + "-1-" + std::to_string(seq) + ".json",
            lg::serialize_attempt({.at = at, .character = character, .egress = egress}));
    }

    test_support::Sandbox box;
    lg::LoginGuard guard{.folder = box.path("login-attempts"), .health = nullptr};
};

TEST_F(LoginGuardTest, spaces_logins_per_character_and_per_egress)
{
    constexpr std::uint64_t NOW = 1'000'000;

    struct Record
    {
        std::uint64_t at;
        std::string character;
        std::string egress;
    };

    struct Case
    {
        std::string name;
        std::vector<Record> records;
        lg::LoginRateKey key;
        std::optional<lg::ThrottleWait> wait;
    };

    using D = lg::ThrottleDimension;
    const std::vector<Case> cases = {
        {"empty", {}, {"a", "direct"}, std::nullopt},
        {"one attempt", {{NOW - 10, "a", "direct"}}, {"a", "direct"}, std::nullopt},
        {"two of the character",
         {{NOW - 40, "a", "x"}, {NOW - 10, "a", "y"}},
         {"a", "z"},
         lg::ThrottleWait{20, D::Character}},
        {"two on the egress",
         {{NOW - 40, "b", "e"}, {NOW - 25, "c", "e"}},
         {"a", "e"},
         lg::ThrottleWait{20, D::Egress}},
        {"other egress", {{NOW - 40, "b", "e"}, {NOW - 25, "c", "e"}}, {"a", "f"}, std::nullopt},
        {"longer egress wins",
         {{NOW - 40, "a", "x"}, {NOW - 10, "a", "y"}, {NOW - 25, "b", "e"}, {NOW - 20, "c", "e"}},
         {"a", "e"},
         lg::ThrottleWait{35, D::Egress}},
        {"oldest 59 s ago", {{NOW - 59, "a", "x"}, {NOW - 1, "a", "y"}}, {"a", "z"}, lg::ThrottleWait{1, D::Character}},
        {"older one left the window", {{NOW - 60, "a", "x"}, {NOW - 1, "a", "y"}}, {"a", "z"}, std::nullopt},
        // The clock went back: the future ones count as made now.
        {"future stamps",
         {{NOW + 100, "a", "x"}, {NOW + 110, "a", "y"}},
         {"a", "z"},
         lg::ThrottleWait{60, D::Character}},
    };
    for (const Case& c : cases)
    {
        fs::remove_all(box.path("login-attempts"));
        int seq = 0;
        for (const Record& r : c.records)
        {
            write_record(r.at, r.character, r.egress, seq++);
        }
        const auto attempts = lg::load_recent_attempts(guard, NOW);
        EXPECT_EQ(lg::login_wait(attempts, NOW, c.key), c.wait) << c.name;
    }
}

TEST_F(LoginGuardTest, prunes_old_files_and_leaves_foreign_names_alone)
{
    constexpr std::uint64_t NOW = 2'000'000;
    write_record(NOW - 61, "a", "direct", 0);
    box.write("login-attempts/" + std::to_string(NOW - 5) + "-1-1.json", "not json");
    box.write("login-attempts/" + std::to_string(NOW - 70) + "-1-2.claim", "");
    box.write("login-attempts/" + std::to_string(NOW - 5) + "-1-3.claim", "");
    const std::vector<std::string> foreign = {
        std::to_string(NOW - 90) + "-1-4.json.bak",
        "x-1-5.json",
        std::to_string(NOW - 90) + "-1-6-7.json",
    };
    for (const auto& name : foreign)
    {
        box.write("login-attempts/" + name, "{}");
    }
    EXPECT_TRUE(lg::load_recent_attempts(guard, NOW).empty());
    EXPECT_FALSE(fs::exists(box.path("login-attempts/" + std::to_string(NOW - 61) + "-1-0.json")));
    EXPECT_TRUE(fs::exists(box.path("login-attempts/" + std::to_string(NOW - 5) + "-1-1.json")));
    EXPECT_FALSE(fs::exists(box.path("login-attempts/" + std::to_string(NOW - 70) + "-1-2.claim")));
    EXPECT_TRUE(fs::exists(box.path("login-attempts/" + std::to_string(NOW - 5) + "-1-3.claim")));
    for (const auto& name : foreign)
    {
        EXPECT_TRUE(fs::exists(box.path("login-attempts/" + name))) << name;
    }
}

TEST_F(LoginGuardTest, a_claim_records_the_attempt_and_leaves_no_claim_file)
{
    const lg::LoginRateKey key{"hero", "socks5://proxy:1080"};
    ASSERT_TRUE(lg::claim_login_attempt_at(guard, key, 5000));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(box.path("login-attempts")))
    {
        names.push_back(entry.path().filename().string());
    }
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].starts_with("5000-")) << names[0];
    EXPECT_TRUE(names[0].ends_with(".json")) << names[0];
    EXPECT_EQ(
        box.read("login-attempts/" + names[0]),
        R"({"at":5000,"character":"hero","egress":"socks5://proxy:1080"})");
    EXPECT_EQ(lg::load_recent_attempts(guard, 5010).size(), 1u);
}

TEST(LoginGuardRecords, read_either_form_and_refuse_duplicates)
{
    EXPECT_TRUE(lg::parse_attempt(R"({"egress":"direct","at":1,"character":"a","x":2})"));
    EXPECT_TRUE(lg::parse_attempt(R"([1,"a","direct"])"));
    EXPECT_FALSE(lg::parse_attempt(R"({"at":1,"at":2,"character":"a","egress":"d"})"));
    EXPECT_FALSE(lg::parse_attempt(R"({"at":1,"character":"a"})"));
    EXPECT_FALSE(lg::parse_attempt(R"({"at":1,"character":"a","egress":"d"} x)"));
}

TEST(LoginGuardKeys, the_egress_label_never_carries_credentials)
{
    ruzad_ived::settings::proxy::ProxyConfig proxy{
        .enabled = true,
        .scheme = ruzad_ived::settings::proxy::ProxyScheme::Socks5,
        .host = " px.local ",
        .port = 1080,
        .username = "user",
        .password = "hunter2"};
    EXPECT_EQ(lg::egress_label(proxy), "socks5://px.local:1080");
    proxy.enabled = false;
    EXPECT_EQ(lg::egress_label(proxy), std::nullopt);
    EXPECT_EQ(lg::login_rate_key("a", std::nullopt).egress, "direct");
}

TEST_F(LoginGuardTest, the_throttle_answer_uses_the_characters_latest_egress)
{
    EXPECT_EQ(lg::login_throttle_answer(guard, std::string(""), std::nullopt).dump(), R"({"retry_after_secs":0})");
    const std::uint64_t now = lg::unix_seconds_now();
    write_record(now - 10, "hero", "http://p:1", 0);
    write_record(now - 5, "other", "http://p:1", 1);
    const auto answer = lg::login_throttle_answer(guard, std::string("hero"), std::nullopt);
    EXPECT_EQ(answer["dimension"], "egress");
    EXPECT_GE(answer["retry_after_secs"].get<std::uint64_t>(), 49u);
}

} // namespace

} // namespace login_guard_test
