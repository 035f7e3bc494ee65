#include "app/shell/desktop_entry.hpp"

#include <string>

#include <gtest/gtest.h>

#include "support/sandbox.hpp"

namespace desktop_entry_test
{

namespace
{

namespace de = keldmark_lib::shell::desktop_entry;

TEST(DesktopEntry, an_exec_argument_is_always_quoted_and_escaped_twice)
{
    struct Case
    {
        std::string argument;
        std::string written;
    };

    // What the file holds: the Exec quoting first, then the string escapes.
    const Case cases[] = {
        {"abc", R"("abc")"},
        {"Вася Пупкин", R"("Вася Пупкин")"},
        {R"(a"b c\)", R"("a\\"b c\\\\")"},
        {"100%", R"("100%%")"},
        {"$HOME", R"("\\$HOME")"},
        {"`id`", R"("\\`id\\`")"},
        {"a\nb\tc", R"("a\nb\tc")"},
        {"", R"("")"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(de::exec_argument(c.argument), c.written) << c.argument;
    }
}

TEST(DesktopEntry, the_entry_is_hidden_and_groups_under_the_character)
{
    EXPECT_EQ(
        de::character_entry("/opt/Keldmark 1/keldmark", "Вася", "com.vantolpe.keldmark.c0123456789abcdef"),
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Вася \u2014 Keldmark\n"
        "Exec=\"/opt/Keldmark 1/keldmark\" --character \"Вася\"\n"
        "NoDisplay=true\n"
        "StartupWMClass=com.vantolpe.keldmark.c0123456789abcdef\n");
    // A line break in a name cannot start a key of its own.
    const auto entry = de::character_entry("/bin/keldmark", "a\nExec=evil", "id");
    EXPECT_NE(entry.find("Name=a\\nExec=evil \u2014 Keldmark\n"), std::string::npos) << entry;
    EXPECT_EQ(entry.find("\nExec=evil"), std::string::npos) << entry;
}

TEST(DesktopEntry, the_file_is_written_once_and_again_only_when_it_changes)
{
    test_support::Sandbox box;
    const auto folder = box.path("share/applications");
    ASSERT_TRUE(de::write_character_entry(folder, "/bin/keldmark", "abc", "app.c1").has_value());
    const auto file = folder / "app.c1.desktop";
    const auto first = std::filesystem::last_write_time(file);
    EXPECT_EQ(box.read("share/applications/app.c1.desktop"), de::character_entry("/bin/keldmark", "abc", "app.c1"));
    ASSERT_TRUE(de::write_character_entry(folder, "/bin/keldmark", "abc", "app.c1").has_value());
    EXPECT_EQ(std::filesystem::last_write_time(file), first) << "the same text is not written again";
    ASSERT_TRUE(de::write_character_entry(folder, "/usr/bin/keldmark", "abc", "app.c1").has_value());
    EXPECT_EQ(box.read("share/applications/app.c1.desktop"), de::character_entry("/usr/bin/keldmark", "abc", "app.c1"));
}

} // namespace

} // namespace desktop_entry_test
