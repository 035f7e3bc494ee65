#pragma once

// The desktop on GTK: the main window is a `webview::gtk::GtkHost`, the tray
// icon an application indicator (shown by a StatusNotifier host, when one is
// connected), notifications through libnotify.
//
// Thread: the main thread, except `post`, `exit`, `emit` and `notify` (see
// desktop.hpp). A call that changes the window, the tray or a dialog, made
// from another thread by mistake, is handed to the main loop (and warned of
// once), so GTK and WebKit are never entered from two threads; its result
// then only says it was handed over.

#include <expected>
#include <memory>
#include <string>

#include "platform/desktop/desktop.hpp"

namespace platform::desktop::gtk_desktop
{

// Needs a display (`webview::gtk_host::init_display`). One per process.
[[nodiscard]] std::expected<std::unique_ptr<Desktop>, std::string> create();

// The installed WebKitGTK's version, "2.50.6".
[[nodiscard]] std::string webkit_version();

} // namespace platform::desktop::gtk_desktop
