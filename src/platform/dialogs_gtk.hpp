#pragma once

// The message boxes of `platform::dialogs` as GTK message dialogs, part of the
// window module; without a display they fall back to standard error.
//
// Thread: the main thread.

#include <functional>
#include <string_view>

#include "platform/dialogs.hpp"

namespace platform::dialogs::gtk
{

void show_error_box(std::string_view title, std::string_view text, Level level);
void ask(Question question, std::function<void(bool confirmed)> answered);

} // namespace platform::dialogs::gtk
