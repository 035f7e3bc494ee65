/*
 * Runs the host interface in memory: a test's requests go to the scheme handler given to `start`,
 * and its messages go through `bridge::handle_window_message`. Both paths turn a callback answer
 * into a blocking call by waiting on a future, so a handler may answer from another thread. Events
 * emitted by the client collect in a queue until they are polled. `start` comes first, since it
 * supplies the handlers.
 */
#include "platform/webview/fake.hpp"

#include <future>
#include <memory>
#include <utility>

#include <fmt/format.h>

namespace platform::webview::fake
{

FakeHost::FakeHost()
    : secret_(bridge::new_secret().value_or("fake-secret-for-tests"))
{}

Origins FakeHost::origins() const
{
    return Origins{
        .front_end = fmt::format("{}://{}", SCHEME, FRONT_END_HOST),
        .content = fmt::format("{}://{}", SCHEME, CONTENT_HOST)};
}

std::string FakeHost::front_end_url() const
{
    return std::string(FRONT_END_URL);
}

std::expected<void, std::string> FakeHost::start(Handlers handlers)
{
    handlers_ = std::move(handlers);
    return {};
}

void FakeHost::run()
{
    // Returns at once if `quit` came earlier; the flag is never reset, so later runs do not block
    // either.
    quit_.wait(false);
}

void FakeHost::quit()
{
    // Set before the notify: a woken waiter that still read false would go back to sleep.
    quit_ = true;
    quit_.notify_all();
}

std::expected<void, std::string> FakeHost::emit(std::string_view event, const nlohmann::ordered_json& payload)
{
    return events_.push(event, payload);
}

Response FakeHost::request(Request request)
{
    std::promise<Response> answer;
    auto done = answer.get_future();
    if (!handlers_.scheme)
    {
        return Response{.status = 503, .headers = {}, .body = "not started"};
    }
    // The promise can stay on the stack because `done.get()` blocks, without a time limit, until
    // it is set.
    handlers_.scheme(std::move(request), Responder([&answer](Response response) {
                         answer.set_value(std::move(response));
                     }));
    return done.get();
}

Response FakeHost::get(Origin origin, std::string_view target)
{
    const auto [path, query] = split_target(target);
    return request(Request{
        .origin = origin,
        .method = "GET",
        .uri = fmt::format("{}://{}{}", SCHEME, origin == Origin::FrontEnd ? FRONT_END_HOST : CONTENT_HOST, target),
        .path = std::string(path),
        .query = std::string(query),
        .headers = {},
        .body = {},
    });
}

CommandResult FakeHost::invoke(std::string_view name, nlohmann::json args)
{
    auto answer =
        post_message(nlohmann::json{{"kind", "invoke"}, {"token", secret_}, {"name", name}, {"args", std::move(args)}});
    if (!answer)
    {
        return std::unexpected(answer.error());
    }
    // A command's own failure arrives as a normal answer with an "error" key; here it joins the
    // bridge's rejections as the unexpected value.
    if (answer->contains("error"))
    {
        return std::unexpected((*answer)["error"].get<std::string>());
    }
    return (*answer)["ok"];
}

std::expected<nlohmann::ordered_json, std::string> FakeHost::post_message(
    const nlohmann::json& message,
    std::chrono::milliseconds wait)
{
    // Shared with both callbacks, because an answer may come after the wait has timed out and this
    // call has returned.
    auto answer = std::make_shared<std::promise<std::expected<nlohmann::ordered_json, std::string>>>();
    auto done = answer->get_future();
    bridge::handle_window_message(
        message,
        secret_,
        shows_front_end_,
        handlers_.command,
        events_,
        [answer](bridge::AnswerText text) {
            answer->set_value(nlohmann::ordered_json::parse(text.begin(), text.end()));
        },
        [answer](std::string error) { answer->set_value(std::unexpected(std::move(error))); });
    if (done.wait_for(wait) == std::future_status::timeout)
    {
        return std::unexpected(std::string("no answer in time"));
    }
    return done.get();
}

nlohmann::json FakeHost::take_events()
{
    nlohmann::json batch = nlohmann::json::array();
    const auto id =
        events_.poll([&batch](bridge::AnswerText taken) { batch = nlohmann::json::parse(taken.begin(), taken.end()); });
    // Ends a poll still waiting, whose callback refers to the local `batch`; with no events the
    // result stays an empty array.
    events_.cancel(id);
    return batch;
}

void FakeHost::set_shows_front_end(bool shows)
{
    shows_front_end_ = shows;
}

const std::string& FakeHost::secret() const
{
    return secret_;
}

bool FakeHost::quit_requested() const
{
    return quit_;
}

} // namespace platform::webview::fake
