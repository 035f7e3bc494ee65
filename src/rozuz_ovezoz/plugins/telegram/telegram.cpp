/*
 * Turns queued notices into Bot API calls on one task. The driver loop receives a message, answers
 * a flush at once or reads the settings and nick for a notice, builds its text and posts it, with
 * one retry after a wait. Failures travel back as values holding a wait and a text, and end in a
 * log line plus at most one report per failure streak. Because a single loop handles the messages
 * in turn, a waiting retry holds back what is queued behind it, and the flush functions rely on
 * that order to learn that earlier notices are done.
 */
#include "rozuz_ovezoz/plugins/telegram/telegram.hpp"

#include <exception>
#include <utility>

#include "common/debug_text.hpp"
#include "common/log.hpp"
#include "ruzad_ived/plugins/telegram/telegram.hpp"

namespace rozuz_ovezoz::plugins::telegram
{

namespace
{

namespace texts = ruzad_ived::plugins::telegram;

// Telegram replies are small; a runaway body is cut here.
constexpr std::size_t REPLY_BODY_LIMIT = std::size_t{1} << 20;
constexpr std::string_view BAD_TOKEN_TEXT = "токен бота неверного формата";

// Removes the occurrences of `what` in place; after a cut the search resumes at the same position,
// since the following text has moved there.
void erase_all(std::string& text, std::string_view what)
{
    // An empty needle is found at the current position without anything being erased, so without
    // this check the loop would never end.
    if (what.empty())
    {
        return;
    }
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at))
    {
        text.erase(at, what.size());
    }
}

} // namespace

std::expected<ApiResponse, std::string> telegram_api_request(
    const http::Client* client,
    std::string_view api_base,
    std::string_view token,
    std::string_view method,
    const std::optional<nlohmann::ordered_json>& body,
    const rt::StopToken& stop)
{
    // A missing client is an ordinary error value, so callers handle it like a failed request.
    if (!client)
    {
        return std::unexpected(std::string("запрос не удался: no client"));
    }
    http::Request request;
    request.url = std::string(api_base) + "/bot" + std::string(token) + "/" + std::string(method);
    if (body)
    {
        request.method = "POST";
        request.headers.push_back({"content-type", "application/json"});
        request.body = body->dump();
    }
    request.stop = stop;
    // The request is moved into the client below, so the address is copied first; it is needed to
    // clean the error text.
    const std::string url = request.url;
    auto sent = client->send(std::move(request));
    if (!sent)
    {
        std::string text = http::describe_http_error(sent.error());
        // The whole address goes first: it contains the token, and with the token cut out
        // beforehand the address would no longer match and would stay in the text.
        erase_all(text, url);
        erase_all(text, token);
        return std::unexpected("запрос не удался: " + text);
    }
    ApiResponse response;
    response.status = static_cast<std::uint16_t>(sent->status());
    // A body that cannot be read, or that exceeds the limit, is parsed as empty text; the call
    // still succeeds and the caller decides by the status.
    auto read = sent->read_body_limited(REPLY_BODY_LIMIT);
    response.body = texts::read_api_reply(read ? std::string_view(*read) : std::string_view());
    return response;
}

// Makes one attempt and never waits itself: the failure carries the seconds the caller should
// pause before trying again.
std::expected<void, SendFailure> send_message(
    const TelegramPorts& ports,
    const TelegramSettings& settings,
    std::string_view text)
{
    nlohmann::ordered_json body;
    body["chat_id"] = settings.chat_id;
    body["text"] = text;
    auto response =
        telegram_api_request(ports.client.get(), ports.api_base, settings.token, "sendMessage", body, ports.stop);
    // No HTTP status exists here, so the default wait applies and the text is the one already
    // stripped of the token.
    if (!response)
    {
        return std::unexpected(SendFailure{texts::DEFAULT_RETRY_SECS, std::move(response.error())});
    }
    if (response->status >= 200 && response->status <= 299)
    {
        return {};
    }
    // A rate limit is the one status whose wait is taken from the reply; the other statuses
    // outside 200 to 299 use the default wait.
    if (response->status == 429)
    {
        const auto wait = texts::rate_limit_wait(response->body);
        return std::unexpected(SendFailure{wait, texts::rate_limit_text(wait)});
    }
    return std::unexpected(
        SendFailure{texts::DEFAULT_RETRY_SECS, texts::telegram_error_text(response->status, response->body)});
}

// With nick "N", title "T" and body "B" the lines are "🔔 N", "T", "B"; without a nick they are "🔔
// T", "B".
std::string message_text(const std::optional<std::string>& nick, const Notice& notice)
{
    std::string text = "🔔 ";
    if (nick)
    {
        text += *nick + "\n";
    }
    return text + notice.title + "\n" + notice.body;
}

namespace
{

struct Driver
{
    TelegramPorts ports;
    // Set by the first notice given up and cleared by the next successful send, so three failures
    // in a row produce one report and three warnings.
    bool error_reported = false;

    void handle(const Notice& notice)
    {
        // The settings are read once per notice, so the retry goes out with the same token and
        // chat as the first try.
        const TelegramSettings settings = ports.settings ? ports.settings() : TelegramSettings{};
        if (!sending_configured(settings))
        {
            return;
        }
        // A token of another form never goes into a request address.
        if (!texts::valid_bot_token(settings.token))
        {
            // The form of the token will not change by waiting, so this path skips the retry.
            give_up(std::string(BAD_TOKEN_TEXT));
            return;
        }
        const std::string text = message_text(ports.nick ? ports.nick() : std::nullopt, notice);
        auto sent = send_message(ports, settings, text);
        if (!sent)
        {
            common::log::debug(
                LOG_TARGET,
                "telegram: send failed ({}), retrying in {}",
                sent.error().text,
                common::debug_text::duration(std::chrono::seconds(sent.error().wait_secs)));
            // A pause that returns false ends the notice quietly: no second try, no report, and
            // the streak flag stays as it was.
            if (!rt::pause_for(ports.pause, std::chrono::seconds(sent.error().wait_secs), ports.stop))
            {
                return;
            }
            sent = send_message(ports, settings, text);
        }
        // Reached after a first success or after the retry, whichever way that one went.
        if (sent)
        {
            error_reported = false;
            return;
        }
        give_up(sent.error().text);
    }

    // Logs each lost notice, but calls the report port only when the streak starts.
    void give_up(const std::string& text)
    {
        common::log::warn(LOG_TARGET, "telegram: send failed: {}", text);
        if (!error_reported)
        {
            error_reported = true;
            if (ports.report)
            {
                ports.report(text);
            }
        }
    }
};

} // namespace

void run_telegram_driver(TelegramPorts ports, rt::Receiver<TelegramMessage> messages)
{
    Driver driver{std::move(ports)};
    while (true)
    {
        auto message = messages.recv(driver.ports.stop);
        if (!message)
        {
            return;
        }
        // The catch sits inside the loop, so an exception costs only the message at hand and the
        // driver goes on with the next.
        try
        {
            if (auto* flush = std::get_if<Flush>(&*message))
            {
                (void)flush->reply.send(std::monostate{});
                continue;
            }
            driver.handle(std::get<Notice>(*message));
        }
        catch (const std::exception& e)
        {
            common::log::error(LOG_TARGET, "telegram: notice failed: {}", e.what());
        }
    }
}

bool await_telegram_flush(
    const events::event_sender::EventSender<TelegramMessage>& to,
    std::chrono::steady_clock::duration timeout,
    const rt::StopToken& stop)
{
    auto [reply, answer] = rt::oneshot<std::monostate>();
    // A message that could not be queued will never be answered, so there is nothing to wait for
    // and the caller may go on.
    if (!events::event_sender::try_send_event(to, TelegramMessage(Flush{std::move(reply)})))
    {
        return true;
    }
    auto got = answer.recv_until(rt::Clock::now() + timeout, stop);
    // Only a Timeout gives false. Other receive errors, such as one from a stop or a lost reply
    // sender, count as finished.
    return got || got.error() != rt::RecvError::Timeout;
}

bool flush_telegram(
    const events::event_sender::EventSender<TelegramMessage>& to,
    std::chrono::steady_clock::duration timeout,
    const rt::StopToken& stop)
{
    if (await_telegram_flush(to, timeout, stop))
    {
        return true;
    }
    common::log::warn(
        LOG_TARGET,
        "telegram: flush timed out after {}; continuing",
        common::debug_text::duration(std::chrono::duration_cast<std::chrono::nanoseconds>(timeout)));
    return false;
}

} // namespace rozuz_ovezoz::plugins::telegram
