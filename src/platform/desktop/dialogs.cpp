#include "platform/desktop/dialogs.hpp"

#include <cstdio>
#include <utility>

#include <fmt/format.h>

#include "platform/window/window_module.hpp"

namespace platform::desktop::dialogs
{

namespace
{

// The window module's dialogs once it is loaded and has a display.
const window::window_module::Entry* with_display()
{
    const auto* entry = window::window_module::loaded();
    return entry != nullptr && entry->init_display() ? entry : nullptr;
}

} // namespace

void show_error_box(std::string_view title, std::string_view text, Level level)
{
    if (const auto* entry = with_display())
    {
        entry->show_error_box(title, text, level);
        return;
    }
    fmt::print(stderr, "{}\n\n{}\n", title, text);
    std::fflush(stderr);
}

void ask(Question question, std::function<void(bool confirmed)> answered)
{
    if (const auto* entry = with_display())
    {
        entry->ask(std::move(question), std::move(answered));
        return;
    }
    fmt::print(stderr, "{}\n\n{}\n", question.title, question.text);
    answered(false);
}

} // namespace platform::desktop::dialogs
