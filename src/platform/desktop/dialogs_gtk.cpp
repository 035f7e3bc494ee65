#include "platform/desktop/dialogs_gtk.hpp"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include <fmt/format.h>

#include <gtk/gtk.h>

#include "common/log.hpp"
#include "platform/webview/gtk_host.hpp"

namespace platform::desktop::dialogs_gtk
{

namespace
{

GtkMessageType message_type(Level level)
{
    switch (level)
    {
        case Level::Info:
            return GTK_MESSAGE_INFO;
        case Level::Warning:
            return GTK_MESSAGE_WARNING;
        case Level::Error:
            return GTK_MESSAGE_ERROR;
    }
    return GTK_MESSAGE_ERROR;
}

bool has_display()
{
    return webview::gtk_host::init_display() && gdk_display_get_default() != nullptr;
}

GtkWidget* new_dialog(std::string_view title, std::string_view text, Level level, GtkButtonsType buttons)
{
    const std::string body(text);
    GtkWidget* dialog =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, message_type(level), buttons, "%s", body.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), std::string(title).c_str());
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    return dialog;
}

} // namespace

void show_error_box(std::string_view title, std::string_view text, Level level)
{
    if (!has_display())
    {
        fmt::print(stderr, "{}\n\n{}\n", title, text);
        std::fflush(stderr);
        return;
    }
    GtkWidget* dialog = new_dialog(title, text, level, GTK_BUTTONS_OK);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

void ask(Question question, std::function<void(bool confirmed)> answered)
{
    ask_over(nullptr, std::move(question), std::move(answered));
}

void ask_over(GtkWindow* parent, Question question, std::function<void(bool confirmed)> answered)
{
    if (!has_display())
    {
        fmt::print(stderr, "{}\n\n{}\n", question.title, question.text);
        answered(false);
        return;
    }
    GtkWidget* dialog = new_dialog(question.title, question.text, question.level, GTK_BUTTONS_NONE);
    gtk_dialog_add_button(GTK_DIALOG(dialog), question.cancel_label.c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), question.ok_label.c_str(), GTK_RESPONSE_OK);
    gtk_window_set_modal(GTK_WINDOW(dialog), FALSE);
    if (parent != nullptr)
    {
        gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
    }
    auto* callback = new std::function<void(bool)>(std::move(answered));
    g_signal_connect_data(
        dialog,
        "response",
        G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
            auto* fn = static_cast<std::function<void(bool)>*>(data);
            const bool confirmed = response == GTK_RESPONSE_OK;
            gtk_widget_hide(GTK_WIDGET(self));
            try
            {
                (*fn)(confirmed);
            }
            catch (const std::exception& e)
            {
                common::log::error("platform::desktop::dialogs", "dialog answer failed: {}", e.what());
            }
            // Destroying the dialog frees `fn`, so it goes last.
            gtk_widget_destroy(GTK_WIDGET(self));
        }),
        callback,
        +[](gpointer data, GClosure*) { delete static_cast<std::function<void(bool)>*>(data); },
        GConnectFlags{});
    gtk_widget_show_all(dialog);
}

} // namespace platform::desktop::dialogs_gtk
