#include "app/shell/startup_dialogs.hpp"

#include <gtest/gtest.h>

#include "app/shell/log_writer.hpp"

namespace startup_dialogs_test
{

namespace
{

namespace dialogs = keldmark_lib::shell::startup_dialogs;

TEST(StartupDialogs, errors_naming_the_web_view_or_a_missing_interface_get_the_component_box)
{
    for (const char* error :
         {"WebView failed",
          "failed to create WEBVIEW: x",
          "E_NOINTERFACE: NoInterface",
          "0x80004002",
          "Интерфейс не поддерживается"})
    {
        EXPECT_EQ(dialogs::startup_error_text(error).title, "Keldmark \u2014 требуется WebKitGTK") << error;
    }
}

TEST(StartupDialogs, any_other_error_is_quoted_with_the_log_location)
{
    const auto box = dialogs::startup_error_text("no display; start with --serve");
    EXPECT_EQ(box.title, "Keldmark \u2014 ошибка запуска");
    EXPECT_TRUE(
        box.text.starts_with("Keldmark не удалось запустить.\n\nОшибка: no display; start with --serve\n\nЖурнал: "))
        << box.text;
    EXPECT_TRUE(box.text.ends_with("/logs/" + keldmark_lib::shell::log_writer::global_writer().current_log_file_name()))
        << box.text;
}

TEST(StartupDialogs, the_missing_interface_test_takes_lower_cased_text)
{
    EXPECT_TRUE(dialogs::is_missing_interface_error("hresult 0x80004002"));
    EXPECT_TRUE(dialogs::is_missing_interface_error("nointerface"));
    EXPECT_TRUE(dialogs::is_missing_interface_error("интерфейс не поддерживается"));
    EXPECT_FALSE(dialogs::is_missing_interface_error("permission denied"));
}

} // namespace

} // namespace startup_dialogs_test
