#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gio/gio.h>

#include "platform/desktop/gtk_desktop.hpp"
#include "platform/webview/gtk_host.hpp"

namespace desktop_notify_test
{

namespace
{

using namespace std::chrono_literals;
using platform::webview::gtk_host::run_until;

// How long the notification service below takes to answer.
constexpr auto SERVICE_PAUSE = 1500ms;

// A message bus of the test's own, on a socket in the temporary folder.
struct Bus
{
    pid_t pid = -1;
    std::string address;

    Bus()
    {
        int out[2];
        if (pipe(out) != 0)
        {
            return;
        }
        pid = fork();
        if (pid == 0)
        {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr);
            _exit(127);
        }
        close(out[1]);
        char c = 0;
        while (read(out[0], &c, 1) == 1 && c != '\n')
        {
            address += c;
        }
        close(out[0]);
    }

    ~Bus()
    {
        if (pid > 0)
        {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

constexpr const char* SERVICE_XML = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>)";

// The desktop's notification service, slow to answer: each Notify is
// answered after SERVICE_PAUSE, and the notification closed at once after
// that, as a service does that shows nothing. On a thread of its own.
class SlowService
{
public:
    explicit SlowService(const std::string& address)
        : context_(g_main_context_new())
        , loop_(g_main_loop_new(context_, FALSE))
    {
        thread_ = std::thread([this, address] { run(address); });
        while (!ready_.load() && !failed_.load())
        {
            std::this_thread::sleep_for(10ms);
        }
    }

    ~SlowService()
    {
        g_main_loop_quit(loop_);
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }

    [[nodiscard]] bool ready() const
    {
        return ready_.load();
    }

    [[nodiscard]] int asked() const
    {
        return asked_.load();
    }

private:
    struct Pending
    {
        SlowService* service;
        GDBusMethodInvocation* invocation;
    };

    void run(const std::string& address)
    {
        g_main_context_push_thread_default(context_);
        GError* error = nullptr;
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(
                G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr,
            nullptr,
            &error);
        GDBusNodeInfo* node = connection ? g_dbus_node_info_new_for_xml(SERVICE_XML, &error) : nullptr;
        static const GDBusInterfaceVTable vtable{
            .method_call = &SlowService::on_call,
            .get_property = nullptr,
            .set_property = nullptr,
            .padding = {}};
        const bool registered = node != nullptr && g_dbus_connection_register_object(
                                                       connection,
                                                       "/org/freedesktop/Notifications",
                                                       node->interfaces[0],
                                                       &vtable,
                                                       this,
                                                       nullptr,
                                                       &error) != 0;
        GVariant* owned = registered ? g_dbus_connection_call_sync(
                                           connection,
                                           "org.freedesktop.DBus",
                                           "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus",
                                           "RequestName",
                                           g_variant_new("(su)", "org.freedesktop.Notifications", 4U),
                                           G_VARIANT_TYPE("(u)"),
                                           G_DBUS_CALL_FLAGS_NONE,
                                           -1,
                                           nullptr,
                                           &error)
                                     : nullptr;
        if (owned == nullptr)
        {
            std::fprintf(stderr, "notification service: %s\n", error != nullptr ? error->message : "not started");
            g_clear_error(&error);
            failed_ = true;
        }
        else
        {
            g_variant_unref(owned);
            connection_ = connection;
            ready_ = true;
            g_main_loop_run(loop_);
        }
        if (node != nullptr)
        {
            g_dbus_node_info_unref(node);
        }
        if (connection != nullptr)
        {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        g_main_context_pop_thread_default(context_);
    }

    static void on_call(
        GDBusConnection*,
        const gchar*,
        const gchar*,
        const gchar*,
        const gchar* method,
        GVariant*,
        GDBusMethodInvocation* invocation,
        gpointer data)
    {
        auto* self = static_cast<SlowService*>(data);
        const std::string name(method);
        if (name == "GetCapabilities")
        {
            GVariantBuilder caps;
            g_variant_builder_init(&caps, G_VARIANT_TYPE("as"));
            g_variant_builder_add(&caps, "s", "body");
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &caps));
            return;
        }
        if (name == "GetServerInformation")
        {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "test", "test", "1", "1.2"));
            return;
        }
        ++self->asked_;
        GSource* later = g_timeout_source_new(static_cast<guint>(SERVICE_PAUSE.count()));
        g_source_set_callback(
            later,
            [](gpointer pending) -> gboolean {
                auto* p = static_cast<Pending*>(pending);
                const guint32 id = static_cast<guint32>(p->service->asked_.load());
                g_dbus_method_invocation_return_value(p->invocation, g_variant_new("(u)", id));
                g_dbus_connection_emit_signal(
                    p->service->connection_,
                    nullptr,
                    "/org/freedesktop/Notifications",
                    "org.freedesktop.Notifications",
                    "NotificationClosed",
                    g_variant_new("(uu)", id, 3U),
                    nullptr);
                delete p;
                return G_SOURCE_REMOVE;
            },
            new Pending{self, invocation},
            nullptr);
        g_source_attach(later, self->context_);
        g_source_unref(later);
    }

    GMainContext* context_;
    GMainLoop* loop_;
    GDBusConnection* connection_ = nullptr;
    std::thread thread_;
    std::atomic<bool> ready_{false};
    std::atomic<bool> failed_{false};
    std::atomic<int> asked_{0};
};

// A notification service slow to answer held the main loop, and with it the
// window's bridge answers and its painting, for as long as it took: the
// desktop now shows a notification from another thread, its main loop turning
// meanwhile, and the service's signal about the closed notification reaches
// no notification already freed.
TEST(DesktopNotify, a_notification_from_another_thread_waits_for_a_slow_service_while_the_main_loop_turns)
{
    ASSERT_TRUE(platform::webview::gtk_host::init_display()) << "this test needs a display (run under xvfb-run)";
    Bus bus;
    ASSERT_FALSE(bus.address.empty()) << "no dbus-daemon";
    // Only for this test: the other suites keep the bus they were given.
    const char* given = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::optional<std::string> kept = given != nullptr ? std::optional<std::string>(given) : std::nullopt;
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address.c_str(), 1);
    SlowService service(bus.address);
    ASSERT_TRUE(service.ready());
    auto desktop = platform::desktop::gtk_desktop::create();
    ASSERT_TRUE(desktop.has_value()) << desktop.error();

    std::atomic<int> turns{0};
    const guint ticker = g_timeout_add(
        50,
        [](gpointer counter) -> gboolean {
            ++*static_cast<std::atomic<int>*>(counter);
            return G_SOURCE_CONTINUE;
        },
        &turns);
    for (const char* title : {"Маршрут пройден", "Капча в пути"})
    {
        std::atomic<bool> done{false};
        bool shown = false;
        std::string why;
        std::chrono::steady_clock::duration took{};
        std::thread notice([&] {
            const auto started = std::chrono::steady_clock::now();
            auto answer = (*desktop)->notify(title, "Вы прибыли в точку назначения.");
            took = std::chrono::steady_clock::now() - started;
            shown = answer.has_value();
            why = answer ? "" : answer.error();
            done = true;
        });
        const int before = turns.load();
        EXPECT_TRUE(run_until([&] { return done.load(); }, 10s)) << title;
        notice.join();
        EXPECT_TRUE(shown) << title << ": " << why;
        EXPECT_GE(took, SERVICE_PAUSE - 100ms) << title << ": the call waits for the service";
        // A loop held by the call turns once at the most while the call
        // waits (a tick already due); a free one goes on turning.
        EXPECT_GE(turns.load() - before, 2) << title;
        // The closing signal comes while the loop turns.
        const int settled = turns.load();
        run_until([&] { return turns.load() - settled >= 6; }, 5s);
    }
    EXPECT_EQ(service.asked(), 2);
    g_source_remove(ticker);
    if (kept)
    {
        setenv("DBUS_SESSION_BUS_ADDRESS", kept->c_str(), 1);
    }
    else
    {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
}

} // namespace

} // namespace desktop_notify_test
