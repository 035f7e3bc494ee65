/*
 * Builds the engine's context step by step, from the folders in the inputs to the running tasks,
 * and stops those tasks again when the owning engine is dropped. Order carries meaning in the
 * build: a store is made after the handles it is given, and the tasks start after the last step
 * that can return an error. The stores, records and queues sit behind shared pointers, so ports
 * and tasks made from the context work on the same objects after it has moved. The action queue is
 * split: its sender lives in the context, while its receiver waits in the engine until the plugins
 * are wired. A flag that moves along with the engine decides who stops the runtime.
 */
#include "rozuz_ovezoz/engine/engine.hpp"

#include <exception>
#include <system_error>
#include <utility>

#include "common/atomic_file.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/deferred_queue.hpp"
#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/engine/ports_sequences.hpp"
#include "rozuz_ovezoz/engine/ports_session.hpp"
#include "rozuz_ovezoz/engine/queued_variant.hpp"
#include "rozuz_ovezoz/events/custom_sounds.hpp"
#include "rozuz_ovezoz/plugins/battle/records/battle.hpp"
#include "rozuz_ovezoz/plugins/battle_log/journal.hpp"
#include "rozuz_ovezoz/plugins/chat/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/clan_wars/init/init_ports.hpp"
#include "rozuz_ovezoz/plugins/gathering/records/store.hpp"
#include "rozuz_ovezoz/plugins/inventory/inventory.hpp"
#include "rozuz_ovezoz/plugins/mines/records/tiles.hpp"
#include "rozuz_ovezoz/plugins/movement/records/map_store.hpp"
#include "rozuz_ovezoz/plugins/plugins.hpp"
#include "rozuz_ovezoz/plugins/slot_machine/records/slot_machine.hpp"
#include "rozuz_ovezoz/proxy/palette.hpp"
#include "rozuz_ovezoz/proxy_state/cookie_jar.hpp"
#include "rozuz_ovezoz/sequences/runner.hpp"
#include "rozuz_ovezoz/session/relogin_run.hpp"
#include "rozuz_ovezoz/settings/startup_settings.hpp"
#include "rozuz_ovezoz/settings/sync.hpp"
#include "runtime/task.hpp"

namespace rozuz_ovezoz::engine
{

namespace fs = std::filesystem;
using context::EngineContext;
using rozuz_ovezoz::records::services::DriverMessage;

namespace
{

constexpr std::string_view LOGIN_GUARD_TARGET = "rozuz_ovezoz::login_guard";
constexpr std::string_view SEQUENCES_TAKEN = "sequences receiver taken once, at construction";

// On the engine's runtime, so the stop at exit joins it.
template <class F>
void start_housekeeping(context::TaskRuntime& runtime, std::string name, F sweep)
{
    // The standard library reports a thread that cannot be started with std::system_error. That
    // case goes to the fatal stop, while an exception of another type passes through to the caller
    // of create.
    try
    {
        runtime.spawn(std::move(name), std::move(sweep));
    }
    catch (const std::system_error&)
    {
        tasks::channels::fatal_stop("failed to spawn thread");
    }
}

void remove_legacy_login_attempts(const fs::path& path)
{
    // The error_code overload returns false both for a file that was not there and for one that
    // could not be removed. The error tells the two apart: no file logs nothing, a removed file
    // logs at info, and a refused removal warns and lets construction go on.
    std::error_code error;
    if (fs::remove(path, error))
    {
        common::log::info(LOGIN_GUARD_TARGET, "login guard: removed legacy {}", path.string());
    }
    else if (error && error != std::errc::no_such_file_or_directory)
    {
        common::log::warn(
            LOGIN_GUARD_TARGET,
            "login guard: removing legacy {} failed: {}",
            path.string(),
            error.message());
    }
}

// A client for a feature with its own time limits. One that cannot be built
// ends construction, though the feature may never be used: the game's own
// client is built the same way and would fail alike.
std::expected<std::shared_ptr<http::Client>, std::string> feature_client(const EngineInputs& inputs)
{
    const upstream::ServiceLimits limits{
        .connect = rozuz_ovezoz::records::services::SENDER_CONNECT_TIMEOUT,
        .total = rozuz_ovezoz::records::services::SENDER_REQUEST_BOUND,
    };
    // An empty std::function tests false, so an unset builder falls through to the default one. An
    // injected builder gets the limits but not the client environment, so it must bring its own
    // host settings.
    return inputs.build_service_client ? inputs.build_service_client(limits)
                                       : upstream::build_service_client(limits, inputs.client_environment);
}

std::string startup_route(settings::GlobalSettings& global)
{
    // A missing endpoint and one that is not a string both give the default route. With the number
    // 5 stored as the endpoint, for example, create sees DEFAULT_ROUTE and skips apply_endpoint.
    auto endpoint = settings::read_global_setting(global, "client", "endpoint");
    return endpoint && endpoint->is_string() ? endpoint->get<std::string>() : std::string(proxy_state::DEFAULT_ROUTE);
}

// The name travels as a view. The callers below pass literals, which live as long as the process,
// so it does not matter whether the channel copies the text.
template <class T>
std::shared_ptr<tasks::channels::DriverChannel<T>> channel(std::string_view name)
{
    return std::make_shared<tasks::channels::DriverChannel<T>>(name);
}

} // namespace

// The ownership flag starts true, so an engine built this way takes on stopping the runtime in its
// context. Two engines built from copies of one context would both try to stop the same runtime.
Engine::Engine(EngineContext shared, std::optional<action_queue::ActionReceiver> actions)
    : context(std::move(shared))
    , action_queue(std::move(actions))
{}

// The exchange clears the flag in the source. Without it, the temporary that create moves into its
// std::expected result would stop the tasks just started when it is destroyed.
Engine::Engine(Engine&& other) noexcept
    : context(std::move(other.context))
    , action_queue(std::move(other.action_queue))
    , owns_runtime_(std::exchange(other.owns_runtime_, false))
{}

Engine& Engine::operator=(Engine&& other) noexcept
{
    // A self-move must change nothing; without this test it would stop the engine's own runtime
    // and then carry on with it.
    if (this != &other)
    {
        // The old runtime has to stop before the context is overwritten, because stop_runtime
        // reads the runtime and the battle journal from it.
        stop_runtime();
        context = std::move(other.context);
        action_queue = std::move(other.action_queue);
        owns_runtime_ = std::exchange(other.owns_runtime_, false);
    }
    return *this;
}

Engine::~Engine()
{
    // The body of a destructor runs before the members are destroyed, so the context is still
    // whole here.
    stop_runtime();
}

void Engine::stop_runtime() noexcept
{
    // The flag is cleared before anything else is tested, so a second call returns at once, even
    // if the first one failed part way.
    if (!std::exchange(owns_runtime_, false) || !context.runtime)
    {
        return;
    }
    try
    {
        // The deadline is one point in time, five seconds from now, for the whole call and not for
        // each task. What comes back are the names of the tasks that had not ended by then.
        const auto left = context.runtime->stop_and_join(rt::Clock::now() + DROP_STOP_DEADLINE);
        for (const auto& name : left)
        {
            common::log::warn(LOG_TARGET, "engine dropped: task {} did not end; left running", name);
        }
        // A task left running may hold the tally's lock; its mark lets the
        // next start count what it wrote.
        if (context.battle_journal && left.empty())
        {
            plugins::battle_log::journal::flush_battle_tally(*context.battle_journal, record_ports(context));
        }
    }
    catch (const std::exception& e)
    {
        // This function is noexcept and runs in the destructor, so an exception leaving it would
        // end the process. It is logged here instead.
        common::log::error(LOG_TARGET, "engine dropped: stopping its tasks failed: {}", e.what());
    }
}

void start_plugins(Engine& engine)
{
    if (!engine.action_queue)
    {
        return;
    }
    auto actions = std::move(*engine.action_queue);
    // Moving out of an optional leaves it engaged, so the reset is what makes a later call return
    // early. It comes before the wiring, so the engine holds no receiver even if wiring throws.
    engine.action_queue.reset();
    plugins::wire_plugins(engine.context, std::move(actions));
}

// The error returns leave before an Engine exists, so stop_runtime plays no part in them and the
// local context is simply released. Keep steps that can fail above the first spawn of a
// long-running task.
std::expected<Engine, std::string> Engine::create(EngineInputs inputs)
{
    if (!inputs.sink)
    {
        // Every emitter sends through the context's sink without asking.
        inputs.sink = events::event_sink::dropping_sink();
    }
    EngineContext ctx;
    ctx.runtime = std::make_shared<context::TaskRuntime>();
    ctx.sink = inputs.sink;
    ctx.notifier = inputs.notifier;
    // Made early because the session state, the login attempts, the settings and the craft record
    // are all handed it below. It takes the sink after the fallback above has filled it in.
    ctx.storage_health =
        std::make_shared<rozuz_ovezoz::records::storage_health::StorageHealth>(inputs.data, inputs.config, inputs.sink);
    // Set before the tile graph is loaded further down, so that the tile code already has its
    // storage health by then.
    plugins::mines::tiles::use_storage_health(ctx.storage_health);
    ctx.data_folder = std::make_shared<const fs::path>(inputs.data);
    ctx.battle_journal = std::make_shared<plugins::battle_log::journal::BattleJournalStore>();

    fs::path sessions_root = inputs.data / proxy_state::SESSIONS_FOLDER;
    // Logged before the next call moves the path away.
    common::log::info(proxy_state::LOG_TARGET, "session cache root: {}", sessions_root.string());
    proxy_state::cookie_jar::remove_legacy_global_cache(inputs.data / "cookies.json");
    proxy_state::cookie_jar::remove_legacy_global_cache(inputs.data / "vitals.json");
    auto state = proxy_state::build_proxy_state(
        std::move(sessions_root),
        inputs.sink,
        ctx.storage_health,
        inputs.client_environment);
    if (!state)
    {
        return std::unexpected(std::move(state.error()));
    }
    // Done while the result still holds the state; the line after it moves the pointer into the
    // context.
    proxy_state::set_game_palette_block(**state, proxy::palette::default_game_palette_block());
    ctx.proxy_state = std::move(*state);

    remove_legacy_login_attempts(inputs.data / "login_attempts.json");
    // The old file "login_attempts.json" and this folder "login-attempts" differ in name, so
    // removing the first cannot touch the second. The store is written out as an aggregate because
    // make_shared cannot take designated initialisers itself.
    ctx.login_attempts = std::make_shared<rozuz_ovezoz::records::services::LoginAttemptStore>(
        rozuz_ovezoz::records::services::LoginAttemptStore{
            .folder = inputs.data / "login-attempts",
            .health = ctx.storage_health});
    ctx.relogin = std::make_shared<rozuz_ovezoz::session::relogin::ReloginControl>();

    const fs::path cache_folder = rozuz_ovezoz::proxy::asset_cache::current_folder(inputs.data);
    common::log::info(rozuz_ovezoz::proxy::asset_cache::LOG_TARGET, "asset cache dir: {}", cache_folder.string());
    // The sweep runs beside the rest of construction and may outlast the inputs, so it captures
    // copies of the paths. It captures no context, and so does not keep the runtime it runs on
    // alive.
    start_housekeeping(*ctx.runtime, "asset-housekeeping", [base = cache_folder.parent_path(), cache_folder] {
        rozuz_ovezoz::proxy::asset_cache::asset_cache_housekeeping(base, cache_folder);
    });
    ctx.asset_cache = std::make_shared<rozuz_ovezoz::proxy::asset_cache::AssetCache>(
        rozuz_ovezoz::proxy::asset_cache::AssetCache{.folder = cache_folder});
    start_housekeeping(*ctx.runtime, "sound-housekeeping", [data = inputs.data, config = inputs.config] {
        events::custom_sounds::sweep_custom_sounds(data, config / settings::startup_settings::PLAYERS_FOLDER);
    });

    // A copy killed while saving left its temporaries beside some store's
    // files; those of copies still running stay.
    (void)common::atomic_file::remove_stale_temporaries_below(inputs.config);
    (void)common::atomic_file::remove_stale_temporaries_below(inputs.data);
    auto loaded = settings::startup_settings::load_startup_settings(inputs.config, *ctx.storage_health);
    // One load fills both slots of the record. Each lock is a temporary that ends with its
    // statement, so the two are not held together.
    ctx.settings_data = std::make_shared<settings::GlobalSettings>(
        inputs.config / settings::startup_settings::SETTINGS_FILE,
        *ctx.storage_health);
    *locks::lock_named(ctx.settings_data->on_disk, settings::ON_DISK_SLOT) = std::move(loaded.on_disk);
    *locks::lock_named(ctx.settings_data->data, settings::DATA_SLOT) = std::move(loaded.data);
    ctx.settings_publish = std::make_shared<settings::publish::PublishLock>();
    ctx.player_settings = std::make_shared<settings::PlayerSettings>(
        inputs.config / settings::startup_settings::PLAYERS_FOLDER,
        *ctx.storage_health);

    // The sender goes into the context and can be used from here on; the receiver stays local
    // until the return hands it to the engine. Actions queued before start_plugins have no reader
    // yet.
    auto [actions, action_receiver] = rt::unbounded_channel<action_queue::QueuedAction>();
    ctx.action_queue = std::make_shared<context::ActionQueue>(std::move(actions));
    ctx.excursion = std::make_shared<action_queue::excursion::ExcursionSlots>();
    // Split like the action queue, but this receiver goes to the drainer task started below.
    auto [drain, drain_receiver] = rt::unbounded_channel<action_queue::deferred::DrainRequest>();
    ctx.deferred = std::make_shared<action_queue::DeferredRecord>(std::move(drain));

    ctx.telegram = std::make_shared<rozuz_ovezoz::records::services::TelegramSender>();
    // Telegram and the global chat each get a client of their own, so an injected builder is
    // called twice. If both builds would fail, the Telegram error is the one returned.
    auto telegram_client = feature_client(inputs);
    if (!telegram_client)
    {
        return std::unexpected(std::move(telegram_client.error()));
    }
    ctx.telegram->client = std::move(*telegram_client);
    ctx.telegram->api_base = inputs.telegram_api_base;
    ctx.notifications = std::make_shared<rozuz_ovezoz::records::services::NotificationsRecord>();
    ctx.notifications->data = inputs.data;
    ctx.global_chat = std::make_shared<plugins::global_chat::GlobalChatHandle>(inputs.global_chat_base);
    auto chat_client = feature_client(inputs);
    if (!chat_client)
    {
        return std::unexpected(std::move(chat_client.error()));
    }
    ctx.global_chat->client = std::move(*chat_client);

    // The bundled tiles are a span, which does not own its bytes. The caller has to keep the image
    // alive for as long as the record may read it.
    ctx.movement = std::make_shared<plugins::movement::MovementRecord>(
        plugins::movement::map_store::load_startup_tile_graph(inputs.data, inputs.bundled_tiles),
        inputs.data,
        inputs.bundled_tiles);
    // Starts with empty data; the next step loads the files and attaches them, which needs the
    // shared record to exist already.
    ctx.gathering = std::make_shared<plugins::gathering::GatheringRecord>(
        plugins::gathering::GatheringData{},
        inputs.data / "gathering");
    plugins::gathering::attach_gathering_store(ctx.gathering, plugins::gathering::load_gathering_files(inputs.data));
    ctx.craft = std::make_shared<plugins::craft::CraftRecord>(inputs.data / "craft", ctx.storage_health);

    // Reads the client environment late, so no step above may move it out of the inputs.
    ctx.upstream_hosts = std::make_shared<upstream::hosts::UpstreamHosts>(
        inputs.client_environment.hosts,
        upstream::hosts::HostsOptions{
            .fixed_main_base = inputs.main_origin_override,
            .allow_plain_http = false,
            .fixed_service_base = inputs.service_origin_override,
        });

    // Keeps the first half of the pair and drops the other with the temporary. The signal starts
    // with no value.
    ctx.sleep_signal =
        std::make_shared<watches::sleep_watch::SleepSignal>(rt::watch_channel(std::optional<std::uint64_t>{}).first);
    ctx.parser_registry = std::make_shared<plugins::registry::ParserRegistry>();
    ctx.proxy = std::make_shared<proxy::service::ProxyService>();
    // A page that shows the session is over starts the session's recovery.
    ctx.relogin_runner = std::make_shared<std::atomic<context::ReloginRunner>>(
        +[](context::EngineContext context) { session::relogin_run::run_relogin(engine::relogin_ports(context)); });
    ctx.server_clock = std::make_shared<rozuz_ovezoz::session::server_clock::ServerClock>();
    ctx.modifiers = std::make_shared<rozuz_ovezoz::records::services::ActiveModifiers>();
    ctx.config_gates = std::make_shared<context::ConfigGates>();
    ctx.push_state = std::make_shared<settings::push_state::PushState>();

    ctx.bliss = channel<rozuz_ovezoz::records::services::BlissMessage>("bliss event");
    ctx.mine = std::make_shared<rozuz_ovezoz::plugins::mines::record::MineRecord>();
    ctx.timers = channel<DriverMessage>("timer command");
    ctx.dnv_market = channel<DriverMessage>("dnv_market command");
    ctx.battle = std::make_shared<plugins::battle::BattleRecord>();
    ctx.battle_log = std::make_shared<plugins::battle_log::BattleLogRecord>();
    ctx.hunt = std::make_shared<plugins::hunt::HuntRecord>();
    ctx.fishing = std::make_shared<plugins::fishing::FishingRecord>();
    ctx.loadout = channel<DriverMessage>("loadout event");
    ctx.chat = std::make_shared<plugins::chat::ChatRecord>();
    ctx.location_monitor = channel<DriverMessage>("location monitor event");
    ctx.auto_invis = channel<DriverMessage>("auto-invis event");
    ctx.reminders = channel<DriverMessage>("reminders event");
    ctx.city_hall = channel<DriverMessage>("city hall watch event");
    ctx.doctor = std::make_shared<plugins::doctor::DoctorShared>();
    ctx.sequences = std::make_shared<rozuz_ovezoz::sequences::SequencesRecord>();
    ctx.slot_machine = std::make_shared<plugins::slot_machine::SlotMachineRecord>();
    ctx.inventory = std::make_shared<plugins::inventory::InventoryRecord>();
    // Last: the hooks take their view of the members above.
    *ctx.chat_hooks = plugins::chat::init_ports::chat_hooks(ctx);
    // Neither the clan wars record nor the chat hooks are created in this function, though both
    // are written through. A default-constructed context must bring them.
    ctx.clan_wars->after_login = plugins::clan_wars::init_ports::clan_wars_warm_up(ctx);
    ctx.gathering_tool = plugins::make_gathering_tool_latch(ctx);

    // The lambda is mutable because its body moves the ports and the receiver out of the captures,
    // so it can run once only.
    ctx.runtime->spawn("deferred-drainer", [ports = drainer_ports(ctx), rx = std::move(drain_receiver)]() mutable {
        action_queue::deferred::run_deferred_drainer(std::move(ports), std::move(rx));
    });
    // The receiver is taken out of the record here, before the task starts, and then belongs to
    // the runner alone.
    auto sequence_commands = tasks::channels::take_receiver(ctx.sequences->commands, SEQUENCES_TAKEN);
    ctx.runtime->spawn("sequences", [ports = sequence_ports(ctx), rx = std::move(sequence_commands)]() mutable {
        sequences::runner::run_sequence_runner(std::move(ports), std::move(rx));
    });

    // Comes after the settings are loaded and the driver channels exist, since its ports are built
    // from the context as it stands now.
    settings::sync::sync_drivers(sync_ports(ctx));

    const std::string route = startup_route(*ctx.settings_data);
    if (route != proxy_state::DEFAULT_ROUTE)
    {
        // Unlike a client that cannot be built, a route that cannot be applied gives a warning and
        // the engine still starts.
        if (auto applied = proxy_state::apply_endpoint(*ctx.proxy_state, route); !applied)
        {
            common::log::warn(LOG_TARGET, "startup: applying endpoint {} failed: {}", route, applied.error());
        }
    }
    // The running tasks hold their own copies of the handles, so moving the context out from under
    // them changes nothing for them.
    return Engine(std::move(ctx), std::move(action_receiver));
}

} // namespace rozuz_ovezoz::engine
