// The permission manifests and capabilities under data/permissions, and their
// resolution into the command authority the client carries.
#include "app/commands/permission_manifests.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/fixtures.hpp"

namespace permission_manifests_test
{

namespace
{

namespace authority = keldmark_lib::commands::authority;
namespace manifests = keldmark_lib::commands::permission_manifests;

// Resolves the repository's permission data and small broken samples, and compares the resulting
// authority tables. source_text() loads a JSON file, the two repository_ helpers parse it, and
// resolved() joins the repository manifests with either the repository capabilities or a single
// made-up one from granting(). keys() then reduces a table to its command names for comparison.
// The helpers report a failure and carry on with an empty value, so the first message of a failing
// test is the one that explains the later ones.
std::string source_text(const std::string& relative)
{
    std::ifstream in(test_support::source_path(relative), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Uses EXPECT because gtest's ASSERT macros can't return from a function with a result. The
// streamed error() is evaluated only when the check fails, which is also the only time an error
// exists to be read.
manifests::Manifests repository_manifests()
{
    auto read = manifests::read_manifests(source_text("data/permissions/manifests.json"));
    EXPECT_TRUE(read.has_value()) << read.error();
    return read.value_or(manifests::Manifests{});
}

manifests::Capabilities repository_capabilities()
{
    auto read = manifests::read_capabilities(source_text("data/permissions/capabilities.json"));
    EXPECT_TRUE(read.has_value()) << read.error();
    return read.value_or(manifests::Capabilities{});
}

// One capability of the main window granting `permissions`, every facility answered.
manifests::Capabilities granting(std::vector<std::string> permissions)
{
    // The identifier `only` reappears at the head of the error texts expected below. With
    // `unanswered` empty, no facility is held back, so a table shows what the permissions alone
    // give.
    return manifests::Capabilities{
        .capabilities =
            {{.identifier = "only",
              .windows = {"main"},
              .webviews = {"main"},
              .local = true,
              .permissions = std::move(permissions)}},
        .unanswered = {},
    };
}

// The manifests are read again on each call, so no test can be affected by what another did to
// them.
authority::CommandAuthority resolved(const manifests::Capabilities& capabilities)
{
    auto table = manifests::resolve(repository_manifests(), capabilities);
    EXPECT_TRUE(table.has_value()) << table.error();
    return table.value_or(authority::CommandAuthority{});
}

// Drops the entries and keeps the table's own iteration order; the literal lists compared with it
// must therefore be written in that order, such as message, open, save.
std::vector<std::string> keys(const authority::CommandAuthority& table)
{
    std::vector<std::string> out;
    for (const auto& [key, entries] : table.allowed)
    {
        out.push_back(key);
    }
    return out;
}

TEST(PermissionManifests, hold_eighteen_manifests_with_407_permissions)
{
    const auto all = repository_manifests();
    // These counts pin the data files: adding or removing a permission there means changing the
    // totals here as well.
    EXPECT_EQ(all.size(), 18u);
    std::size_t permissions = 0;
    for (const auto& [key, manifest] : all)
    {
        permissions += manifest.permissions.size();
    }
    EXPECT_EQ(permissions, 407u);
    EXPECT_EQ(all.at("dialog").permissions.size(), 10u);
    EXPECT_EQ(all.at("opener").permissions.size(), 7u);
    // `core` has no permissions of its own; its default set is still usable, as the `core:default`
    // test shows.
    EXPECT_TRUE(all.at("core").permissions.empty());
    EXPECT_EQ(all.at("core:window").permissions.size(), 156u);
    // The permission's name has hyphens and the command's has an underscore. The allow and deny
    // forms name the same command and differ in which list holds it.
    EXPECT_EQ(
        all.at("clipboard-manager").permissions.at("allow-read-image").allow,
        std::vector<std::string>{"read_image"});
    EXPECT_EQ(
        all.at("clipboard-manager").permissions.at("deny-read-image").deny,
        std::vector<std::string>{"read_image"});
}

TEST(PermissionManifests, the_resolved_repository_data_is_the_table_the_client_uses)
{
    const auto table = resolved(repository_capabilities());
    // Ties the JSON files to the table in the client: a change to either one alone fails here.
    EXPECT_EQ(table, authority::command_authority());
    EXPECT_EQ(table.allowed.size(), 103u);
}

TEST(PermissionManifests, dialog_questions_and_message_boxes_share_the_one_message_key)
{
    const auto table = resolved(granting({"dialog:allow-ask", "dialog:allow-confirm", "dialog:allow-message"}));
    EXPECT_EQ(keys(table), std::vector<std::string>{"plugin:dialog|message"});
    // Entries with the same key are added up and not merged, so three permissions leave three
    // entries under one key.
    EXPECT_EQ(table.allowed.at("plugin:dialog|message").size(), 3u);
    EXPECT_EQ(
        keys(resolved(granting({"dialog:default"}))),
        (std::vector<std::string>{"plugin:dialog|message", "plugin:dialog|open", "plugin:dialog|save"}));
}

TEST(PermissionManifests, the_openers_default_urls_land_in_its_global_scope_and_name_no_command)
{
    const auto table = resolved(granting({"opener:default"}));
    EXPECT_EQ(keys(table), (std::vector<std::string>{"plugin:opener|open_url", "plugin:opener|reveal_item_in_dir"}));
    // Stops the test when the key is missing, since at() below would throw.
    ASSERT_TRUE(table.global_scopes.contains("opener"));
    // The URLs belong to the plugin as a whole and not to one command, hence the empty
    // command_scopes.
    EXPECT_EQ(table.global_scopes.at("opener").allow.size(), 4u);
    EXPECT_TRUE(table.command_scopes.empty());
    EXPECT_EQ(table.global_scopes.at("opener").allow[0], (nlohmann::json{{"url", "mailto:*"}}));
    // Granted by both capabilities: two entries per command and the four URLs twice.
    const auto both = resolved(repository_capabilities());
    EXPECT_EQ(both.allowed.at("plugin:opener|open_url").size(), 2u);
    // The two entries keep their capability's own webviews: the first names `main`, the second
    // names none.
    EXPECT_EQ(both.allowed.at("plugin:opener|open_url")[0].webviews, std::vector<std::string>{"main"});
    EXPECT_TRUE(both.allowed.at("plugin:opener|open_url")[1].webviews.empty());
    EXPECT_EQ(both.global_scopes.at("opener").allow.size(), 8u);
}

TEST(PermissionManifests, the_clipboards_empty_default_set_grants_nothing_but_a_named_permission_does)
{
    // An empty set is valid input: resolving succeeds and gives an empty table instead of an
    // error.
    EXPECT_TRUE(resolved(granting({"clipboard-manager:default"})).allowed.empty());
    EXPECT_EQ(
        keys(resolved(granting({"clipboard-manager:allow-write-text"}))),
        std::vector<std::string>{"plugin:clipboard-manager|write_text"});
}

TEST(PermissionManifests, resolving_twice_gives_the_same_table_in_the_same_order)
{
    const auto capabilities = repository_capabilities();
    const auto first = resolved(capabilities);
    const auto second = resolved(capabilities);
    EXPECT_EQ(first, second);
    EXPECT_EQ(keys(first), keys(second));
    // The capabilities' written order does not matter: identifier order does.
    auto reversed = capabilities;
    // Works on a copy, so `first` and the reversed list come from the same grants in a different
    // order.
    std::ranges::reverse(reversed.capabilities);
    EXPECT_EQ(resolved(reversed), first);
}

TEST(PermissionManifests, the_core_default_set_expands_through_each_facilitys_default_set)
{
    const auto table = resolved(granting({"core:default"}));
    // One term per default set, 92 in all. The sum holds only if no command key turns up in two of
    // the sets, as a shared key would be counted once in the map.
    EXPECT_EQ(table.allowed.size(), 8u + 4u + 5u + 22u + 8u + 1u + 12u + 4u + 28u);
    EXPECT_TRUE(table.allowed.contains("plugin:window|title"));
    EXPECT_TRUE(table.allowed.contains("plugin:app|framework_version"));
    // The default sets cover reading a title but not changing it, so a setter appearing here means
    // a set has grown.
    EXPECT_FALSE(table.allowed.contains("plugin:window|set_title"));
    EXPECT_FALSE(table.allowed.contains("plugin:app|app_hide"));
}

TEST(PermissionManifests, leaves_unanswered_facilities_out_of_the_grant)
{
    const auto table = resolved(repository_capabilities());
    for (const auto* name :
         {"plugin:clipboard-manager|write_text", "plugin:notification|notify", "plugin:window-state|filename"})
    {
        // The clipboard test above gets `write_text` from a named permission with nothing
        // unanswered, so the manifests do know this key and its absence here comes from the
        // capabilities data.
        EXPECT_FALSE(table.allowed.contains(name)) << name;
    }
    for (const auto* name :
         {"plugin:process|restart", "plugin:updater|check", "plugin:dialog|open", "plugin:app|version"})
    {
        EXPECT_TRUE(table.allowed.contains(name)) << name;
    }
    // `restart` is granted and `exit` isn't, although both belong to `process`: a grant goes by
    // command, not by facility.
    EXPECT_FALSE(table.allowed.contains("plugin:process|exit"));
}

TEST(PermissionManifests, refuses_broken_data_with_the_place_it_breaks)
{
    // The three ways a reference can break: an unknown manifest, a known manifest without that
    // permission, and a text with no colon to split at.
    const std::pair<std::vector<std::string>, std::string> bad_references[] = {
        {{"nowhere:default"}, "capability `only`: `nowhere:default`: no manifest `nowhere`"},
        {{"dialog:allow-shout"},
         "capability `only`: `dialog:allow-shout`: manifest `dialog` has no permission `allow-shout`"},
        {{"dialog"}, "capability `only`: `dialog` is no reference of the form <manifest>:<permission>"},
    };
    for (const auto& [references, expected] : bad_references)
    {
        const auto table = manifests::resolve(repository_manifests(), granting(references));
        ASSERT_FALSE(table.has_value()) << references[0];
        EXPECT_EQ(table.error(), expected);
    }
    // The default set names itself. Reading accepts this because references are followed only in
    // resolve(), where the depth limit of 8 turns endless expansion into an error.
    const auto looped = manifests::read_manifests(R"({"manifests": [{"key": "a", "default": ["a:default"]}]})");
    ASSERT_TRUE(looped.has_value()) << looped.error();
    const auto loop = manifests::resolve(*looped, granting({"a:default"}));
    ASSERT_FALSE(loop.has_value());
    EXPECT_NE(loop.error().find("sets nested deeper than 8"), std::string::npos) << loop.error();

    // In the second sample the command `x` already yields a permission `allow-x`, so the one
    // written out by hand is the duplicate.
    const std::pair<std::string_view, std::string_view> bad_manifests[] = {
        {R"({"manifests": [{"key": "a", "commands": ["x"]}, {"key": "a"}]})", "manifests: `a` given twice"},
        {R"({"manifests": [{"key": "a", "commands": ["x"], "permissions": {"allow-x": {}}}]})",
         "a: permission `allow-x` given twice"},
        {R"({"manifests": [{"commands": []}]})", "manifests: an entry without a `key`"},
        {R"({"manifests": [{"key": "a", "commands": "x"}]})", "a: `commands` is not a list"},
        {R"({"manifests": [)", "manifests: not a JSON document"},
    };
    for (const auto& [text, expected] : bad_manifests)
    {
        const auto read = manifests::read_manifests(text);
        ASSERT_FALSE(read.has_value()) << text;
        EXPECT_EQ(read.error(), expected);
    }
    // Only a JSON boolean is taken for `local`; the text "yes" is refused and not read as true.
    const auto unbounded = manifests::read_capabilities(R"({"capabilities": [{"identifier": "x", "local": "yes"}]})");
    ASSERT_FALSE(unbounded.has_value());
    EXPECT_EQ(unbounded.error(), "x: `local` is not true or false");
}

} // namespace

} // namespace permission_manifests_test
