// The window module's entry point (see platform/window/window_module.hpp): built
// into "keldmark-window.so" only, never into the program itself.

#include "platform/desktop/dialogs_gtk.hpp"
#include "platform/desktop/gtk_desktop.hpp"
#include "platform/webview/gtk_host.hpp"
#include "platform/window/window_module.hpp"

namespace
{

const platform::window::window_module::Entry ENTRY{
    .init_display = platform::webview::gtk_host::init_display,
    .create_desktop = platform::desktop::gtk_desktop::create,
    .webkit_version = platform::desktop::gtk_desktop::webkit_version,
    .show_error_box = platform::desktop::dialogs_gtk::show_error_box,
    .ask = platform::desktop::dialogs_gtk::ask,
};

} // namespace

extern "C" __attribute__((visibility("default"))) const platform::window::window_module::Entry* keldmark_window_entry()
{
    return &ENTRY;
}
