#include "app/shell/identity.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace identity_test
{

namespace
{

namespace identity = keldmark_lib::shell::identity;

constexpr std::string_view ID = "com.vantolpe.keldmark";

TEST(Identity, one_character_has_one_app_id_whatever_the_case_and_blanks)
{
    for (const char* name : {"abc", "Abc", " ABC ", "\u00a0abc\u2003"})
    {
        EXPECT_EQ(identity::character_app_id(ID, name), "com.vantolpe.keldmark.cba7816bf8f01cfea") << name;
    }
    EXPECT_NE(identity::character_app_id(ID, "abd"), identity::character_app_id(ID, "abc"));
    // Full lower-casing, Cyrillic included.
    EXPECT_EQ(identity::character_app_id(ID, "ВАСЯ"), identity::character_app_id(ID, "вася"));
}

TEST(Identity, the_title_and_window_class_name_the_character)
{
    EXPECT_EQ(identity::window_title(std::string("Вася")), "Вася \u2014 Keldmark");
    EXPECT_EQ(identity::window_title(std::nullopt), "Keldmark");
    EXPECT_EQ(identity::window_class(ID, std::string("abc")), "com.vantolpe.keldmark.cba7816bf8f01cfea");
    EXPECT_EQ(identity::window_class(ID, std::nullopt), "com.vantolpe.keldmark");
}

TEST(Identity, the_last_character_argument_wins)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::optional<std::string> expected;
    };

    const std::vector<Case> cases = {
        {{"keldmark"}, std::nullopt},
        {{"keldmark", "--character=bob"}, "bob"},
        {{"keldmark", "--character", " Bob "}, " Bob "},
        {{"keldmark", "--character=\tBob"}, "\tBob"},
        {{"keldmark", "--character=a", "--character", "b"}, "b"},
        {{"keldmark", "--character", "--character=x"}, "--character=x"},
        {{"keldmark", "--character", "   "}, std::nullopt},
        {{"keldmark", "--character=a", "--character="}, std::nullopt},
        {{"keldmark", "--character"}, std::nullopt},
        {{"--character=not-the-program-path"}, std::nullopt},
        {{"keldmark", "--characters=z", "-character=y"}, std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(identity::character_argument(c.arguments), c.expected) << testing::PrintToString(c.arguments);
    }
}

TEST(Identity, the_argument_is_found_in_the_roster_by_lower_case)
{
    const std::vector<identity::RosterEntry> roster = {{"r1", "Alice"}, {"r2", " BOB "}};
    EXPECT_EQ(
        identity::resolve_launch_identity("bob", roster),
        identity::LaunchIdentity(identity::Found{"r2", " BOB "}));
    EXPECT_EQ(identity::resolve_launch_identity("eve", roster), identity::LaunchIdentity(identity::Unknown{"eve"}));
    // The match trims and lower-cases both sides; an unknown name stays as given.
    EXPECT_EQ(
        identity::resolve_launch_identity("  alice\t", roster),
        identity::LaunchIdentity(identity::Found{"r1", "Alice"}));
    EXPECT_EQ(identity::resolve_launch_identity(" Eve ", roster), identity::LaunchIdentity(identity::Unknown{" Eve "}));
    EXPECT_EQ(identity::grouping_nick(identity::LaunchIdentity(identity::Found{"r1", "Alice"})), "Alice");
    EXPECT_EQ(identity::grouping_nick(identity::LaunchIdentity(identity::Unknown{"eve"})), std::nullopt);
    EXPECT_EQ(identity::grouping_nick(std::nullopt), std::nullopt);
}

TEST(Identity, the_launch_identity_reads_as_its_variant_and_fields)
{
    EXPECT_EQ(identity::debug_text(identity::Found{"r1", "Alice"}), "Found { id: \"r1\", nick: \"Alice\" }");
    EXPECT_EQ(identity::debug_text(identity::Unknown{"eve"}), "Unknown { nick: \"eve\" }");
}

} // namespace

} // namespace identity_test
