// The window module's entry point (see platform/window_module.hpp): built
// into "keldmark-window.so" only, never into the program itself.

#include "platform/desktop/gtk_desktop.hpp"
#include "platform/dialogs_gtk.hpp"
#include "platform/webview/gtk_host.hpp"
#include "platform/window_module.hpp"

namespace
{

const platform::window_module::Entry ENTRY{
    .init_display = platform::webview::gtk::init_display,
    .create_desktop = platform::desktop::gtk::create,
    .webkit_version = platform::desktop::gtk::webkit_version,
    .show_error_box = platform::dialogs::gtk::show_error_box,
    .ask = platform::dialogs::gtk::ask,
};

} // namespace

extern "C" __attribute__((visibility("default"))) const platform::window_module::Entry* keldmark_window_entry()
{
    return &ENTRY;
}
