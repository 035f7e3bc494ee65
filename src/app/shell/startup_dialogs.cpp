/*
 * Chooses between two Russian error boxes for a failed start and shows the chosen one.
 * show_startup_error hands the error to startup_error_text, which searches a lower-cased copy and
 * returns either the WebKitGTK instructions or a general text with the error and the log's path.
 * No state is kept here between calls.
 */
#include "app/shell/startup_dialogs.hpp"

#include <fmt/format.h>

#include "app/shell/log_writer.hpp"
#include "platform/desktop/dialogs.hpp"
#include "platform/system/folders.hpp"
#include "ruzad_ived/page/names.hpp"

namespace keldmark_lib::shell::startup_dialogs
{

bool is_missing_interface_error(std::string_view lower_text)
{
    // The search is case-sensitive, so the caller lowers the text first: "E_NOINTERFACE" is found
    // only as "e_nointerface". The Russian phrase stops in mid-word so that different endings
    // match.
    return lower_text.find("0x80004002") != std::string_view::npos ||
           lower_text.find("nointerface") != std::string_view::npos ||
           lower_text.find("интерфейс не поддерж") != std::string_view::npos;
}

std::string log_location_notice()
{
    const auto folder = platform::system::folders::resolve().logs;
    return fmt::format("Журнал: {}", (folder / shell::log_writer::global_writer().current_log_file_name()).string());
}

shell::startup_checks::DialogText webview_missing_text()
{
    return {
        .title = "Keldmark \u2014 требуется WebKitGTK",
        .text = "Keldmark не удалось запустить: компонент WebKitGTK (libwebkit2gtk-4.1) отсутствует или устарел.\n"
                "\n"
                "Установите последнюю версию из репозитория вашего дистрибутива и запустите Keldmark снова:\n"
                "sudo apt install libwebkit2gtk-4.1-0\n"
                "\n"
                "Если он уже установлен — переустановите его. Частая причина — урезанные сборки системы, из "
                "которых убраны библиотеки WebKitGTK."};
}

shell::startup_checks::DialogText general_error_text(std::string_view error)
{
    return {
        .title = "Keldmark \u2014 ошибка запуска",
        .text = fmt::format("Keldmark не удалось запустить.\n\nОшибка: {}\n\n{}", error, log_location_notice())};
}

shell::startup_checks::DialogText startup_error_text(std::string_view error)
{
    const std::string lower = ruzad_ived::page::names::lower_case(error);
    if (lower.find("webview") != std::string::npos || is_missing_interface_error(lower))
    {
        // This box gives install steps alone; neither the error nor the log's path appears in it.
        return webview_missing_text();
    }
    // The box quotes the original error, its case kept; the lowered copy serves the search alone.
    return general_error_text(error);
}

void show_startup_error(std::string_view error)
{
    const auto box = startup_error_text(error);
    platform::desktop::dialogs::show_error_box(box.title, box.text, platform::desktop::dialogs::Level::Error);
}

} // namespace keldmark_lib::shell::startup_dialogs
