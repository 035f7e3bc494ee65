#include "platform/webview/gtk_host.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "common/log.hpp"
#include "common/log_repeats.hpp"
#include "common/secret_wipe.hpp"
#include "platform/webview/bridge.hpp"
#include "platform/webview/main_thread.hpp"
#include "platform/webview/sealed.hpp"

namespace platform::webview::gtk_host
{

// Outside the file's unnamed namespace: the host's state below holds these,
// and a type with linkage must not hold one of a file-local type.
struct GObjectUnref
{
    void operator()(gpointer object) const
    {
        if (object != nullptr)
        {
            g_object_unref(object);
        }
    }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

namespace
{

constexpr std::string_view TARGET = "platform::webview::gtk";
constexpr const char* HANDLER_NAME = "keldmark";
constexpr gsize MAX_BODY_BYTES = 64 * 1024 * 1024;

// Every C callback enters C++ here; nothing thrown gets past it.
template <class F>
auto guarded(std::string_view what, F&& fn) noexcept -> decltype(fn())
{
    try
    {
        return fn();
    }
    catch (const std::exception& e)
    {
        common::log::error(TARGET, "webview: {} failed: {}", what, e.what());
    }
    catch (...)
    {
        common::log::error(TARGET, "webview: {} failed", what);
    }
    if constexpr (!std::is_void_v<decltype(fn())>)
    {
        return decltype(fn()){};
    }
}

struct GFree
{
    void operator()(gpointer p) const
    {
        g_free(p);
    }
};

using GText = std::unique_ptr<char, GFree>;

struct ParsedUri
{
    std::string scheme;
    std::string host;   // lower case
    std::string target; // path and query, no fragment
};

ParsedUri parse_uri(std::string_view uri)
{
    ParsedUri parsed;
    const auto colon = uri.find("://");
    if (colon == std::string_view::npos)
    {
        return parsed;
    }
    parsed.scheme = std::string(uri.substr(0, colon));
    std::transform(parsed.scheme.begin(), parsed.scheme.end(), parsed.scheme.begin(), [](unsigned char c) {
        return static_cast<char>(std::tolower(c));
    });
    auto rest = uri.substr(colon + 3);
    const auto host_end = rest.find_first_of("/?#");
    auto authority = rest.substr(0, host_end);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
    {
        authority = authority.substr(at + 1);
    }
    if (const auto port = authority.rfind(':'); port != std::string_view::npos)
    {
        authority = authority.substr(0, port);
    }
    parsed.host = std::string(authority);
    std::transform(parsed.host.begin(), parsed.host.end(), parsed.host.begin(), [](unsigned char c) {
        return static_cast<char>(std::tolower(c));
    });
    auto target = host_end == std::string_view::npos ? std::string_view("/") : rest.substr(host_end);
    if (const auto hash = target.find('#'); hash != std::string_view::npos)
    {
        target = target.substr(0, hash);
    }
    if (target.empty() || target.front() == '?')
    {
        parsed.target = "/" + std::string(target);
    }
    else
    {
        parsed.target = std::string(target);
    }
    return parsed;
}

bool is_front_end_uri(std::string_view uri)
{
    const auto parsed = parse_uri(uri);
    return parsed.scheme == SCHEME && parsed.host == FRONT_END_HOST &&
           is_front_end_path(split_target(parsed.target).first);
}

// A URI as it may be logged: no user information, no query.
std::string loggable_uri(std::string_view uri)
{
    const auto parsed = parse_uri(uri);
    if (parsed.scheme.empty())
    {
        return loggable(uri.substr(0, std::min<std::size_t>(uri.size(), 200)));
    }
    return loggable(fmt::format("{}://{}{}", parsed.scheme, parsed.host, split_target(parsed.target).first));
}

void finish(WebKitURISchemeRequest* request, Response answer)
{
    auto* bytes = g_bytes_new(answer.body.data(), answer.body.size());
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer.body.size())));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
    auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : answer.headers)
    {
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
        {
            webkit_uri_scheme_response_set_content_type(response.get(), value.c_str());
        }
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

std::string read_body(WebKitURISchemeRequest* request)
{
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (stream == nullptr)
    {
        return {};
    }
    GObjectPtr<GInputStream> owned(stream);
    std::string body;
    char buffer[16384];
    for (;;)
    {
        gsize got = 0;
        if (!g_input_stream_read_all(stream, buffer, sizeof buffer, &got, nullptr, nullptr) || got == 0)
        {
            break;
        }
        body.append(buffer, got);
        if (body.size() > MAX_BODY_BYTES)
        {
            common::log::warn(TARGET, "webview: a request body passed {} bytes; cut there", MAX_BODY_BYTES);
            body.resize(MAX_BODY_BYTES);
            break;
        }
        if (got < sizeof buffer)
        {
            break;
        }
    }
    return body;
}

// A script message's text parsed (a discarded value when it is none), the
// text wiped: it may carry the bridge's secret.
// A page's script can send refused messages in a loop: each kind of refusal
// is logged once with a count per this interval, not a line each.
constexpr auto REFUSAL_LOG_INTERVAL = std::chrono::seconds(10);

void log_refusal(common::log_repeats::RepeatLimiter& refusals, std::string_view reason)
{
    refusals.write(common::log::Level::Warn, bridge::LOG_TARGET, fmt::format("bridge: message refused: {}", reason));
}

nlohmann::json read_script_message(JSCValue* value, common::log_repeats::RepeatLimiter& refusals)
{
    GText text(jsc_value_to_json(value, 0));
    if (!text)
    {
        log_refusal(refusals, "no message");
        return nlohmann::json(nlohmann::json::value_t::discarded);
    }
    // Sized for a sealed message: the call inside keeps the bridge's own limit.
    auto parsed = bridge::parse_message_text(text.get(), sealed::MAX_ENVELOPE_BYTES);
    common::secret_wipe::wipe_bytes(text.get(), std::strlen(text.get()));
    if (!parsed)
    {
        log_refusal(refusals, parsed.error());
        return nlohmann::json(nlohmann::json::value_t::discarded);
    }
    return std::move(*parsed);
}

// The page's side of one script message: answered once, on the main thread.
class PageReply
{
public:
    PageReply(WebKitScriptMessageReply* reply, JSCValue* value)
    {
        // The copies travel with the answer to other threads; the last one
        // dropped may be there, and the engine's objects go back on the main
        // thread only.
        reply_ = main_thread::hold(webkit_script_message_reply_ref(reply), &webkit_script_message_reply_unref);
        context_ = main_thread::hold(
            JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))),
            +[](JSCContext* c) { g_object_unref(c); });
    }

    // A JSON text for the page; it holds nothing that is not sealed.
    void value(const std::string& json) const
    {
        GObjectPtr<JSCValue> result(jsc_value_new_from_json(context_.get(), json.c_str()));
        webkit_script_message_reply_return_value(reply_.get(), result.get());
    }

    void error(const std::string& text) const
    {
        webkit_script_message_reply_return_error_message(reply_.get(), text.c_str());
    }

    // Logged with the reason, never with what the message carried.
    void refuse(common::log_repeats::RepeatLimiter& refusals, std::string_view reason) const
    {
        log_refusal(refusals, reason);
        error(std::string(bridge::REFUSED_TEXT));
    }

private:
    std::shared_ptr<WebKitScriptMessageReply> reply_;
    std::shared_ptr<JSCContext> context_;
};

} // namespace

// The window's bridge: its sessions (main thread only) and the events that
// wait for the page.
struct BridgeState
{
    sealed::Channel channel;
    bridge::EventQueue events;
};

constexpr guint RELOAD_DELAY_MS = 1000;
// How long a window asked to come to the front gets before it counts as refused.
constexpr guint FOREGROUND_GRACE_MS = 500;

struct GtkHost::Impl
{
    Options options;
    std::string secret;
    Handlers handlers;
    // Shared with the answers in flight, which may outlive the window.
    std::shared_ptr<BridgeState> bridge_state = std::make_shared<BridgeState>();
    common::log_repeats::RepeatLimiter refusals{REFUSAL_LOG_INTERVAL};
    GObjectPtr<WebKitWebContext> context;
    GObjectPtr<WebKitUserContentManager> content_manager;
    GtkWidget* window = nullptr;   // owned by GTK once shown
    WebKitWebView* view = nullptr; // owned by the window
    GMainLoop* loop = nullptr;
    GdkPixbuf* icon = nullptr;
    bool started = false;
    bool shows_front_end_ = false;
    bool top_document_pending = false;
    std::string refused_uri;
    // The unmaximised size as the window last had it, and whether it is maximised.
    int normal_width = 0;
    int normal_height = 0;
    bool maximized = false;
    // Whether the first top-level load has committed or failed.
    bool first_load_settled = false;

    void settle_first_load(const std::optional<std::string>& failure)
    {
        if (std::exchange(first_load_settled, true) || !failure)
        {
            return;
        }
        if (auto failed = std::exchange(options.first_load_failed, nullptr))
        {
            failed(*failure);
        }
    }

    ~Impl()
    {
        bridge_state->events.close();
        // Sessions with answers in flight keep their keys until those are sealed.
        bridge_state->channel.rotate();
        options.destroyed = nullptr;
        options.leaving = nullptr;
        options.first_load_failed = nullptr;
        if (window != nullptr)
        {
            gtk_widget_destroy(window);
        }
        if (icon != nullptr)
        {
            g_object_unref(icon);
        }
        if (loop != nullptr)
        {
            g_main_loop_unref(loop);
        }
    }

    // Whether the top document is the front end. Every other top-level load
    // is stopped before it commits, so this follows the front end's loads
    // (the view's URI may name a load that was refused).
    [[nodiscard]] bool shows_front_end() const
    {
        return shows_front_end_;
    }

    void on_scheme_request(WebKitURISchemeRequest* request)
    {
        const std::string uri = webkit_uri_scheme_request_get_uri(request);
        if (refuses_top_document(request, uri))
        {
            return;
        }
        const auto parsed = parse_uri(uri);
        const auto [path, query] = split_target(parsed.target);
        Origin origin = Origin::Content;
        if (parsed.host == FRONT_END_HOST && is_front_end_path(path))
        {
            origin = Origin::FrontEnd;
        }
        else if (parsed.host != CONTENT_HOST || !handlers.scheme)
        {
            // Nothing but the front end may share the front end's origin.
            common::log::debug(TARGET, "webview: no such resource: {}", loggable_uri(uri));
            finish(
                request,
                Response{.status = 404, .headers = {{"Content-Type", "text/plain; charset=utf-8"}}, .body = {}});
            return;
        }
        Request copy;
        copy.origin = origin;
        const char* method = webkit_uri_scheme_request_get_http_method(request);
        copy.method = method != nullptr ? method : "GET";
        copy.uri = fmt::format("{}://{}{}", SCHEME, parsed.host, parsed.target);
        copy.path = std::string(path);
        copy.query = std::string(query);
        if (auto* headers = webkit_uri_scheme_request_get_http_headers(request))
        {
            soup_message_headers_foreach(
                headers,
                [](const char* name, const char* value, gpointer data) {
                    static_cast<Headers*>(data)->emplace_back(name, value);
                },
                &copy.headers);
        }
        copy.body = read_body(request);
        // The responder may be answered, and dropped, on any thread.
        auto held = main_thread::hold(
            WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)),
            +[](WebKitURISchemeRequest* r) { g_object_unref(r); });
        handlers.scheme(std::move(copy), Responder([held](Response answer) {
                            main_thread::run([held, answer = std::move(answer)]() mutable {
                                finish(held.get(), std::move(answer));
                            });
                        }));
    }

    void on_message(JSCValue* value, WebKitScriptMessageReply* reply)
    {
        nlohmann::json message = read_script_message(value, refusals);
        const PageReply answer(reply, value);
        if (!shows_front_end())
        {
            answer.refuse(refusals, "the view does not show the front end");
            return;
        }
        if (auto checked = bridge::check_token(message, secret); !checked)
        {
            answer.refuse(refusals, checked.error());
            return;
        }
        const auto kind = message.find("kind");
        if (kind != message.end() && *kind == "hello")
        {
            auto agreed = bridge_state->channel.hello(message);
            if (!agreed)
            {
                answer.refuse(refusals, agreed.error());
                return;
            }
            common::log::debug(bridge::LOG_TARGET, "bridge: session {} agreed", (*agreed)["session"].dump());
            answer.value(agreed->dump());
            return;
        }
        if (kind == message.end() || *kind != "sealed")
        {
            // The window takes its calls sealed only: a plain one would leave its
            // text in the web engine's heap.
            answer.refuse(refusals, "the message is not sealed");
            return;
        }
        auto opened = bridge_state->channel.open(message);
        if (!opened)
        {
            if (opened.error().why == sealed::Channel::Refusal::Stale)
            {
                common::log::debug(
                    bridge::LOG_TARGET,
                    "bridge: {}; the page agrees a new session",
                    opened.error().text);
                answer.value(sealed::Channel::rekey_text());
                return;
            }
            answer.refuse(refusals, opened.error().text);
            return;
        }
        dispatch_opened(std::move(*opened), answer);
    }

    // An opened call or poll, through the rules every host shares; its answer
    // goes back sealed under the session it came in.
    void dispatch_opened(sealed::Channel::Opened opened, const PageReply& answer)
    {
        auto inner = bridge::parse_message_text(opened.text);
        common::secret_wipe::wipe_bytes(opened.text.data(), opened.text.size());
        if (!inner)
        {
            bridge_state->channel.drop(opened.session);
            answer.refuse(refusals, inner.error());
            return;
        }
        const bool ends_use = handlers.ends_secret_use && ends_secret_use(*inner);
        bridge::handle_window_message(
            std::move(*inner),
            secret,
            true,
            handlers.command,
            bridge_state->events,
            [state = bridge_state, answer, session = opened.session, seq = opened.seq, ends_use](
                bridge::AnswerText value) {
                // Kept in wiped memory until it is sealed.
                auto text = std::make_shared<bridge::AnswerText>(std::move(value));
                main_thread::run([state, answer, session, seq, ends_use, text] {
                    if (ends_use)
                    {
                        // The page hears of it from this answer; the waiting
                        // poll is answered so that its session can end too.
                        state->channel.rotate();
                        state->events.release_waiter();
                    }
                    auto envelope = state->channel.seal_answer(session, seq, *text);
                    if (!envelope)
                    {
                        common::log::error(
                            bridge::LOG_TARGET,
                            "bridge: an answer cannot be sealed: {}",
                            envelope.error());
                        answer.error(std::string(bridge::REFUSED_TEXT));
                        return;
                    }
                    answer.value(*envelope);
                });
            },
            [state = bridge_state, answer, session = opened.session](std::string error) {
                main_thread::run([state, answer, session, error = std::move(error)] {
                    state->channel.drop(session);
                    answer.error(error);
                });
            });
    }

    // Whether the opened message is a call whose answer ends the secrets' use.
    [[nodiscard]] bool ends_secret_use(const nlohmann::json& inner) const
    {
        if (!inner.is_object())
        {
            return false;
        }
        const auto kind = inner.find("kind");
        const auto name = inner.find("name");
        return kind != inner.end() && *kind == "invoke" && name != inner.end() && name->is_string() &&
               handlers.ends_secret_use(name->get_ref<const std::string&>());
    }

    // The policy cannot tell a frame's navigation from the top document's, so
    // it keeps every frame on the scheme (or blank), and `on_load_started`
    // stops the top document from leaving the front end.
    bool on_decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type)
    {
        // A link or script asking for a new window: the address goes to the
        // client, which may hand it to the desktop; the view opens none.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        {
            auto* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            auto* request = action != nullptr ? webkit_navigation_action_get_request(action) : nullptr;
            const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
            webkit_policy_decision_ignore(decision);
            if (uri != nullptr && options.new_window_requested)
            {
                options.new_window_requested(uri);
            }
            return true;
        }
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        {
            return false;
        }
        auto* navigation =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        auto* request = webkit_navigation_action_get_request(navigation);
        const char* target = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
        const auto parsed = parse_uri(target != nullptr ? target : "");
        if (parsed.scheme == SCHEME || (target != nullptr && std::string_view(target).starts_with("about:")))
        {
            return false;
        }
        common::log::warn(
            TARGET,
            "webview: top-level navigation away from the front end refused: {}",
            target != nullptr ? loggable_uri(target) : std::string("-"));
        webkit_policy_decision_ignore(decision);
        return true;
    }

    // Only the top document's loads come here. A load begins here before its
    // document is asked of the scheme, so the next document request is the
    // top document's (see `on_scheme_request`).
    void on_load_changed(WebKitLoadEvent event)
    {
        if (event == WEBKIT_LOAD_STARTED)
        {
            top_document_pending = true;
            return;
        }
        if (event != WEBKIT_LOAD_COMMITTED)
        {
            top_document_pending = event == WEBKIT_LOAD_FINISHED ? false : top_document_pending;
            return;
        }
        top_document_pending = false;
        settle_first_load(std::nullopt);
        const char* current = webkit_web_view_get_uri(view);
        const std::string uri = current != nullptr ? current : "";
        if (!is_front_end_uri(uri))
        {
            // Not expected past the scheme's refusal; if it happens, the
            // document gets no bridge and the front end comes back.
            shows_front_end_ = false;
            common::log::warn(
                TARGET,
                "webview: top-level navigation away from the front end refused: {}",
                loggable_uri(uri));
            webkit_web_view_load_uri(view, std::string(FRONT_END_URL).c_str());
        }
    }

    // A refused navigation fails quietly: an error page would replace the front end.
    bool on_load_failed(const char* failing_uri, const GError* error)
    {
        // A cancelled load is replaced by another, which settles it.
        const bool cancelled =
            error != nullptr && g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
        if (!first_load_settled && !cancelled && failing_uri != nullptr && is_front_end_uri(failing_uri))
        {
            settle_first_load(fmt::format(
                "the front end did not load: {}",
                error != nullptr && error->message != nullptr ? error->message : "no reason given"));
        }
        if (failing_uri == nullptr || refused_uri != failing_uri)
        {
            return false;
        }
        refused_uri.clear();
        return true;
    }

    // The top document's own request, if this is it: refused unless it is the
    // front end.
    bool refuses_top_document(WebKitURISchemeRequest* request, const std::string& uri)
    {
        if (!top_document_pending)
        {
            return false;
        }
        auto* headers = webkit_uri_scheme_request_get_http_headers(request);
        const char* accept = headers != nullptr ? soup_message_headers_get_one(headers, "Accept") : nullptr;
        if (accept == nullptr || !std::string_view(accept).starts_with("text/html"))
        {
            return false;
        }
        top_document_pending = false;
        if (is_front_end_uri(uri))
        {
            shows_front_end_ = true;
            return false;
        }
        common::log::warn(
            TARGET,
            "webview: top-level navigation away from the front end refused: {}",
            loggable_uri(uri));
        refused_uri = uri;
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "navigation refused");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return true;
    }
};

bool init_display()
{
    static const bool ready = [] {
        const char* access = std::getenv("KELDMARK_WEBVIEW_ACCESSIBILITY");
        if (access == nullptr || std::strcmp(access, "1") != 0)
        {
            setenv("NO_AT_BRIDGE", "1", 0);
        }
        main_thread::mark_gtk_thread();
        return gtk_init_check(nullptr, nullptr) != FALSE;
    }();
    return ready;
}

GtkHost::GtkHost(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl))
{}

GtkHost::~GtkHost() = default;

namespace
{

GObjectPtr<WebKitWebsiteDataManager> data_manager(const std::filesystem::path& data_dir)
{
    if (data_dir.empty())
    {
        return GObjectPtr<WebKitWebsiteDataManager>(webkit_website_data_manager_new_ephemeral());
    }
    const auto base = data_dir.string();
    const auto cache = (data_dir / "cache").string();
    return GObjectPtr<WebKitWebsiteDataManager>(WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(
        WEBKIT_TYPE_WEBSITE_DATA_MANAGER,
        "base-data-directory",
        base.c_str(),
        "base-cache-directory",
        cache.c_str(),
        nullptr)));
}

// The web context, with the scheme registered secure (the page's crypto
// needs a secure context) and served by the host.
void register_scheme(GtkHost::Impl& impl)
{
    GObjectPtr<WebKitWebsiteDataManager> data = data_manager(impl.options.data_dir);
    impl.context.reset(webkit_web_context_new_with_website_data_manager(data.get()));
    // One document with frames, not a browser: the browser model's memory
    // cache may take an eighth of the machine's memory (512 MB here) and was
    // seen filling for the whole run. The game's files come from the client's
    // own disk cache anyway.
    webkit_web_context_set_cache_model(impl.context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    auto* security = webkit_web_context_get_security_manager(impl.context.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(SCHEME).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(SCHEME).c_str());
    webkit_web_context_register_uri_scheme(
        impl.context.get(),
        std::string(SCHEME).c_str(),
        [](WebKitURISchemeRequest* request, gpointer data) {
            guarded("scheme request", [&] { static_cast<GtkHost::Impl*>(data)->on_scheme_request(request); });
        },
        &impl,
        nullptr);
}

// A script for the front end's top frame only, at document start.
void add_front_end_script(WebKitUserContentManager* content, const std::string& source)
{
    const std::string front = fmt::format("{}://{}/__app", SCHEME, FRONT_END_HOST);
    const std::string below = front + "/*";
    const gchar* allow[] = {front.c_str(), below.c_str(), nullptr};
    auto* user_script = webkit_user_script_new(
        source.c_str(),
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        allow,
        nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
}

// The injected scripts and the bridge's message handler.
std::expected<void, std::string> wire_bridge(GtkHost::Impl& impl, const std::string& bridge_script)
{
    impl.content_manager.reset(webkit_user_content_manager_new());
    add_front_end_script(impl.content_manager.get(), bridge_script);
    if (!impl.options.session_script.empty())
    {
        add_front_end_script(impl.content_manager.get(), impl.options.session_script);
    }
    g_signal_connect(
        impl.content_manager.get(),
        "script-message-with-reply-received::keldmark",
        G_CALLBACK(
            +[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data)
                -> gboolean {
                guarded("bridge message", [&] { static_cast<GtkHost::Impl*>(data)->on_message(value, reply); });
                return TRUE;
            }),
        &impl);
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(
            impl.content_manager.get(),
            HANDLER_NAME,
            nullptr))
    {
        return std::unexpected(std::string("webview: the bridge's message handler cannot be registered"));
    }
    return {};
}

// A drag with no source widget comes from another application.
void refuse_outside_drops(WebKitWebView* view)
{
    g_signal_connect(
        view,
        "drag-motion",
        G_CALLBACK(+[](GtkWidget*, GdkDragContext* drag, gint, gint, guint time, gpointer) -> gboolean {
            if (gtk_drag_get_source_widget(drag) != nullptr)
            {
                return FALSE;
            }
            gdk_drag_status(drag, GdkDragAction{}, time);
            return TRUE;
        }),
        nullptr);
    g_signal_connect(
        view,
        "drag-drop",
        G_CALLBACK(+[](GtkWidget*, GdkDragContext* drag, gint, gint, guint time, gpointer) -> gboolean {
            if (gtk_drag_get_source_widget(drag) != nullptr)
            {
                return FALSE;
            }
            common::log::debug(TARGET, "webview: a drop from outside the client refused");
            gtk_drag_finish(drag, FALSE, FALSE, time);
            return TRUE;
        }),
        nullptr);
}

// The view on the context and content manager, with its navigation, load,
// process and new-window signals.
void build_view(GtkHost::Impl& impl)
{
    impl.view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW,
        "web-context",
        impl.context.get(),
        "user-content-manager",
        impl.content_manager.get(),
        nullptr));
    g_signal_connect(
        impl.view,
        "decide-policy",
        G_CALLBACK(
            +[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
                -> gboolean {
                return guarded(
                           "navigation policy",
                           [&] { return static_cast<GtkHost::Impl*>(data)->on_decide_policy(decision, type); })
                           ? TRUE
                           : FALSE;
            }),
        &impl);
    g_signal_connect(
        impl.view,
        "load-failed",
        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error, gpointer data) -> gboolean {
            return guarded(
                       "load failure",
                       [&] { return static_cast<GtkHost::Impl*>(data)->on_load_failed(failing_uri, error); })
                       ? TRUE
                       : FALSE;
        }),
        &impl);
    g_signal_connect(
        impl.view,
        "load-changed",
        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
            guarded("load change", [&] { static_cast<GtkHost::Impl*>(data)->on_load_changed(event); });
        }),
        &impl);
    g_signal_connect(
        impl.view,
        "web-process-terminated",
        G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
            guarded("web process end", [&] {
                auto* self = static_cast<GtkHost::Impl*>(data);
                if (!self->first_load_settled)
                {
                    self->settle_first_load("the web process ended before the front end loaded");
                    return;
                }
                if (!self->options.web_process_terminated)
                {
                    return;
                }
                self->options.web_process_terminated(
                    reason == WEBKIT_WEB_PROCESS_CRASHED                 ? Termination::Crashed
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? Termination::ExceededMemoryLimit
                                                                         : Termination::TerminatedByApi);
            });
        }),
        &impl);
    refuse_outside_drops(impl.view);
    g_signal_connect(
        impl.view,
        "create",
        G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction* action, gpointer data) -> GtkWidget* {
            guarded("new window request", [&] {
                auto* self = static_cast<GtkHost::Impl*>(data);
                auto* request = action != nullptr ? webkit_navigation_action_get_request(action) : nullptr;
                const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
                if (uri != nullptr && self->options.new_window_requested)
                {
                    self->options.new_window_requested(uri);
                }
            });
            return nullptr;
        }),
        &impl);
}

// Follows the window's unmaximised size and whether it is maximised.
void follow_geometry(GtkHost::Impl& impl)
{
    impl.normal_width = impl.options.width;
    impl.normal_height = impl.options.height;
    if (impl.options.maximized)
    {
        gtk_window_maximize(GTK_WINDOW(impl.window));
    }
    g_signal_connect(
        impl.window,
        "window-state-event",
        G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer data) -> gboolean {
            static_cast<GtkHost::Impl*>(data)->maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
            return FALSE;
        }),
        &impl);
    g_signal_connect(
        impl.window,
        "configure-event",
        G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer data) -> gboolean {
            auto* self = static_cast<GtkHost::Impl*>(data);
            if (!self->maximized && !gtk_window_is_maximized(GTK_WINDOW(widget)))
            {
                gtk_window_get_size(GTK_WINDOW(widget), &self->normal_width, &self->normal_height);
            }
            return FALSE;
        }),
        &impl);
}

void set_icon(GtkHost::Impl& impl)
{
    const auto icon_bytes = static_cast<std::size_t>(impl.options.icon_size) * impl.options.icon_size * 4;
    if (impl.options.icon_size <= 0 || impl.options.icon_rgba.size() != icon_bytes)
    {
        return;
    }
    impl.icon = gdk_pixbuf_new_from_data(
        impl.options.icon_rgba.data(),
        GDK_COLORSPACE_RGB,
        TRUE,
        8,
        impl.options.icon_size,
        impl.options.icon_size,
        impl.options.icon_size * 4,
        nullptr,
        nullptr);
    gtk_window_set_icon(GTK_WINDOW(impl.window), impl.icon);
}

// The top-level window around the view, its close request, geometry, icon and end.
void build_window(GtkHost::Impl& impl)
{
    impl.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(impl.window), impl.options.title.c_str());
    if (!impl.options.wm_class.empty())
    {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_window_set_wmclass(GTK_WINDOW(impl.window), impl.options.wm_class.c_str(), impl.options.title.c_str());
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    g_signal_connect(
        impl.window,
        "delete-event",
        G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
            return guarded(
                       "window close request",
                       [&] {
                           auto* self = static_cast<GtkHost::Impl*>(data);
                           return self->options.close_requested && self->options.close_requested();
                       })
                       ? TRUE
                       : FALSE;
        }),
        &impl);
    gtk_window_set_default_size(GTK_WINDOW(impl.window), impl.options.width, impl.options.height);
    follow_geometry(impl);
    // The taskbar button flashes until the window takes the focus.
    g_signal_connect(
        impl.window,
        "focus-in-event",
        G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer) -> gboolean {
            gtk_window_set_urgency_hint(GTK_WINDOW(widget), FALSE);
            return FALSE;
        }),
        nullptr);
    set_icon(impl);
    gtk_container_add(GTK_CONTAINER(impl.window), GTK_WIDGET(impl.view));
    impl.loop = g_main_loop_new(nullptr, FALSE);
    g_signal_connect(
        impl.window,
        "destroy",
        G_CALLBACK(+[](GtkWidget*, gpointer data) {
            guarded("window close", [&] {
                auto* self = static_cast<GtkHost::Impl*>(data);
                if (auto leaving = std::exchange(self->options.leaving, nullptr))
                {
                    leaving(self->normal_width, self->normal_height, self->maximized);
                }
                self->window = nullptr;
                self->view = nullptr;
                g_main_loop_quit(self->loop);
                if (auto destroyed = std::exchange(self->options.destroyed, nullptr))
                {
                    destroyed();
                }
            });
        }),
        &impl);
}

} // namespace

std::expected<std::unique_ptr<GtkHost>, std::string> create(Options options)
{
    if (!init_display())
    {
        return std::unexpected(std::string("webview: no display"));
    }
    const auto mark = options.bridge_script.find(bridge::SECRET_PLACEHOLDER);
    if (mark == std::string::npos)
    {
        return std::unexpected(std::string("webview: the bridge script has no place for the secret"));
    }
    auto secret = bridge::new_secret();
    if (!secret)
    {
        return std::unexpected(secret.error());
    }
    auto impl = std::make_unique<GtkHost::Impl>();
    impl->secret = std::move(*secret);
    std::string script = options.bridge_script;
    script.replace(mark, bridge::SECRET_PLACEHOLDER.size(), impl->secret);
    impl->options = std::move(options);

    register_scheme(*impl);
    if (auto wired = wire_bridge(*impl, script); !wired)
    {
        return std::unexpected(std::move(wired.error()));
    }
    build_view(*impl);
    build_window(*impl);
    return std::unique_ptr<GtkHost>(new GtkHost(std::move(impl)));
}

Origins GtkHost::origins() const
{
    return Origins{
        .front_end = fmt::format("{}://{}", SCHEME, FRONT_END_HOST),
        .content = fmt::format("{}://{}", SCHEME, CONTENT_HOST)};
}

std::string GtkHost::front_end_url() const
{
    return std::string(FRONT_END_URL);
}

std::expected<void, std::string> GtkHost::start(Handlers handlers)
{
    if (impl_->started || impl_->window == nullptr)
    {
        return std::unexpected(std::string("webview: the window was already started"));
    }
    impl_->started = true;
    impl_->handlers = std::move(handlers);
    gtk_widget_show_all(impl_->window);
    webkit_web_view_load_uri(impl_->view, std::string(FRONT_END_URL).c_str());
    return {};
}

void GtkHost::run()
{
    if (impl_->window != nullptr)
    {
        g_main_loop_run(impl_->loop);
    }
}

void GtkHost::quit()
{
    g_main_loop_quit(impl_->loop);
}

std::expected<void, std::string> GtkHost::emit(std::string_view event, const nlohmann::ordered_json& payload)
{
    return impl_->bridge_state->events.push(event, payload);
}

GtkHost::Emitter GtkHost::emitter() const
{
    return [state = impl_->bridge_state](std::string_view event, const nlohmann::ordered_json& payload) {
        return state->events.push(event, payload);
    };
}

void GtkHost::load(std::string_view uri)
{
    if (impl_->view != nullptr)
    {
        webkit_web_view_load_uri(impl_->view, std::string(uri).c_str());
    }
}

void GtkHost::reload()
{
    if (impl_->view == nullptr)
    {
        return;
    }
    // Asked from a "web-process-terminated" handler, a reload at once races
    // WebKit's own clean-up of the dead process and can take the whole client
    // down while it launches the next one; a short wait on the main loop lets
    // the clean-up finish first (a quarter second was seen to be too short).
    // The view is held until the reload runs.
    g_timeout_add(
        RELOAD_DELAY_MS,
        +[](gpointer data) -> gboolean {
            auto* view = static_cast<WebKitWebView*>(data);
            webkit_web_view_reload(view);
            g_object_unref(view);
            return G_SOURCE_REMOVE;
        },
        g_object_ref(impl_->view));
}

void GtkHost::show()
{
    if (impl_->window != nullptr)
    {
        gtk_widget_show_all(impl_->window);
        gtk_window_present(GTK_WINDOW(impl_->window));
    }
}

void GtkHost::flash_unless_active(std::function<void()> flashed)
{
    if (impl_->window == nullptr)
    {
        return;
    }

    struct Check
    {
        GtkWidget* window;
        std::function<void()> flashed;
    };

    g_timeout_add(
        FOREGROUND_GRACE_MS,
        +[](gpointer data) -> gboolean {
            std::unique_ptr<Check> check(static_cast<Check*>(data));
            GtkWidget* window = check->window;
            guarded("foreground check", [&] {
                if (!gtk_widget_in_destruction(window) && gtk_widget_get_visible(window) &&
                    !gtk_window_is_active(GTK_WINDOW(window)))
                {
                    gtk_window_set_urgency_hint(GTK_WINDOW(window), TRUE);
                    if (check->flashed)
                    {
                        check->flashed();
                    }
                }
            });
            g_object_unref(window);
            return G_SOURCE_REMOVE;
        },
        new Check{.window = GTK_WIDGET(g_object_ref(impl_->window)), .flashed = std::move(flashed)});
}

bool GtkHost::urgent() const
{
    return impl_->window != nullptr && gtk_window_get_urgency_hint(GTK_WINDOW(impl_->window)) == TRUE;
}

void GtkHost::hide()
{
    if (impl_->window != nullptr)
    {
        gtk_widget_hide(impl_->window);
    }
}

void GtkHost::set_title(std::string_view title)
{
    if (impl_->window != nullptr)
    {
        gtk_window_set_title(GTK_WINDOW(impl_->window), std::string(title).c_str());
    }
}

void GtkHost::close()
{
    if (impl_->window != nullptr)
    {
        gtk_widget_destroy(impl_->window);
    }
}

GtkWindow* GtkHost::native_window() const
{
    return impl_->window != nullptr ? GTK_WINDOW(impl_->window) : nullptr;
}

bool GtkHost::closed() const
{
    return impl_->window == nullptr;
}

std::string GtkHost::uri() const
{
    const char* uri = impl_->view != nullptr ? webkit_web_view_get_uri(impl_->view) : nullptr;
    return uri != nullptr ? uri : "";
}

std::string GtkHost::title() const
{
    const char* title = impl_->window != nullptr ? gtk_window_get_title(GTK_WINDOW(impl_->window)) : nullptr;
    return title != nullptr ? title : "";
}

std::pair<int, int> GtkHost::size() const
{
    int width = 0;
    int height = 0;
    if (impl_->window != nullptr)
    {
        gtk_window_get_size(GTK_WINDOW(impl_->window), &width, &height);
    }
    return {width, height};
}

std::expected<Capture, std::string> GtkHost::capture() const
{
    if (impl_->window == nullptr)
    {
        return std::unexpected(std::string("webview: no window"));
    }
    GdkWindow* surface = gtk_widget_get_window(impl_->window);
    if (surface == nullptr)
    {
        return std::unexpected(std::string("webview: the window is not shown"));
    }
    const int width = gdk_window_get_width(surface);
    const int height = gdk_window_get_height(surface);
    GObjectPtr<GdkPixbuf> pixels(gdk_pixbuf_get_from_window(surface, 0, 0, width, height));
    if (!pixels)
    {
        return std::unexpected(std::string("webview: the window's pixels cannot be read"));
    }
    const auto row_bytes = static_cast<std::size_t>(width) * 4;
    Capture capture{.width = width, .height = height, .rgba = {}};
    capture.rgba.resize(row_bytes * static_cast<std::size_t>(height));
    const int channels = gdk_pixbuf_get_n_channels(pixels.get());
    const int stride = gdk_pixbuf_get_rowstride(pixels.get());
    const guchar* data = gdk_pixbuf_get_pixels(pixels.get());
    // Row by row into place: a capture is polled while the window paints, so
    // it must not hold the main loop for long.
    for (int y = 0; y < height; ++y)
    {
        const guchar* row = data + static_cast<std::ptrdiff_t>(y) * stride;
        std::uint8_t* out = capture.rgba.data() + static_cast<std::size_t>(y) * row_bytes;
        if (channels == 4)
        {
            std::memcpy(out, row, row_bytes);
            continue;
        }
        for (int x = 0; x < width; ++x, row += channels, out += 4)
        {
            out[0] = row[0];
            out[1] = row[1];
            out[2] = row[2];
            out[3] = 255;
        }
    }
    return capture;
}

bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done())
    {
        if (std::chrono::steady_clock::now() >= deadline)
        {
            return false;
        }
        // Wakes at least every 10 ms so the deadline is kept without busy waiting.
        auto* tick = g_timeout_source_new(10);
        g_source_set_callback(
            tick,
            [](gpointer) -> gboolean { return G_SOURCE_REMOVE; },
            nullptr,
            nullptr);
        g_source_attach(tick, nullptr);
        g_main_context_iteration(nullptr, TRUE);
        g_source_destroy(tick);
        g_source_unref(tick);
    }
    return true;
}

} // namespace platform::webview::gtk_host
