#pragma once

// The desktop on GTK: the main window is a `webview::gtk::GtkHost`, the tray
// icon an application indicator (shown by a StatusNotifier host, when one is
// connected), notifications through libnotify.
//
// Thread: the main thread, except `post`, `exit` and `notify` (see
// desktop.hpp).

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
