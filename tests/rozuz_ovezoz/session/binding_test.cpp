#include "rozuz_ovezoz/session/binding.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rozuz_ovezoz/lock_holder.hpp"
#include "rozuz_ovezoz/session/markers.hpp"
#include "rozuz_ovezoz/session/session_fixture.hpp"

namespace binding_test
{

namespace
{

namespace bd = rozuz_ovezoz::session::binding;
namespace mk = rozuz_ovezoz::session::markers;

class BindingTest : public session_fixture::SessionTest
{};

TEST_F(BindingTest, refuses_ids_that_are_no_folder_names)
{
    for (const std::string id : {"", "a.b", "a b", "Тёма", "../x", "a/b"})
    {
        const auto bound = bd::select_character(state(), id);
        ASSERT_FALSE(bound) << id;
        EXPECT_EQ(bound.error(), "invalid character id: " + id);
    }
    EXPECT_TRUE(bd::select_character(state(), "Az-09_x"));
}

TEST_F(BindingTest, a_character_held_elsewhere_is_refused_after_five_tries_and_the_bound_one_stays)
{
    ASSERT_TRUE(bd::select_character(state(), "mine"));
    std::filesystem::create_directories(box.path("data/sessions/hero"));
    test_support::LockHolder other(box.path("data/sessions/hero/session.lock"));
    std::vector<long> waits;
    const auto bound =
        bd::select_character(state(), "hero", {.sleep = [&](std::chrono::milliseconds d, const rt::StopToken&) {
                                 waits.push_back(d.count());
                                 return true;
                             }});
    ASSERT_FALSE(bound);
    EXPECT_EQ(bound.error(), "character-already-live");
    EXPECT_EQ(waits, (std::vector<long>{40, 40, 40, 40}));
    EXPECT_EQ(
        rozuz_ovezoz::locks::lock_named(state().session_lock, "lock")->value().path,
        box.path("data/sessions/mine/session.lock"));
    EXPECT_TRUE(bd::probe_session_lock(state(), box.path("data/sessions/hero/session.lock")));
    EXPECT_FALSE(bd::probe_session_lock(state(), box.path("data/sessions/mine/session.lock")));
    EXPECT_FALSE(bd::probe_session_lock(state(), box.path("data/sessions/none/session.lock")));
    EXPECT_EQ(mk::list_live_characters(state()), (std::vector<std::string>{"hero"}));
}

TEST_F(BindingTest, vitals_rates_load_from_either_form_and_are_saved_only_when_they_change)
{
    box.write("data/sessions/hero/vitals.json", "[7,9]");
    ASSERT_TRUE(bd::select_character(state(), "hero"));
    auto vitals = rozuz_ovezoz::locks::lock_named(state().player_state, "ps")->vitals;
    ASSERT_TRUE(vitals);
    EXPECT_EQ(vitals->int_hp, 7u);
    EXPECT_EQ(vitals->int_mp, 9u);
    std::filesystem::remove(box.path("data/sessions/hero/vitals.json"));
    bd::record_vitals(state(), {.hp = 5, .hp_max = 10, .mp = 1, .mp_max = 2, .int_hp = 7, .int_mp = 0});
    EXPECT_FALSE(std::filesystem::exists(box.path("data/sessions/hero/vitals.json")));
    bd::record_vitals(state(), {.hp = 5, .hp_max = 10, .mp = 1, .mp_max = 2, .int_hp = 8, .int_mp = 0});
    EXPECT_EQ(box.read("data/sessions/hero/vitals.json"), R"({"int_hp":8,"int_mp":9})");
}

TEST_F(BindingTest, a_vitals_file_that_cannot_be_read_as_text_leaves_the_rates_empty)
{
    const std::string padded = "[7,9]" + std::string(8192, ' ');
    ASSERT_TRUE(bd::parse_vitals(padded)) << "only its size is wrong";

    struct Case
    {
        std::string name;
        std::string bytes;
        std::string line;
    };

    const Case cases[] = {
        {"oversized", padded, "WARN rozuz_ovezoz::util: vitals file over 4096 bytes; starting empty"},
        // Bytes that are no UTF-8 fail the read, not the parse.
        {"no UTF-8",
         "[7,9]\xff",
         "WARN rozuz_ovezoz::util: vitals open failed: stream did not contain valid UTF-8; starting empty"},
    };
    for (const Case& c : cases)
    {
        box.write("data/sessions/hero/vitals.json", c.bytes);
        common::log::ScopedCapture capture;
        ASSERT_TRUE(bd::select_character(state(), "hero")) << c.name;
        EXPECT_FALSE(rozuz_ovezoz::locks::lock_named(state().player_state, "ps")->vitals) << c.name;
        const auto lines = capture.lines();
        EXPECT_NE(std::ranges::find(lines, c.line), lines.end()) << c.name;
    }
}

TEST(VitalsFile, is_read_strictly)
{
    EXPECT_EQ(bd::parse_vitals(R"({"int_mp":2,"int_hp":1,"x":0})"), (bd::PersistedVitals{1, 2}));
    EXPECT_EQ(bd::parse_vitals("[7,9]"), (bd::PersistedVitals{7, 9}));
    for (const std::string bad :
         {R"({"int_hp":7})", R"({"int_hp":1,"int_hp":2,"int_mp":3})", "[1,-2]", "[1,2] x", "[1,2,3]"})
    {
        EXPECT_FALSE(bd::parse_vitals(bad)) << bad;
    }
    EXPECT_EQ(bd::serialize_vitals({3, 4}), R"({"int_hp":3,"int_mp":4})");
}

TEST(Markers, list_and_clear_the_no_autologin_marks)
{
    test_support::Sandbox box;
    box.write("sessions/abc/no-autologin", "");
    box.write("sessions/a.b/no-autologin", "");
    box.write("sessions/xyz/cookies.json", "[]");
    std::filesystem::create_directories(box.path("sessions/dir/no-autologin"));
    auto listed = mk::list_inhibited_characters(box.path("sessions"));
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"abc", "dir"}));
    EXPECT_TRUE(mk::list_inhibited_characters(box.path("none")).empty());
    EXPECT_TRUE(mk::clear_auto_login_inhibit(box.path("sessions"), "abc"));
    EXPECT_FALSE(mk::clear_auto_login_inhibit(box.path("sessions"), "abc"));
    EXPECT_FALSE(mk::clear_auto_login_inhibit(box.path("sessions"), "a/b"));
    EXPECT_FALSE(mk::clear_auto_login_inhibit(box.path("sessions"), ""));
}

} // namespace

} // namespace binding_test
