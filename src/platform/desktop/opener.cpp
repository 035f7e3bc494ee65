#include "platform/desktop/opener.hpp"

#include <memory>

#include <gio/gio.h>

namespace platform::desktop::opener
{

namespace
{

struct ErrorFree
{
    void operator()(GError* error) const
    {
        g_error_free(error);
    }
};

struct CharsFree
{
    void operator()(gchar* text) const
    {
        g_free(text);
    }
};

} // namespace

std::expected<void, std::string> open_uri(std::string_view uri)
{
    const std::string text(uri);
    GError* raw = nullptr;
    if (g_app_info_launch_default_for_uri(text.c_str(), nullptr, &raw) == FALSE)
    {
        const std::unique_ptr<GError, ErrorFree> error(raw);
        return std::unexpected(error ? std::string(error->message) : std::string("no handler"));
    }
    return {};
}

std::expected<void, std::string> open_folder(const std::filesystem::path& path)
{
    GError* raw = nullptr;
    const std::unique_ptr<gchar, CharsFree> uri(g_filename_to_uri(path.c_str(), nullptr, &raw));
    if (!uri)
    {
        const std::unique_ptr<GError, ErrorFree> error(raw);
        return std::unexpected(error ? std::string(error->message) : std::string("not an absolute path"));
    }
    return open_uri(uri.get());
}

std::expected<void, std::string> reveal_item(const std::filesystem::path& path)
{
    return open_folder(path.has_parent_path() ? path.parent_path() : path);
}

} // namespace platform::desktop::opener
