/*
 * Implements the parts that the web view back-ends share: header lookup, the one-shot answer
 * objects, and small checks on paths, event names and log text. `Responder` and `CommandReply`
 * each own one callback, and a non-empty callback means the answer is still owed. Answering
 * empties it before the call, moving hands it on, and destroying or overwriting an object that
 * still holds one sends a failure answer. The remaining functions keep no state, and some return
 * views into their arguments.
 */
#include "platform/webview/webview.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include <fmt/format.h>

namespace platform::webview
{

namespace
{

bool equals_ignoring_case(std::string_view a, std::string_view b)
{
    // The size check must come first: `std::equal` takes no end for `b` and would read past a
    // shorter one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // `std::tolower` is undefined for negative values, which a plain `char` above 0x7f
               // can be, hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::optional<std::string_view> find_header(const Headers& headers, std::string_view name)
{
    // Bound by reference because the returned view points into the stored string; it holds only
    // while `headers` is alive and unchanged.
    for (const auto& [key, value] : headers)
    {
        if (equals_ignoring_case(key, name))
        {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string_view> Request::header(std::string_view name) const
{
    return find_header(headers, name);
}

std::optional<std::string_view> Response::header(std::string_view name) const
{
    return find_header(headers, name);
}

Responder::Responder(Deliver deliver)
    : deliver_(std::move(deliver))
{}

// `std::exchange` rather than a plain move: a moved-from `std::function` has an unspecified value,
// and the source's destructor might answer too.
Responder::Responder(Responder&& other) noexcept
    : deliver_(std::exchange(other.deliver_, nullptr))
{}

Responder& Responder::operator=(Responder&& other) noexcept
{
    if (this != &other)
    {
        // The request held until now would lose its callback below, so it is answered first.
        if (deliver_)
        {
            respond(Response{
                .status = 500,
                .headers = {{"Content-Type", "text/plain; charset=utf-8"}},
                .body = "no answer"});
        }
        deliver_ = std::exchange(other.deliver_, nullptr);
    }
    return *this;
}

Responder::~Responder()
{
    if (deliver_)
    {
        respond(
            Response{.status = 500, .headers = {{"Content-Type", "text/plain; charset=utf-8"}}, .body = "no answer"});
    }
}

void Responder::respond(Response response)
{
    // Emptied before the call, so a second `respond`, even one made from inside the callback,
    // finds nothing to send.
    if (auto deliver = std::exchange(deliver_, nullptr))
    {
        deliver(std::move(response));
    }
}

CommandReply::CommandReply(Deliver deliver)
    : deliver_(std::move(deliver))
{}

CommandReply::CommandReply(CommandReply&& other) noexcept
    : deliver_(std::exchange(other.deliver_, nullptr))
{}

CommandReply& CommandReply::operator=(CommandReply&& other) noexcept
{
    if (this != &other)
    {
        if (deliver_)
        {
            deliver(std::unexpected(std::string("command dropped without an answer")));
        }
        deliver_ = std::exchange(other.deliver_, nullptr);
    }
    return *this;
}

CommandReply::~CommandReply()
{
    if (deliver_)
    {
        deliver(std::unexpected(std::string("command dropped without an answer")));
    }
}

void CommandReply::resolve(nlohmann::ordered_json value)
{
    deliver(std::move(value));
}

void CommandReply::reject(std::string error)
{
    deliver(std::unexpected(std::move(error)));
}

void CommandReply::deliver(CommandResult result)
{
    // The local callback hides this method's name, so the inner call runs the callback and does
    // not recurse.
    if (auto deliver = std::exchange(deliver_, nullptr))
    {
        deliver(std::move(result));
    }
}

bool is_front_end_path(std::string_view path)
{
    // "/__apple" does not match, nor does "/__app?x": the query has to be split off first.
    return path == "/__app" || path.starts_with("/__app/");
}

bool is_valid_event_name(std::string_view name)
{
    // `std::all_of` is true for an empty range, so the empty name needs its own refusal.
    if (name.empty())
    {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes of multi-byte UTF-8 sequences: letters and digits of other scripts.
        return byte >= 0x80 || std::isalnum(byte) || c == '-' || c == '/' || c == ':' || c == '_';
    });
}

std::pair<std::string_view, std::string_view> split_target(std::string_view target)
{
    const auto mark = target.find('?');
    if (mark == std::string_view::npos)
    {
        return {target, {}};
    }
    // "a?b?c" gives "a" and "b?c"; "a?" gives the same empty query as "a".
    return {target.substr(0, mark), target.substr(mark + 1)};
}

std::string loggable(std::optional<std::string_view> value)
{
    if (!value)
    {
        return "-";
    }
    const bool clean = std::all_of(value->begin(), value->end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c == '\t' || (byte >= 0x21 && byte <= 0x7e) || c == ' ';
    });
    return clean ? std::string(*value) : "-";
}

std::string loggable_path(std::string_view path)
{
    if (path.size() <= LOGGED_PATH_BYTES)
    {
        return loggable(path);
    }
    // Only the kept bytes are checked: a 130-byte path with a control byte among its first 120
    // becomes "-... (cut, 130 bytes)".
    return fmt::format("{}... (cut, {} bytes)", loggable(path.substr(0, LOGGED_PATH_BYTES)), path.size());
}

} // namespace platform::webview
