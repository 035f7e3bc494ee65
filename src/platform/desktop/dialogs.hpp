#pragma once

// Message boxes: a GTK message dialog once the window module is loaded and a
// display exists, standard error otherwise (so a start without a display or
// without the module still says why and ends).
//
// Thread: the main thread.

#include <functional>
#include <string>
#include <string_view>

namespace platform::desktop::dialogs
{

enum class Level
{
    Info,
    Warning,
    Error,
};

// Blocks until the box is closed; one OK button.
void show_error_box(std::string_view title, std::string_view text, Level level);

struct Question
{
    std::string title;
    std::string text;
    std::string ok_label;
    std::string cancel_label;
    Level level = Level::Warning;
    // Kept over the main window while there is one; otherwise on its own.
    bool over_main_window = false;
};

// Shows the question without blocking; `answered` gets true for the OK button
// and false for anything else (the other button, the box closed). Without a
// display the answer is false at once.
void ask(Question question, std::function<void(bool confirmed)> answered);

} // namespace platform::desktop::dialogs
