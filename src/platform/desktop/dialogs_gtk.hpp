#pragma once

// The message boxes of `platform::desktop::dialogs` as GTK message dialogs, part of the
// window module; without a display they fall back to standard error.
//
// Thread: the main thread.

#include <functional>
#include <string_view>

#include "platform/desktop/dialogs.hpp"

// GTK's window type, named without its headers.
extern "C" {
struct _GtkWindow;
}

namespace platform::desktop::dialogs_gtk
{

using dialogs::Level;
using dialogs::Question;

void show_error_box(std::string_view title, std::string_view text, Level level);
void ask(Question question, std::function<void(bool confirmed)> answered);
// As `ask`, kept over `parent` (none: on its own).
void ask_over(_GtkWindow* parent, Question question, std::function<void(bool confirmed)> answered);

} // namespace platform::desktop::dialogs_gtk
