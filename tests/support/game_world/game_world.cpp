/*
 * Runs an HTTP server on loopback that plays a browser game's server side for end-to-end tests.
 * Each request is turned into a WorldRequest, shown to the observer, logged, matched against
 * scripted faults, and then answered from a test's own route or the built-in pages. One mutex
 * guards the state, log, faults and routes and is held while an answer is built, so code called
 * from there must not call GameWorld methods that lock it. Many actions take effect only if the
 * request repeats the code kept for them on the character. Text is UTF-8 inside and windows-1251
 * in the game's replies.
 */
#include "support/game_world/game_world.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fmt/format.h>
#include <httplib.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>

#include "common/cp1251.hpp"
#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/text.hpp"
#include "support/fixtures.hpp"
#include "support/game_world/pages.hpp"
#include "support/game_world/plugins/battle/battle.hpp"
#include "support/game_world/plugins/craft/craft.hpp"
#include "support/game_world/plugins/fair_quests/fair.hpp"
#include "support/game_world/plugins/fishing/fishing.hpp"
#include "support/game_world/plugins/gathering/gathering.hpp"
#include "support/game_world/plugins/mines/mine.hpp"

namespace test_support::game_world
{

namespace
{

namespace text = ruzad_ived::page::text;

// The cookie by_session finds a character by; open_session sets it, together with the two below,
// at each sign-in.
constexpr std::string_view SESSION_COOKIE = "ZadurAruv";
constexpr std::string_view CHARACTER_COOKIE = "VazidOdez";
constexpr std::string_view NICK_COOKIE = "RuduvEder";
// Has to agree with the encoding html() gives its bodies.
constexpr std::string_view HTML = "text/html; charset=windows-1251";
// Bodies past this are no game form: the world refuses them.
constexpr std::size_t FORM_BODY_LIMIT = 65536;
// How long the world waits for a request on a connection it accepted, and
// for each read and write of it.
constexpr std::chrono::seconds REQUEST_WAIT{60};
// Requests a kept connection carries before the world closes it.
constexpr std::size_t KEPT_REQUESTS = 100;

// One table serves both fault_kind_name and fault_kind_from_name. A kind without a row here is
// named "unknown" by the first and cannot be found by the second. The array's size is written out,
// so it grows with the rows.
constexpr std::array<std::pair<FaultKind, std::string_view>, 10> FAULT_NAMES = {{
    {FaultKind::Unavailable, "unavailable"},
    {FaultKind::Stall, "stall"},
    {FaultKind::Captcha, "captcha"},
    {FaultKind::Reload, "reload"},
    {FaultKind::Quest, "quest"},
    {FaultKind::SessionExpired, "session-expired"},
    {FaultKind::StaleCode, "stale-code"},
    {FaultKind::Refused, "refused"},
    {FaultKind::Garbage, "garbage"},
    {FaultKind::Empty, "empty"},
}};

// Every connection the world accepted on `port`, read to its end: a
// worker waiting for a kept connection's next request wakes, finds no request
// and lets the connection go. Writing stays open for an answer on its way.
void end_reading_of_connections(std::uint16_t port)
{
    // Finds the sockets by walking the process's own descriptors under Linux's /proc. A client in
    // the same process has its ends of the connections in that table too. The port test below
    // passes them over, since the world's port is their peer's and not their own.
    DIR* fds = ::opendir("/proc/self/fd");
    // Without the directory nothing is shut down, and the joins in ConnectionThreads::shutdown
    // last as long as the workers do.
    if (fds == nullptr)
    {
        return;
    }
    while (const dirent* entry = ::readdir(fds))
    {
        int fd = -1;
        const std::string_view name(entry->d_name);
        // Skips "." and "..", which do not parse as numbers, and the descriptor that this
        // directory walk itself holds open.
        if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc() || fd == ::dirfd(fds))
        {
            continue;
        }
        int listening = 0;
        socklen_t length = sizeof listening;
        sockaddr_in local{};
        socklen_t local_length = sizeof local;
        // Lets through just the IPv4 sockets whose local port is the world's. The listening socket
        // has the same port and is told apart by SO_ACCEPTCONN; a descriptor that is no socket
        // fails getsockopt and is skipped.
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 || listening != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_length) != 0 || local.sin_family != AF_INET ||
            ntohs(local.sin_port) != port)
        {
            continue;
        }
        ::shutdown(fd, SHUT_RD);
    }
    ::closedir(fds);
}

// Each connection on a thread of its own: a kept connection holds its worker
// while it waits for the next request, and a fixed pool would leave new
// connections queued behind idle ones. Once the listener stops, the kept
// connections are let go, so none holds up the stop for its wait.
class ConnectionThreads final : public httplib::TaskQueue
{
public:
    explicit ConnectionThreads(std::uint16_t port)
        : port_(port)
    {}

    // Clears out the finished workers, then starts a thread for the job. The list thus holds the
    // running threads and those that ended since the last call, and does not grow with each
    // connection ever made.
    void enqueue(std::function<void()> job) override
    {
        std::lock_guard lock(mutex_);
        std::erase_if(workers_, [](Worker& worker) {
            if (!worker.done->load())
            {
                return false;
            }
            // Short, though the mutex is held: the flag is the last thing a worker sets, so at
            // most its exit is left to wait for.
            worker.thread.join();
            return true;
        });
        // The flag lives on the heap and is shared with the thread, because the vector may move
        // its Worker entries while the job still runs. A pointer to a member of Worker would then
        // dangle.
        auto done = std::make_shared<std::atomic<bool>>(false);
        workers_.push_back(Worker{
            .thread = std::thread([job = std::move(job), done] {
                job();
                done->store(true);
            }),
            .done = done});
    }

    // Called once the listener no longer accepts.
    void shutdown() override
    {
        // Has to come before the joins, since they wait for the very workers this wakes.
        end_reading_of_connections(port_);
        std::vector<Worker> workers;
        {
            // The list is taken out under the lock and joined after it, so the mutex is not held
            // while the workers run to their end.
            std::lock_guard lock(mutex_);
            workers.swap(workers_);
        }
        for (auto& worker : workers)
        {
            worker.thread.join();
        }
    }

private:
    struct Worker
    {
        // Must be joined before its Worker is destroyed, as destroying a joinable thread calls
        // std::terminate. Both enqueue's clean-up and shutdown join first.
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    std::uint16_t port_;
    std::mutex mutex_;
    std::vector<Worker> workers_;
};

// 4 KB of bytes from a fixed generator, so a failure repeats: no marker of
// any reply reads in them.
std::string garbage_bytes()
{
    std::string out(4096, '\0');
    // A xorshift generator, whose start must not be zero: zero stays zero under shifts and xors,
    // and the reply would be 4096 zero bytes. The state is local, so every call gives the same
    // bytes.
    std::uint32_t value = 2463534242u;
    for (char& c : out)
    {
        value ^= value << 13;
        value ^= value >> 17;
        value ^= value << 5;
        c = static_cast<char>(value & 0xff);
    }
    return out;
}

// Splits on '&' and then on the first '=' before decoding, so an encoded '&' or '=' inside a value
// does not split it. Order and duplicates are kept. "a=1&&b&a=2" gives (a, 1), (b, empty) and (a,
// 2): the empty piece is dropped, and a name without '=' gets an empty value.
std::vector<std::pair<std::string, std::string>> decode_fields(std::string_view encoded)
{
    std::vector<std::pair<std::string, std::string>> out;
    if (encoded.empty())
    {
        return out;
    }
    for (const auto piece : text::split(encoded, '&'))
    {
        if (piece.empty())
        {
            continue;
        }
        const auto eq = piece.find('=');
        const auto key = piece.substr(0, eq);
        const auto value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
        out.emplace_back(text::percent_decode_text(key), text::percent_decode_text(value));
    }
    return out;
}

// The first field of that name wins. An absent field gives nullopt and a present but empty one
// gives an empty string; callers such as use_scroll depend on the difference.
std::optional<std::string> find_field(
    const std::vector<std::pair<std::string, std::string>>& fields,
    std::string_view name)
{
    for (const auto& [key, value] : fields)
    {
        if (key == name)
        {
            return value;
        }
    }
    return std::nullopt;
}

// %XX for every byte outside the unreserved set, as the game writes its
// redirect messages.
std::string percent_encode(std::string_view bytes)
{
    std::string out;
    // Read as unsigned: a byte from 0x80 up could otherwise be negative and be formatted with a
    // minus sign. The windows-1251 letter «Н», byte 0xCD, becomes "%CD".
    for (const unsigned char c : bytes)
    {
        const bool unreserved = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                c == '-' || c == '_' || c == '.' || c == '~';
        if (unreserved)
        {
            out.push_back(static_cast<char>(c));
        }
        else
        {
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

// Takes UTF-8 and encodes it here, so a body that is already windows-1251 must not be passed in.
// The short ajax replies such as "F5" go out through it as well, with the same content type.
Reply html(const std::string& utf8, int status = 200)
{
    return Reply{
        .status = status,
        .headers = {{"Content-Type", std::string(HTML)}},
        .body = common::cp1251::encode(utf8)};
}

// The location is sent as given: text put into it has to be percent-encoded by the caller, as
// login does with its message.
Reply redirect(const std::string& location)
{
    return Reply{.status = 302, .headers = {{"Location", location}}, .body = {}};
}

std::optional<std::uint16_t> parse_u16(const std::optional<std::string>& value)
{
    if (!value)
    {
        return std::nullopt;
    }
    // 65535 is handed to the parser as its limit so that the cast below loses nothing. An absent
    // field and an unusable one look the same to the callers.
    const auto n = text::parse_decimal(*value, 65535);
    if (!n)
    {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(*n);
}

// The game's clan and alignment signs: the labelled stand-ins of the
// checkout (scripts/make_stand_in_pictures.mjs --signs); none for a name
// that is no plain picture name or has no stand-in.
std::optional<std::string> sign_picture(std::string_view file)
{
    constexpr std::size_t NAME_LIMIT = 64;
    // The allowed characters leave out '/', so the name stays a single component under signs/.
    // "a.gif" passes, while "x/a.gif", ".gif" and a name of 65 characters do not.
    const bool plain = !file.empty() && file.size() <= NAME_LIMIT && file.front() != '.' && file.ends_with(".gif") &&
                       std::ranges::all_of(file, [](char c) {
                           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                  c == '_' || c == '-' || c == '.';
                       });
    if (!plain)
    {
        return std::nullopt;
    }
    std::ifstream in(
        test_support::source_path("tests/support/game_world/signs/" + std::string(file)),
        std::ios::binary);
    if (!in)
    {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

WorldClock::WorldClock(std::uint64_t start_ms, bool real_time)
    : start_ms_(start_ms)
    , real_time_(real_time)
    , started_(std::chrono::steady_clock::now())
{}

// The time is the start plus what was advanced, plus the real time since construction if the clock
// runs in real time. A start of 1000 advanced by 500 reads 1500 on a clock that does not run by
// itself. A negative sum counts as zero, so the clock never reads earlier than its start.
std::uint64_t WorldClock::now_ms() const
{
    std::int64_t elapsed = advanced_ms_.load();
    if (real_time_)
    {
        elapsed +=
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_).count();
    }
    return start_ms_ + static_cast<std::uint64_t>(std::max<std::int64_t>(elapsed, 0));
}

void WorldClock::advance(std::chrono::milliseconds by)
{
    // An atomic add, so GameWorld::advance needs no lock and may run while a request is being
    // answered.
    advanced_ms_.fetch_add(by.count());
}

// The query string goes before the form when both carry the name, even if the query's value is
// empty.
std::optional<std::string> WorldRequest::field(std::string_view name) const
{
    if (auto value = find_field(query_fields, name))
    {
        return value;
    }
    return find_field(form_fields, name);
}

// Splits each piece at its first '=' only, so a value may hold more of them: "a=1; b=x=y" gives
// "x=y" for b. The first cookie of the name wins, and a piece without '=' is passed over.
std::optional<std::string> WorldRequest::cookie_value(std::string_view name) const
{
    for (auto piece : text::split(cookie, ';'))
    {
        piece = text::trim(piece);
        const auto eq = piece.find('=');
        if (eq != std::string_view::npos && piece.substr(0, eq) == name)
        {
            return std::string(piece.substr(eq + 1));
        }
    }
    return std::nullopt;
}

// The match is exact, letter case included. The pointer leads into the characters vector, so it
// holds only while the world's lock is held and no character is added.
Character* WorldState::by_nick(std::string_view nick)
{
    auto it = std::ranges::find(characters, nick, &Character::nick);
    return it == characters.end() ? nullptr : &*it;
}

Character* WorldState::by_id(std::string_view id)
{
    auto it = std::ranges::find(characters, id, &Character::id);
    return it == characters.end() ? nullptr : &*it;
}

const FightLog* WorldState::fight(std::string_view fid) const
{
    auto it = std::ranges::find(fights, fid, &FightLog::fid);
    return it == fights.end() ? nullptr : &*it;
}

// Division rounded up: 25 entries at 10 a page make (25 + 9) / 10 = 3 pages. A log without entries
// has 0 pages, and a page size of 0 counts as 1, which keeps the division defined.
std::uint32_t FightLog::pages() const
{
    const std::size_t size = std::max<std::size_t>(page_size, 1);
    return static_cast<std::uint32_t>((entries.size() + size - 1) / size);
}

Character* WorldState::by_session(const WorldRequest& request)
{
    const auto session = request.cookie_value(SESSION_COOKIE);
    // An empty session field marks a character who is not signed in. Without this test an empty
    // cookie would match the first such character and act in their name.
    if (!session || session->empty())
    {
        return nullptr;
    }
    auto it = std::ranges::find(characters, *session, &Character::session);
    return it == characters.end() ? nullptr : &*it;
}

// Draws from the world's seeded generator, so the same seed and the same order of requests give
// the same codes again. Every draw moves the generator on for all its other users, such as the
// gate number in login.
std::string WorldState::new_code(std::size_t length)
{
    static constexpr std::string_view DIGITS = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < length; ++i)
    {
        out.push_back(DIGITS[random() % DIGITS.size()]);
    }
    return out;
}

// One above the highest uid found in any bag, the treasury, the post or the castle's storage.
// Nothing is reserved: a second call made before the first uid is stored gives the same number,
// which transfer has to allow for. If the item with the highest uid leaves all these places, its
// number can come up again.
std::uint64_t WorldState::new_uid() const
{
    std::uint64_t top = 0;
    auto see = [&](const std::vector<Item>& items) {
        for (const Item& item : items)
        {
            top = std::max(top, item.uid);
        }
    };
    for (const Character& character : characters)
    {
        see(character.inventory);
    }
    see(treasury);
    see(posted);
    for (const CastleStorageItem& stored : castle_storage)
    {
        top = std::max(top, stored.item.uid);
    }
    return top + 1;
}

std::string_view fault_kind_name(FaultKind kind)
{
    for (const auto& [k, name] : FAULT_NAMES)
    {
        if (k == kind)
        {
            return name;
        }
    }
    return "unknown";
}

std::optional<FaultKind> fault_kind_from_name(std::string_view name)
{
    for (const auto& [kind, n] : FAULT_NAMES)
    {
        if (n == name)
        {
            return kind;
        }
    }
    return std::nullopt;
}

// Holds the server and everything the requests share. The methods from record to answer expect the
// mutex to be held by their caller and do not lock it themselves; it is not recursive, so locking
// again would hang. The clock and the port are read without it.
struct GameWorld::Impl
{
    explicit Impl(WorldOptions options)
        : clock(options.start_ms, options.real_time)
    {
        state.map = options.map ? options.map : builtin_grid();
        state.random.seed(options.seed);
        state.move_cooldown = options.move_cooldown;
        // Without the default content the world starts with no towns or bots from here. A town's
        // gate is the cell from which main_page lets a character in and on which it puts them when
        // they leave.
        if (options.default_content)
        {
            state.towns = {
                Town{
                    .name = "Столица",
                    .gate = {75, 44},
                    .folder = "rn",
                    .buildings = {{12, "Кузница"}, {14, "Лавка"}, {20, "Лекарь"}}},
                Town{.name = "Приречье", .gate = {88, 52}, .folder = "pr", .buildings = {{3, "Таверна"}, {5, "Рынок"}}},
            };
            state.bots = {
                Bot{.id = 1, .name = "Волк", .level = 3, .cell = {72, 42}},
                Bot{.id = 2, .name = "Медведь", .level = 5, .cell = {85, 50}},
            };
        }
    }

    httplib::Server server;
    std::thread thread;
    WorldClock clock;
    mutable std::mutex mutex;
    WorldState state;
    std::vector<WorldRequest> requests;
    // Kept in the order they were scripted. take_fault uses the first one for a path, so several
    // faults on one path are spent one after another.
    std::vector<Fault> faults;
    // Called with the mutex released, unlike the route handlers.
    std::function<void(const WorldRequest&)> observer;
    // Keyed by method and path without the query. answer looks here before its own pages, so a
    // test can replace any of them.
    std::map<std::pair<std::string, std::string>, Handler> routes;
    // Wakes stalled answers when the world stops.
    std::condition_variable stop_signal;
    // Written and read under the mutex, as the condition variable's predicate requires.
    bool stopping = false;
    // Set before the server's thread starts and not changed after that, which is why it is read
    // without the lock.
    std::uint16_t port = 0;

    // Parses a request into the form that the log, the observer and the handlers share. A POST
    // body goes either to json_body or to form_fields, by its content type; a body past the limit
    // goes to neither.
    WorldRequest record(const httplib::Request& req)
    {
        WorldRequest out;
        out.method = req.method;
        out.path = req.path;
        // The query is cut from the raw target and kept undecoded beside its fields, because the
        // getid.cgi answer needs the whole query as one value.
        const auto question = req.target.find('?');
        if (question != std::string::npos)
        {
            out.query = req.target.substr(question + 1);
        }
        out.query_fields = decode_fields(out.query);
        if (req.method == "POST" && req.body.size() <= FORM_BODY_LIMIT)
        {
            if (req.get_header_value("Content-Type").starts_with("application/json"))
            {
                out.json_body = req.body;
            }
            else
            {
                out.form_fields = decode_fields(req.body);
            }
        }
        out.cookie = req.get_header_value("Cookie");
        out.authorization = req.get_header_value("Authorization");
        // The time of arrival: a stall that follows does not change it.
        out.at_ms = clock.now_ms();
        return out;
    }

    // The fault that hits this request, taken off its count.
    std::optional<Fault> take_fault(const std::string& path)
    {
        for (auto it = faults.begin(); it != faults.end(); ++it)
        {
            if (it->path == path)
            {
                // Copied before the count goes down, since the erase below invalidates the
                // iterator. A fault with a count of 2 hits two requests and is gone after the
                // second.
                Fault hit = *it;
                if (--it->count <= 0)
                {
                    faults.erase(it);
                }
                return hit;
            }
        }
        return std::nullopt;
    }

    // A sign-in takes one or two steps. The nick and password open a session at once, unless the
    // character has a flash password. In that case a gate page with a number goes out, and the
    // second request brings that number back as "nid" together with the flash password in
    // "flcheck".
    Reply login(const WorldRequest& request)
    {
        if (const auto nid = request.field("nid"))
        {
            auto it = std::ranges::find(state.characters, *nid, &Character::pending_gate);
            // A character with no gate open has an empty pending_gate, which an empty "nid" would
            // match. The entry page is the answer to that and to a number nobody has pending.
            if (nid->empty() || it == state.characters.end())
            {
                return html(pages::entry_page());
            }
            if (request.field("flcheck").value_or("") != it->flash_password)
            {
                // The gate stays pending after a wrong flash password, so the same number can be
                // tried again.
                return html(pages::flash_gate_page(*nid));
            }
            // Cleared once it has been passed, so the same "nid" cannot open a second session.
            it->pending_gate.clear();
            return open_session(*it);
        }
        Character* character = state.by_nick(request.field("player_nick").value_or(""));
        // An unknown nick and a wrong password lead to the same redirect. The message is put into
        // windows-1251 first and percent-encoded after that.
        if (character == nullptr || request.field("player_password").value_or("") != character->password)
        {
            return redirect("/index.php?msg=" + percent_encode(common::cp1251::encode("Неверное имя или пароль")));
        }
        if (!character->flash_password.empty())
        {
            // Four digits, 1000 to 9999. A new sign-in overwrites the number of a gate still open,
            // whose page then leads back to the entry page.
            character->pending_gate = std::to_string(1000 + state.random() % 9000);
            return html(pages::flash_gate_page(character->pending_gate));
        }
        return open_session(*character);
    }

    // The new code replaces the former session, so a client still holding the old cookie no longer
    // finds its character.
    Reply open_session(Character& character)
    {
        character.session = state.new_code(16);
        character.chat_read = state.chat.size() > state.chat_backlog ? state.chat.size() - state.chat_backlog : 0;
        Reply reply = redirect("/main.php");
        reply.headers.emplace_back("Set-Cookie", fmt::format("{}={}; Path=/", SESSION_COOKIE, character.session));
        reply.headers.emplace_back("Set-Cookie", fmt::format("{}={}; Path=/", CHARACTER_COOKIE, character.id));
        // The nick, as the game gives it to its pages' scripts.
        reply.headers.emplace_back(
            "Set-Cookie",
            fmt::format("{}={}; Path=/", NICK_COOKIE, percent_encode(common::cp1251::encode(character.nick))));
        return reply;
    }

    // Follows a link of the last page when its code fits; a stale code
    // shows the current page again.
    Reply main_page(const WorldRequest& request, Character& character)
    {
        const auto go = request.field("go");
        const auto code = request.field("vcode").value_or("");
        // True when the request's vcode equals the code stored under the key. A missing or empty
        // vcode never fits. The check leaves the code in place, so asking twice gives the same
        // answer.
        auto holds = [&](const std::string& key) {
            auto it = character.codes.find(key);
            return it != character.codes.end() && !code.empty() && it->second == code;
        };
        // The order of these tests decides who answers. The workshop and the dwarf shop take every
        // request while their flags are set. After them come requests known by a parameter, then
        // the inventory and the two gates, and moves between places last.
        if (character.in_workshop)
        {
            return html(craft::workshop_request(request, state, character, clock.now_ms()));
        }
        if (character.in_dwarf_shop)
        {
            return html(craft::dwarf_shop_page(state, character, clock.now_ms()));
        }
        if (request.field("useaction") == "addon-action")
        {
            return html(ability_request(request, character, holds));
        }
        if (request.field("useaction") == "clan-action")
        {
            return html(treasury_request(request, character, holds));
        }
        if (request.field("post") == "1" || request.field("post_action") == "7")
        {
            return html(post_request(request, character, holds));
        }
        if (request.method == "POST" && request.field("post_id") == "8" && !character.in_inventory &&
            character.place == Place::Map)
        {
            // No fight means either a code that does not fit, which changes nothing, or a target
            // who is not there, which leaves a map message. The current page is the answer to
            // both.
            if (auto fight = map_attack(request, character, holds))
            {
                return html(*fight);
            }
            return html(pages::current_page(state, character, clock.now_ms()));
        }
        // The code is needed only to get in. While in_inventory is set, every request that reaches
        // this point goes to the inventory, whatever it asks for, until the return link or a
        // bait's fight clears the flag.
        if (character.in_inventory ||
            (go == pages::INV_KEY && (character.place == Place::Map || character.place == Place::Mine) &&
             holds(std::string(pages::INV_KEY))))
        {
            return inventory_request(request, character, holds);
        }
        if (character.place == Place::Teleport)
        {
            return teleport_request(request, character, holds);
        }
        if (character.place == Place::Planar)
        {
            return planar_request(request, character, holds);
        }
        if (request.field("mselect") == "15" && character.place == Place::Map)
        {
            return html(pages::slot_machine_page(state.slot_machine));
        }
        if (request.field("mselect") == "12" && character.place == Place::Map)
        {
            auto exchange = fair::exchange_request(request, state, character);
            return exchange.redirect.empty() ? html(exchange.page) : redirect(exchange.redirect);
        }
        if (go == pages::INFO_KEY && character.place == Place::Map && holds(std::string(pages::INFO_KEY)))
        {
            return html(pages::info_page(state, character));
        }
        // One link key leads into three kinds of building, and the character's cell decides which.
        // The teleport is tried first, then the planar gate, then a tile building, so a cell that
        // has two of them opens the earlier one.
        if (go == pages::DEP_KEY && character.place == Place::Map && holds(std::string(pages::DEP_KEY)) &&
            std::ranges::find(state.teleports, character.cell) != state.teleports.end())
        {
            character.place = Place::Teleport;
        }
        else if (
            go == pages::DEP_KEY && character.place == Place::Map && holds(std::string(pages::DEP_KEY)) &&
            state.planar_gate == character.cell)
        {
            character.place = Place::Planar;
        }
        else if (
            go == pages::DEP_KEY && character.place == Place::Map && holds(std::string(pages::DEP_KEY)) &&
            fair::tile_building_at(state, character.cell) != nullptr)
        {
            character.place = Place::TileBuilding;
        }
        else if (go == "up" && character.place == Place::TileBuilding && holds(std::string(pages::UP_KEY)))
        {
            character.place = Place::Map;
        }
        else if (go == pages::TOWN_KEY && character.place == Place::Map && holds(std::string(pages::TOWN_KEY)))
        {
            for (std::size_t i = 0; i < state.towns.size(); ++i)
            {
                // The link names no town: it is the one whose gate is the character's cell. The
                // character comes out in quarter 1, whichever quarter they left before.
                if (state.towns[i].gate == character.cell)
                {
                    character.place = Place::Town;
                    character.town = i;
                    character.quarter = 1;
                }
            }
        }
        else if (go == "gate" && character.place == Place::Town && holds(std::string(pages::GATE_KEY)))
        {
            Town& town = state.towns.at(character.town);
            // Lets a test script a town that does not let the character out. With exit_refusals at
            // 2, two tries show the town again and the third leaves.
            if (town.exit_refusals > 0)
            {
                --town.exit_refusals;
            }
            else
            {
                character.place = Place::Map;
                character.cell = town.gate;
            }
        }
        else if (go == "build" && character.place == Place::Town)
        {
            const auto pl = parse_u16(request.field("pl"));
            // The code is stored for each building number, so one building's code does not open
            // another.
            if (pl && holds(pages::building_key(*pl)))
            {
                character.place = Place::Building;
                character.building = *pl;
            }
        }
        else if (go && character.place == Place::Town && holds(pages::passage_key(*go)))
        {
            // Tried after "gate" and "build", so a passage with either of those names would not be
            // reached. The quarter changes only if the present one really has a passage of that
            // name.
            const auto& passages = pages::quarter_passages(state.towns.at(character.town), character.quarter);
            if (const auto to = passages.find(*go); to != passages.end())
            {
                character.quarter = to->second;
            }
        }
        else if (go == "up" && character.place == Place::Building && holds(std::string(pages::UP_KEY)))
        {
            character.place = Place::Town;
        }
        return html(pages::current_page(state, character, clock.now_ms()));
    }

    // Inside the inventory: a view, an item or a set put on, or the way out.
    template <class Holds>
    Reply inventory_request(const WorldRequest& request, Character& character, const Holds& holds)
    {
        // One branch is taken for each request. They end in the inventory page, apart from the way
        // out, a refused bliss item and a bait's fight, which return replies of their own.
        const auto go = request.field("go");
        if (go == pages::INV_KEY)
        {
            // Asking for the inventory again while inside needs no code and goes back to the first
            // view.
            character.in_inventory = true;
            character.inventory_view = "wfo=1";
        }
        else if (go == pages::RET_KEY && holds(std::string(pages::RET_KEY)))
        {
            character.in_inventory = false;
            return html(pages::current_page(state, character, clock.now_ms()));
        }
        else if (request.field("post_id") == "25")
        {
            use_scroll(character, request, holds);
        }
        else if (request.field("get_id") == "50")
        {
            throw_out_piece(character, request.field("uid").value_or(""), holds);
        }
        else if (request.field("post_id") == "22")
        {
            transfer(character, request);
        }
        else if (request.field("post_id") == "3" && request.field("addid") == "2")
        {
            heal(character, request, holds);
        }
        else if (
            (request.field("get_id") == "43" && request.field("act") == "1" &&
             refuse_bliss(character, request.field("uid").value_or(""))) ||
            (request.field("post_id") == "46" && request.field("magicrestart") == "1" &&
             refuse_bliss(character, request.field("magicreuid").value_or(""))))
        {
            // Reached when refuse_bliss took one refusal off its count. That call stands last in
            // both conditions, so that requests of other kinds do not use refusals up. This branch
            // has to come before the two that use an item, as they match the same requests; here
            // the item keeps its pieces.
            return Reply{.status = 503, .headers = {{"Content-Type", "text/plain"}}, .body = "Service Unavailable"};
        }
        else if (request.field("get_id") == "43" && request.field("act") == "1")
        {
            if (use_item(character, request.field("uid").value_or(""), holds) == UseEffect::BotFight)
            {
                // A bait draws the bots at once: the reply is the fight.
                character.in_inventory = false;
                // The number of bait fights so far goes into the id: the first is 88100 and the
                // next 88101, so two baits do not share a fight.
                battle::start_fight(
                    state,
                    character.nick,
                    battle::Fight{.fight_id = std::to_string(88100 + state.bait_fights), .enemy_name = "Лесной бот"},
                    static_cast<std::int64_t>(clock.now_ms() / 1000));
                ++state.bait_fights;
                // The optional is taken as filled, because a fight for this character was started
                // just above.
                return html(*battle::answer(request, state, character, clock.now_ms()));
            }
        }
        else if (request.field("post_id") == "46" && request.field("magicrestart") == "1")
        {
            // Another refusal than the 503 above: the page comes back with a notice and the item
            // keeps its pieces. It is not counted down, so it applies for as long as the notice is
            // set.
            if (!state.bliss_refusal_notice.empty() && is_bliss(character, request.field("magicreuid").value_or("")))
            {
                character.inventory_notice = state.bliss_refusal_notice;
            }
            else
            {
                // This form works on items marked magicreform, whereas the plain link works on
                // those marked usable; the last argument picks the flag.
                use_item(character, request.field("magicreuid").value_or(""), holds, true);
            }
        }
        else if (request.field("get_id") == "43" && request.field("act") == "33")
        {
            use_island_scroll(character, request, holds);
        }
        else if (request.field("get_id") == "57")
        {
            const std::string uid = request.field("uid").value_or("");
            const auto s = request.field("s");
            if (s == "1")
            {
                put_on(character, uid, holds);
            }
            else if (s == "0" && request.field("vcode").has_value())
            {
                // Off the paper doll, back into the bag.
                for (Item& item : character.inventory)
                {
                    if (std::to_string(item.uid) == uid)
                    {
                        item.worn_slot.clear();
                    }
                }
            }
            else if (s == "2")
            {
                // Only the set's name is recorded. The worn slots of the items in the bag stay as
                // they are.
                for (const Complect& set : character.complects)
                {
                    if (std::to_string(set.uid) == uid && holds(pages::complect_key(set.uid)))
                    {
                        character.worn_complect = set.name;
                    }
                }
            }
        }
        else
        {
            // A view stays chosen until a request names another. If several of the parameters are
            // present the last in this list wins: with both wfo and wca, wca is kept.
            for (const char* key : {"wfo", "im", "wca"})
            {
                if (const auto value = request.field(key))
                {
                    character.inventory_view = std::string(key) + "=" + *value;
                }
            }
        }
        return html(pages::inventory_page(state, character));
    }

    // Tells inventory_request what to answer after use_item. None stands both for a use with
    // nothing more to do and for one that was refused.
    enum class UseEffect : std::uint8_t
    {
        None,
        BotFight,
    };

    // A use of a bliss item the world refuses (`WorldState::bliss_refusals`).
    static bool is_bliss(const Character& character, const std::string& uid)
    {
        // Matches by a part of the name, so any item with «Блаженства» in it counts. The number of
        // pieces is not looked at.
        return std::ranges::any_of(character.inventory, [&](const Item& item) {
            return std::to_string(item.uid) == uid && item.name.find("Блаженства") != std::string::npos;
        });
    }

    // Asking has a side effect: a refusal is used up when the uid belongs to a bliss item. With
    // bliss_refusals at 2, the first two uses are refused and the third goes through, while uses
    // of other items leave the count alone.
    bool refuse_bliss(const Character& character, const std::string& uid)
    {
        if (state.bliss_refusals == 0)
        {
            return false;
        }
        const bool bliss = is_bliss(character, uid);
        if (bliss)
        {
            --state.bliss_refusals;
        }
        return bliss;
    }

    // One piece used, with the item's effect on the character.
    template <class Holds>
    UseEffect use_item(Character& character, const std::string& uid, const Holds& holds, bool magicreform = false)
    {
        for (Item& item : character.inventory)
        {
            // A use needs the right uid, a piece left, the flag for this way of use and the code
            // from the item's row. If one of them is missing nothing changes.
            if (std::to_string(item.uid) != uid || item.count == 0 || !(magicreform ? item.magicreform : item.usable) ||
                !holds(pages::use_key(item.uid)))
            {
                continue;
            }
            // The piece is spent before the effect is chosen, so an item with no branch below is
            // used up too. A stack at 0 stays in the bag, and the count tests keep it from being
            // used again.
            --item.count;
            if (item.name == "Эликсир Мгновенного Исцеления")
            {
                // Codes 2 to 4 are the injuries that heal treats with kits 2, 1 and 0. Code 1,
                // which takes kit 4 there, is left.
                std::erase_if(character.effects, [](const Effect& effect) {
                    return effect.code >= 2 && effect.code <= 4;
                });
            }
            else if (item.name == "Эликсир Восстановления")
            {
                character.hp = character.hp_max;
                character.mp = character.mp_max;
            }
            else if (item.name == "Рыбная похлёбка" || item.name.find("Блаженства") != std::string::npos)
            {
                character.tiredness = 0;
            }
            else if (item.name == "Зелье Невидимости" || item.name == "Свиток Искажающего Тумана")
            {
                // Nothing here counts the invisibility down; the reveal scroll in use_scroll is
                // what clears it.
                character.invisible = true;
            }
            else if (item.name == "Приманка Для Ботов")
            {
                return UseEffect::BotFight;
            }
            return UseEffect::None;
        }
        return UseEffect::None;
    }

    // An island scroll's link: one piece, and an hour on its island.
    template <class Holds>
    void use_island_scroll(Character& character, const WorldRequest& request, const Holds& holds)
    {
        for (Item& item : character.inventory)
        {
            if (std::to_string(item.uid) == request.field("uid") && item.count > 0 && item.island != 0 &&
                request.field("subid") == std::to_string(item.island) && holds(pages::use_key(item.uid)))
            {
                --item.count;
                // The island's earlier entry goes first, so a second scroll starts the time again
                // instead of adding to it, and the island has one entry.
                std::erase_if(character.island_allowances, [&](const auto& entry) {
                    return entry.first == item.island;
                });
                character.island_allowances.emplace_back(item.island, 3600);
                return;
            }
        }
    }

    // The item whose row handed out `key`'s code, with pieces left.
    template <class Holds>
    Item* carried(Character& character, const std::string& uid, const Holds& holds, const std::string& key)
    {
        for (Item& item : character.inventory)
        {
            // A worn item does not count as carried, so it cannot be thrown out, given away or
            // used as a kit. The pointer leads into the bag's vector and is lost once that vector
            // grows or shrinks.
            if (std::to_string(item.uid) == uid && item.count > 0 && item.worn_slot.empty() && holds(key))
            {
                return &item;
            }
        }
        return nullptr;
    }

    // One piece thrown out; the rest of the stack gets a new uid, as in the game.
    template <class Holds>
    void throw_out_piece(Character& character, const std::string& uid, const Holds& holds)
    {
        Item* item = uid.empty() ? nullptr : carried(character, uid, holds, pages::delete_key(std::stoull(uid)));
        if (item == nullptr)
        {
            return;
        }
        --item->count;
        // With the new uid, the codes handed out for the old one no longer fit the rest of the
        // stack, and throwing out another piece takes a fresh page. A stack thrown out to its last
        // piece keeps its uid and stays at 0.
        if (item->count > 0)
        {
            item->uid = state.new_uid();
        }
    }

    // Gives 0 for a field that is missing, empty or not all digits. new_uid starts at 1, so 0 is
    // never the uid of an item numbered by the world.
    std::uint64_t uid_field(const WorldRequest& request, std::string_view name)
    {
        const std::string text = request.field(name).value_or("");
        if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
        {
            return 0;
        }
        return std::stoull(text);
    }

    // A transfer form: the part goes to the named character's bag.
    // The form carries its code as "transfercode", not as a vcode.
    void transfer(Character& character, const WorldRequest& request)
    {
        const std::uint64_t uid = uid_field(request, "transferuid");
        const auto code = character.codes.find(pages::transfer_key(uid));
        const bool fits = code != character.codes.end() && request.field("transfercode") == code->second;
        // The code was compared above under the transfer key, so the predicate ignores the key it
        // is given and returns that result. carried then adds its tests of the uid, the count and
        // the worn slot.
        Item* item = carried(
            character,
            std::to_string(uid),
            [&](const std::string&) { return fits; },
            "");
        const std::uint64_t part = uid_field(request, "transfercount");
        Character* to = state.by_nick(request.field("fornickname").value_or(""));
        // A stale form or a missing item ends the transfer without a word. The refusals after it
        // leave a notice for the inventory page.
        if (item == nullptr)
        {
            return;
        }
        if (to == nullptr || to == &character)
        {
            character.inventory_notice = "Персонаж не найден";
            return;
        }
        // A part is 1 to 99 pieces and no more than the stack holds. An unreadable number arrives
        // here as 0 and is refused with it.
        if (part == 0 || part > 99 || part > item->count)
        {
            character.inventory_notice = "Неверное количество";
            return;
        }
        // A copy of the whole item, so the part keeps every property of the stack apart from its
        // count and uid.
        Item given = *item;
        given.count = static_cast<std::uint32_t>(part);
        given.uid = state.new_uid();
        const std::string name = item->name;
        item->count -= static_cast<std::uint32_t>(part);
        if (item->count > 0)
        {
            // The part given away is not in any bag yet, so new_uid would return its number a
            // second time; the + 1 keeps the two apart. If the highest uid is 41, the part gets 42
            // and the rest gets 43.
            item->uid = state.new_uid() + 1;
        }
        to->inventory.push_back(given);
        character.inventory_notice = fmt::format("Предмет «{}» ({} шт.) передан для {}", name, part, to->nick);
    }

    // The doctor's kit: the patient's injury of the kit's kind is treated.
    template <class Holds>
    void heal(Character& character, const WorldRequest& request, const Holds& holds)
    {
        const std::uint64_t uid = uid_field(request, "duid");
        Item* kit = carried(character, std::to_string(uid), holds, pages::use_key(uid));
        Character* patient = state.by_nick(request.field("fnick").value_or(""));
        // An item whose kit is 255 is no kit, and "dtype" has to repeat the kit's own kind. Both
        // cases end without a notice.
        if (kit == nullptr || kit->kit == 255 || request.field("dtype") != std::to_string(kit->kit))
        {
            return;
        }
        if (patient == nullptr)
        {
            character.inventory_notice = "Ошибка: персонаж не найден";
            return;
        }
        // The kit's kind and the effect's code run in opposite directions: kit 0 treats effect 4,
        // kit 1 treats 3 and kit 2 treats 2. Kit 4 is set apart and treats effect 1.
        const std::uint16_t effect = kit->kit == 4 ? 1 : static_cast<std::uint16_t>(4 - kit->kit);
        const auto injured = std::ranges::find(patient->effects, effect, &Effect::code);
        // No kit is spent on a patient who lacks this injury: the count goes down only after one
        // was found.
        if (injured == patient->effects.end())
        {
            character.inventory_notice = "У персонажа не найдено травм";
            return;
        }
        patient->effects.erase(injured);
        --kit->count;
        // A patient online beside the doctor is treated at once; one away
        // (or offline) gets a request.
        character.inventory_notice = !patient->session.empty() && pages::same_place(*patient, character)
                                         ? fmt::format("Поздравляем! Вы вылечили персонажа {}.", patient->nick)
                                         : "Запрос на лечение отправлен";
    }

    // The post office and its sends, charged `post_price` each.
    template <class Holds>
    std::string post_request(const WorldRequest& request, Character& character, const Holds& holds)
    {
        if (request.field("post_action") == "7")
        {
            const std::uint64_t uid = uid_field(request, "itm");
            const auto item = std::ranges::find_if(character.inventory, [&](const Item& carried_item) {
                return carried_item.uid == uid && carried_item.worn_slot.empty() && carried_item.count > 0;
            });
            // The whole stack goes, for one price, and keeps its uid in state.posted. If the item,
            // the code or the money is missing, the page comes back with nothing changed.
            if (item != character.inventory.end() && holds(pages::post_key(uid)) && character.money >= state.post_price)
            {
                character.money -= state.post_price;
                state.posted.push_back(*item);
                character.inventory.erase(item);
            }
        }
        return pages::post_office_page(state, character);
    }

    // The clan treasury: take (get_id=29) or donate (get_id=18) one item.
    template <class Holds>
    std::string treasury_request(const WorldRequest& request, Character& character, const Holds& holds)
    {
        const std::uint64_t uid = uid_field(request, "uid");
        const auto get_id = request.field("get_id");
        // Taking and donating use the same key for a uid, and get_id tells the direction. In both
        // the whole stack moves; it is copied to its new list before it is erased, since the erase
        // invalidates the iterator.
        if (get_id == "29" && holds(pages::treasury_key(uid)))
        {
            const auto item = std::ranges::find(state.treasury, uid, &Item::uid);
            if (item != state.treasury.end())
            {
                character.inventory.push_back(*item);
                state.treasury.erase(item);
            }
        }
        else if (get_id == "18" && holds(pages::treasury_key(uid)))
        {
            const auto item = std::ranges::find(character.inventory, uid, &Item::uid);
            // A worn item cannot be donated: it has to come off the paper doll first.
            if (item != character.inventory.end() && item->worn_slot.empty())
            {
                state.treasury.push_back(*item);
                character.inventory.erase(item);
            }
        }
        return pages::treasury_page(state, character);
    }

    // The abilities page, and the use of «Берсеркер» from it (post_id=31).
    template <class Holds>
    std::string ability_request(const WorldRequest& request, Character& character, const Holds& holds)
    {
        if (request.field("post_id") != "31")
        {
            return pages::abilities_page(state, character);
        }
        // The name in "abiluser" only has to be present and not empty; the effect goes to the
        // character who asks.
        if (!character.berserker || !holds(std::string(pages::ABILITY_KEY)) ||
            request.field("abiluser").value_or("").empty())
        {
            return pages::abilities_page(state, character);
        }
        constexpr std::uint16_t BERSERKER_EFFECT = 40;
        // Keeps the effect from being stacked: a second use adds nothing and says so under the
        // page.
        if (std::ranges::find(character.effects, BERSERKER_EFFECT, &Effect::code) != character.effects.end())
        {
            return pages::abilities_page(state, character) + "\n<b>Нельзя наложить заклинание повторно</b>";
        }
        character.effects.push_back({.code = BERSERKER_EFFECT, .name = "Берсеркер", .size = "+1", .left_sec = 600});
        // The page is built after the effect was added, so it is drawn from the new state.
        return pages::abilities_page(state, character) + "\n<b>Все прошло удачно</b>";
    }

    // A scroll's popup form: one piece when its code, uid and popup code fit.
    // A scroll used on another character names them in "pnick": one who is
    // not in the world refuses the use.
    template <class Holds>
    void use_scroll(Character& character, const WorldRequest& request, const Holds& holds)
    {
        for (Item& item : character.inventory)
        {
            if (std::to_string(item.uid) == request.field("wuid") && item.count > 0 && item.w28 != 0 &&
                request.field("wsubid") == std::to_string(item.w28) && holds(pages::use_key(item.uid)))
            {
                const auto target = request.field("pnick");
                // A form without "pnick" is a use on oneself. A form with an empty one names
                // nobody and ends in the notice below, so the two must not be treated alike.
                if (!target)
                {
                    --item.count;
                    if (item.w28 == REVEAL_W28)
                    {
                        // A reveal shows everyone hidden where it is read, the reader too.
                        for (Character& other : state.characters)
                        {
                            if (pages::same_place(other, character))
                            {
                                other.invisible = false;
                            }
                        }
                    }
                    return;
                }
                Character* other = state.by_nick(*target);
                if (other == nullptr || other == &character)
                {
                    // Returns before the count goes down, so a scroll aimed at nobody, or at its
                    // reader by name, is not spent.
                    character.inventory_notice = "Персонаж не найден";
                    return;
                }
                --item.count;
                // The name kept here is what the use leaves on the other character; their effects
                // are not touched.
                other->received.push_back(item.name);
                character.inventory_notice = item.name + " успешно использован на " + other->nick;
                return;
            }
        }
    }

    // The map's fight button: "post_id=8&vcode&pnick" attacks a character on
    // the same cell; anyone else leaves a message on the map.
    template <class Holds>
    std::optional<std::string> map_attack(const WorldRequest& request, Character& character, const Holds& holds)
    {
        // Two different refusals give an empty result: here nothing changes, while the one below
        // leaves a message on the map.
        if (!holds(std::string(pages::FIG_KEY)))
        {
            return std::nullopt;
        }
        Character* other = state.by_nick(request.field("pnick").value_or(""));
        if (other == nullptr || other == &character || other->place != Place::Map || other->cell != character.cell)
        {
            character.map_message = "Персонаж не найден рядом";
            return std::nullopt;
        }
        battle::start_fight(
            state,
            character.nick,
            battle::Fight{.enemy_name = other->nick, .attackers = {}},
            static_cast<std::int64_t>(clock.now_ms() / 1000));
        return battle::answer(request, state, character, clock.now_ms());
    }

    // A wearable into its slot (the one worn there back into the bag), a
    // potion into the first free belt cell, a scroll into an empty pocket.
    template <class Holds>
    void put_on(Character& character, const std::string& uid, const Holds& holds)
    {
        for (Item& item : character.inventory)
        {
            if (std::to_string(item.uid) != uid || item.count == 0 || !holds(pages::equip_key(item.uid)))
            {
                continue;
            }
            if (!item.fits.empty())
            {
                // Empties the slot first, which keeps it to one item. If this very item was
                // already worn there, the loop clears it too and the next step puts it back.
                for (Item& other : character.inventory)
                {
                    if (other.worn_slot == item.fits)
                    {
                        other.worn_slot.clear();
                    }
                }
                item.worn_slot = item.fits;
                return;
            }
            // A wearable stays in the bag and is only marked with its slot. A scroll or a potion
            // gives up a piece, and its name is written into the pocket or the belt cell.
            std::string* target = nullptr;
            if (item.tab == 28 && character.pocket.empty())
            {
                target = &character.pocket;
            }
            else if (item.tab == 27 && character.belt_worn)
            {
                for (std::string& cell : character.belt)
                {
                    if (cell.empty())
                    {
                        target = &cell;
                        break;
                    }
                }
            }
            // With no belt, no free cell, a full pocket or an item of another tab there is no
            // target, and no piece is spent.
            if (target != nullptr)
            {
                *target = item.name;
                --item.count;
            }
            return;
        }
    }

    // act=1: one step to a neighbouring cell.
    Reply map_step(const WorldRequest& request, Character& character)
    {
        if (character.place != Place::Map)
        {
            return html("F5");
        }
        const auto mx = parse_u16(request.field("mx"));
        const auto my = parse_u16(request.field("my"));
        // The request's coordinates are the cell's plus the map's origin. They are compared with
        // the origin before it is subtracted, since a smaller value would wrap to a large cell
        // number.
        if (request.field("act") != "1" || !mx || !my || *mx < MAP_X_ORIGIN || *my < MAP_Y_ORIGIN)
        {
            return html("ERR@Неверный запрос");
        }
        const Cell target{
            static_cast<std::uint16_t>(*mx - MAP_X_ORIGIN),
            static_cast<std::uint16_t>(*my - MAP_Y_ORIGIN)};
        const int dx = std::abs(static_cast<int>(target.x) - character.cell.x);
        const int dy = std::abs(static_cast<int>(target.y) - character.cell.y);
        // The eight cells around are one step away, so from (10, 10) the step to (11, 11) is
        // allowed. Standing still and a cell that is not walkable get the same refusal.
        if (dx > 1 || dy > 1 || (dx == 0 && dy == 0) || !state.map->walkable(target))
        {
            return html("ERR@Туда не пройти");
        }
        const std::uint64_t now = clock.now_ms();
        // Tested before the code, so a step made too early is told how many seconds are left,
        // whatever code it carries.
        if (const std::uint64_t wait = pages::cooldown_sec(character, now); wait > 0)
        {
            return html(fmt::format("MESS@[\"Вы ещё не отдохнули после перехода\",0,{}]", wait));
        }
        // A code of an older page: a refusal without a reason, as the game
        // gives it, so the client reloads the map.
        auto it = character.codes.find(pages::step_key(target));
        if (it == character.codes.end() || it->second != request.field("vcode").value_or(""))
        {
            return html("ERR@");
        }
        character.cell = target;
        if (!state.drifts.empty())
        {
            // A scripted drift puts the character on the next queued cell instead of the one asked
            // for. One drift is used for each accepted step; a refused step leaves the queue
            // alone.
            character.cell = state.drifts.front();
            state.drifts.erase(state.drifts.begin());
        }
        // Counted from the same `now` that the reply is built with, so the wait on the page and
        // the one enforced at the next step agree.
        character.move_ready_ms = now + static_cast<std::uint64_t>(state.move_cooldown.count()) * 1000;
        return html(pages::go_reply(state, character, now));
    }

    // act=1 with the spring's code: a drink. The reply is the map action
    // form, "RESO@messages@n_map@mapbt@dis_map", the drink's wait in
    // dis_map [1][1].
    Reply map_act(const WorldRequest& request, Character& character)
    {
        if (request.field("act") == "2")
        {
            return map_dig(request, character);
        }
        const auto code = character.codes.find("dri");
        const bool at_spring = std::ranges::find(state.springs, character.cell) != state.springs.end();
        if (character.place != Place::Map || request.field("act") != "1" || !at_spring ||
            code == character.codes.end() || code->second != request.field("vcode").value_or(""))
        {
            return html("ERR@");
        }
        const std::uint64_t now = clock.now_ms();
        if (character.drink_ready_ms > now)
        {
            // Rounded up to whole seconds: 1 ms left gives 1 and 1500 ms give 2, so a refusal
            // never names a wait of 0.
            return html(fmt::format("MESS@[\"Вы уже напились\",0,{}]", (character.drink_ready_ms - now + 999) / 1000));
        }
        // Takes 10 off and stops at 0: 25 becomes 15 and 7 becomes 0. The plain subtraction would
        // wrap in the unsigned type.
        character.tiredness = static_cast<std::uint8_t>(character.tiredness > 10 ? character.tiredness - 10 : 0);
        character.drink_ready_ms = now + static_cast<std::uint64_t>(state.drink_cooldown.count()) * 1000;
        return html(fmt::format(
            "RESO@[\"Вы напились воды\"]@[0]@{}@[1,[0,{}]]",
            pages::map_buttons_json(state, character),
            state.drink_cooldown.count()));
    }

    // act=2 with the dig button's code: a dig with the shovel in hand.
    Reply map_dig(const WorldRequest& request, Character& character)
    {
        const auto code = character.codes.find(std::string(pages::DIG_KEY));
        const bool at_site = std::ranges::find(state.dig_sites, character.cell) != state.dig_sites.end();
        // A wrong place, a cell that is no dig site and a stale code get the same reply without a
        // reason. The missing shovel is tested later and does get one.
        if (character.place != Place::Map || !at_site || code == character.codes.end() ||
            code->second != request.field("vcode").value_or(""))
        {
            return html("ERR@");
        }
        // The shovel has to be worn in the weapon slot; one lying in the bag does not do. Any name
        // containing «Лопат» counts.
        const bool shovel = std::ranges::any_of(character.inventory, [](const Item& item) {
            return item.worn_slot == "Оружие" && item.name.find("Лопат") != std::string::npos;
        });
        if (!shovel)
        {
            return html("ERR@Для раскопок нужна лопата в руках");
        }
        std::string message = "Вы ничего не нашли.";
        // Scripted finds are handed out in order, one for each accepted dig. Once they are used up
        // the default message comes back.
        if (!state.dig_messages.empty())
        {
            message = state.dig_messages.front();
            state.dig_messages.erase(state.dig_messages.begin());
        }
        // dump() quotes and escapes the message, so a find with quotation marks in it still makes
        // a valid array.
        return html(fmt::format(
            "RESO@{}@[0]@{}@[1,[0,{}]]",
            nlohmann::json::array({message}).dump(),
            pages::map_buttons_json(state, character),
            state.dig_secs));
    }

    // The teleport building: its menu, a destination chosen from it, or the way out.
    template <class Holds>
    Reply teleport_request(const WorldRequest& request, Character& character, const Holds& holds)
    {
        if (request.field("get_id") == "16" && request.field("act") == "1")
        {
            const auto x = parse_u16(request.field("x"));
            const auto y = parse_u16(request.field("y"));
            if (x && y && *x >= MAP_X_ORIGIN && *y >= MAP_Y_ORIGIN)
            {
                const Cell target{
                    static_cast<std::uint16_t>(*x - MAP_X_ORIGIN),
                    static_cast<std::uint16_t>(*y - MAP_Y_ORIGIN)};
                // The code is stored for each destination, so a link cannot be altered to lead
                // elsewhere. "pr" has to repeat the world's price, though nothing is taken from
                // the character's money here.
                if (holds(pages::teleport_key(target)) && request.field("pr") == std::to_string(state.teleport_cost))
                {
                    character.cell = target;
                    character.place = Place::Map;
                    return html(pages::current_page(state, character, clock.now_ms()));
                }
            }
        }
        else if (request.field("go") == pages::UP_KEY && holds(std::string(pages::UP_KEY)))
        {
            character.place = Place::Map;
        }
        return html(pages::current_page(state, character, clock.now_ms()));
    }

    // The planar gate: its menu, an island chosen from it, or the way out.
    template <class Holds>
    Reply planar_request(const WorldRequest& request, Character& character, const Holds& holds)
    {
        if (request.field("get_id") == "16" && request.field("act") == "3")
        {
            const auto sp = parse_u16(request.field("sp"));
            const auto island =
                sp && *sp <= 255 ? std::ranges::find(state.islands, *sp, &Island::id) : state.islands.end();
            if (island != state.islands.end() && holds(pages::planar_key(island->id)))
            {
                // Each refusal spends one count and leaves the character at the gate, although the
                // request and its code were good. With planar_refusals at 1 the second try lands.
                if (state.planar_refusals > 0)
                {
                    --state.planar_refusals;
                }
                else
                {
                    character.cell = island->landing;
                    character.place = Place::Map;
                }
            }
        }
        else if (request.field("go") == pages::UP_KEY && holds(std::string(pages::UP_KEY)))
        {
            character.place = Place::Map;
        }
        return html(pages::current_page(state, character, clock.now_ms()));
    }

    Reply info(const WorldRequest& request, Character& character)
    {
        // The card is looked up by id, not by nick. The asking character plays no part in the
        // answer beyond having a session, which answer has already checked.
        const auto id = request.field("playerid").value_or("");
        Character* subject = state.by_id(id);
        if (subject == nullptr)
        {
            return html("0|");
        }
        (void)character;
        return html(pages::info_card(state, *subject, request.field("slots") == "1"));
    }

    // A sent line joins the chat first; the reply brings every line the
    // session has not seen, then the pending directive.
    Reply chat(const WorldRequest& request, Character& character)
    {
        if (request.method == "POST" && request.field("sbmsg") == "Submit")
        {
            const auto text = request.field("text").value_or("");
            if (!text.empty())
            {
                append_chat(pages::own_chat_line(character, text, clock.now_ms()));
            }
        }
        // Built before the mark moves on and the directive is cleared; the other way round the
        // reply would miss both. The directive is thus delivered once, and the mark equals the
        // number of lines already seen.
        std::string script = pages::chat_script(state.chat, character.chat_read, character.chat_directive);
        character.chat_read = state.chat.size();
        character.chat_directive.clear();
        return html(script);
    }

    // The sightings service: a report with the world's token is kept, one
    // without it refused as the service refuses, with its reason.
    Reply sightings(const WorldRequest& request)
    {
        const auto json = [](int status, std::string body) {
            return Reply{.status = status, .headers = {{"Content-Type", "application/json"}}, .body = std::move(body)};
        };
        // The token is tested first, so a wrong token gets 401 even when the body is bad as well.
        if (request.authorization != "Bearer " + state.sightings_token)
        {
            return json(401, R"({"error":"неверный токен"})");
        }
        // record fills json_body only for a POST with a JSON content type and a body within the
        // limit. Anything else arrives here empty, which is not valid JSON, and gets 400.
        if (!nlohmann::json::accept(request.json_body))
        {
            return json(400, R"({"error":"не JSON"})");
        }
        // Kept as the raw text, so a test can compare exactly what was sent.
        state.sightings.push_back(request.json_body);
        return json(200, R"({"ok":true})");
    }

    // Ids run on from FIRST_CHAT_ID by position: the third line gets FIRST_CHAT_ID + 2. They stay
    // unique only while no line is taken out of the chat. The caller holds the mutex, as post_chat
    // and serve do.
    std::uint32_t append_chat(std::string html_fragment)
    {
        const std::uint32_t id = FIRST_CHAT_ID + static_cast<std::uint32_t>(state.chat.size());
        state.chat.push_back(ChatPost{.id = id, .html = std::move(html_fragment)});
        return id;
    }

    // Finds the answer by path. A test's own routes come first, then paths that need no session,
    // then those that look the session up and decide themselves what a signed-out client gets.
    // Each handler runs with the mutex held and may change the state.
    Reply answer(const WorldRequest& request)
    {
        const std::string& path = request.path;
        if (auto route = routes.find({request.method, path}); route != routes.end())
        {
            return route->second(request, state);
        }
        if ((path == "/" || path == "/index.php") && request.method == "GET")
        {
            // The game marks its own answers with this cookie: the route
            // measurement knows the game by it.
            Reply entry = html(pages::entry_page());
            entry.headers.emplace_back("Set-Cookie", "watermark=1; path=/");
            return entry;
        }
        if (path == "/modules/code/code.php")
        {
            // The code picture: the fishing captcha's code, drawn as text.
            return Reply{
                .status = 200,
                .headers = {{"Content-Type", "image/svg+xml"}},
                .body = fmt::format(
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"134\" height=\"60\">"
                    "<rect width=\"134\" height=\"60\" fill=\"#eee\"/><text x=\"67\" y=\"40\" "
                    "font-size=\"28\" text-anchor=\"middle\" font-family=\"monospace\">{}</text></svg>",
                    fishing::FISHING_CAPTCHA_CODE)};
        }
        if (path == "/game.php" && request.method == "POST")
        {
            return login(request);
        }
        if (constexpr std::string_view PLANTS = "/__img/resources/"; path.starts_with(PLANTS) && path.ends_with(".gif"))
        {
            // The game's plant pictures: labelled stand-ins.
            auto picture = gathering::plant_picture(
                state,
                std::string_view(path).substr(PLANTS.size(), path.size() - PLANTS.size() - 4));
            // A plant without a picture falls through to the 404 for unknown paths further down.
            if (!picture.empty())
            {
                return Reply{.status = 200, .headers = {{"Content-Type", "image/svg+xml"}}, .body = std::move(picture)};
            }
        }
        if (constexpr std::string_view SIGNS = "/__img/signs/"; path.starts_with(SIGNS))
        {
            if (auto picture = sign_picture(std::string_view(path).substr(SIGNS.size())))
            {
                return Reply{.status = 200, .headers = {{"Content-Type", "image/gif"}}, .body = std::move(*picture)};
            }
            return Reply{.status = 404, .headers = {}, .body = {}};
        }
        // The 7 characters after the prefix are three digits and ".gif", as in "smiles_001.gif". A
        // name of that length with other characters in it goes on to the 404.
        if (constexpr std::string_view SMILES = "/__img/chat/smiles/smiles_";
            path.starts_with(SMILES) && path.size() == SMILES.size() + 7 && path.ends_with(".gif"))
        {
            // The chat's smileys: a face with its code.
            const std::string_view code = std::string_view(path).substr(SMILES.size(), 3);
            if (std::ranges::all_of(code, [](char c) { return c >= '0' && c <= '9'; }))
            {
                return Reply{
                    .status = 200,
                    .headers = {{"Content-Type", "image/svg+xml"}},
                    .body = fmt::format(
                        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\">"
                        "<circle cx=\"12\" cy=\"12\" r=\"11\" fill=\"#f5d142\" stroke=\"#a5861c\"/>"
                        "<text x=\"12\" y=\"16\" font-size=\"9\" text-anchor=\"middle\" "
                        "font-family=\"sans-serif\">{}</text></svg>",
                        code)};
            }
        }
        if (path == "/v1/sightings" && request.method == "POST")
        {
            return sightings(request);
        }
        if (path == "/ch/but.php")
        {
            return html(pages::chat_buttons(clock.now_ms()));
        }
        if (path == "/modules/api/getid.cgi")
        {
            // The query is the nick itself, in the game's encoding; the game
            // does not mind its letter case.
            const std::string asked = ruzad_ived::page::names::lower_case(text::percent_decode_text(request.query));
            // Both nicks are put into lower case before they are compared, and the reply carries
            // the nick as it is stored. «ВАСЯ» asked for a stored «Вася» with id 1000 gives
            // "1000|Вася"; an unknown nick gives "0".
            const auto named = std::ranges::find_if(state.characters, [&](const Character& c) {
                return ruzad_ived::page::names::lower_case(c.nick) == asked;
            });
            return html(named == state.characters.end() ? std::string("0") : named->id + "|" + named->nick);
        }
        // From here on a null character means that the request came without a session, and each
        // path has its own reply to that.
        Character* character = state.by_session(request);
        // The user list and the chat share a path, and the whole query tells them apart. This test
        // has to stand before the plain "/ch.php". Only lists sent to a signed-in character are
        // counted.
        if (path == "/ch.php" && request.query == "lo=1")
        {
            if (character == nullptr)
            {
                return html("");
            }
            ++state.userlists_served;
            return html(pages::userlist_page(state, *character));
        }
        if (path == "/ch.php")
        {
            return character == nullptr ? html("") : chat(request, *character);
        }
        if (path == "/exit.php")
        {
            if (character != nullptr)
            {
                // With both gone, neither the old cookie nor a link of an old page works after the
                // exit. Leaving without a session shows the same entry page.
                character->session.clear();
                character->codes.clear();
            }
            return html(pages::entry_page());
        }
        if (path == "/gameplay/ajax/mine_ajax.php")
        {
            return character == nullptr ? html("F5") : html(mine::mine_ajax(request, state, *character));
        }
        if (path == "/gameplay/ajax/fish_ajax.php")
        {
            return character == nullptr ? html("F5")
                                        : html(fishing::fish_ajax(request, state, *character, clock.now_ms()));
        }
        if (path == "/gameplay/ajax/alchemy_ajax.php")
        {
            return character == nullptr ? html("F5") : html(gathering::alchemy_ajax(request, state, *character));
        }
        if (path == "/gameplay/ajax/quest_ajax.php" || path == "/gameplay/ajax/event.php")
        {
            if (character == nullptr)
            {
                return html("F5");
            }
            // The dwarf shop sees both paths first and returns an empty string for a request that
            // is not its own. After that a quest request goes to the fair, and an event request
            // gets the error reply.
            if (auto dwarf = craft::dwarf_shop_ajax(request, state, *character, clock.now_ms()); !dwarf.empty())
            {
                return html(dwarf);
            }
            return path == "/gameplay/ajax/event.php" ? html("ERROR@")
                                                      : html(fair::quest_ajax(request, state, *character));
        }
        if (path == "/gameplay/ajax/castle_ajax.php")
        {
            return character == nullptr ? html("F5") : html(fair::castle_ajax(request, state, *character));
        }
        if (path == "/gameplay/ajax/roulette_ajax.php")
        {
            return character == nullptr ? html("F5")
                                        : html(pages::roulette_reply(
                                              state.slot_machine,
                                              request.field("action").value_or(""),
                                              request.field("vcode").value_or("")));
        }
        if (path == "/gameplay/ajax/shop_ajax.php")
        {
            return character == nullptr ? html("F5") : html(fair::shop_ajax(request, state, *character));
        }
        // Tested before the session, so that an unknown path gets 404 from everyone. The other way
        // round, a signed-out client would be told to reload for a path that does not exist.
        const bool known = path == "/main.php" || path == "/gameplay/ajax/map_ajax.php" ||
                           path == "/gameplay/ajax/map_act_ajax.php" || path == "/modules/api/info.cgi" ||
                           path == "/logs.fcg";
        if (!known)
        {
            return Reply{.status = 404, .headers = {{"Content-Type", "text/plain"}}, .body = "not found"};
        }
        if (character == nullptr)
        {
            // Ajax replies ask for a reload; the reload shows the session's end.
            return path == "/main.php" ? html(pages::session_end_page()) : html("F5");
        }
        if (path == "/main.php")
        {
            // A running fight comes before every other page: it answers even while the character
            // is marked as in the inventory or the workshop.
            if (auto fight = battle::answer(request, state, *character, clock.now_ms()))
            {
                return html(*fight);
            }
            return main_page(request, *character);
        }
        if (path == "/logs.fcg")
        {
            // A missing or unreadable page number shows the first page.
            const auto page = parse_u16(request.field("p")).value_or(1);
            return html(pages::fight_log_page(state, request.field("fid").value_or(""), page));
        }
        if (path == "/gameplay/ajax/map_ajax.php")
        {
            return map_step(request, *character);
        }
        if (path == "/gameplay/ajax/map_act_ajax.php")
        {
            return map_act(request, *character);
        }
        // Of the known paths only "/modules/api/info.cgi" is left here, so a path added to that
        // list needs its own branch above.
        return info(request, *character);
    }

    // Runs on the connection's thread. The mutex is held from recording the request until the
    // reply is ready, and is given up in between only for the observer's call and during a stall.
    // Requests therefore change the state one at a time.
    void serve(const httplib::Request& req, httplib::Response& res)
    {
        Reply reply;
        std::unique_lock lock(mutex);
        const WorldRequest request = record(req);
        // The observer may script a fault for this very request.
        if (auto watch = observer)
        {
            // The observer may call GameWorld methods that take this mutex, so it has to be free.
            // `watch` is a copy, so replacing the observer meanwhile does not disturb this call.
            // Another request may change the state before the lock is back.
            lock.unlock();
            watch(request);
            lock.lock();
        }
        // Logged before the faults are applied, so a faulted request is in the log too. During its
        // own observer call it is not there yet.
        requests.push_back(request);
        const auto fault = take_fault(request.path);
        // The codes are dropped before the request is answered in the usual way, so the code it
        // carries no longer fits anything.
        if (fault && fault->kind == FaultKind::StaleCode)
        {
            if (Character* character = state.by_session(request))
            {
                character->codes.clear();
            }
        }
        if (fault && fault->kind == FaultKind::Stall)
        {
            // Measured in real time, so GameWorld::advance does not shorten a stall. The wait
            // gives up the mutex, and other requests are served meanwhile. When the time is up the
            // request gets its ordinary answer; if the world stops first, it gets 503 at once.
            const auto until = std::chrono::steady_clock::now() + fault->stall;
            stop_signal.wait_until(lock, until, [this] { return stopping; });
            if (stopping)
            {
                res.status = 503;
                return;
            }
        }
        // Cleared before the answer is built, so this very request is already treated as signed
        // out: "/main.php" shows the session's end.
        if (fault && fault->kind == FaultKind::SessionExpired)
        {
            if (Character* character = state.by_session(request))
            {
                character->session.clear();
            }
        }
        // The kinds handled from here to the last branch do not reach answer, so the request
        // changes nothing in the game.
        if (fault && fault->kind == FaultKind::Unavailable)
        {
            reply = Reply{.status = 503, .headers = {{"Content-Type", "text/plain"}}, .body = "Service Unavailable"};
        }
        else if (fault && fault->kind == FaultKind::Reload)
        {
            reply = html("F5");
        }
        else if (fault && fault->kind == FaultKind::Quest)
        {
            reply = html("QUEST@");
        }
        else if (fault && fault->kind == FaultKind::Refused)
        {
            reply = html("ERR@");
        }
        else if (fault && (fault->kind == FaultKind::Garbage || fault->kind == FaultKind::Empty))
        {
            reply = Reply{
                .status = 200,
                .headers = {{"Content-Type", std::string(HTML)}},
                .body = fault->kind == FaultKind::Garbage ? garbage_bytes() : std::string()};
        }
        else
        {
            // A captcha fault lets the request take its full effect and only then changes the
            // page. The body is already windows-1251, so it is decoded, given the captcha and
            // encoded again.
            reply = answer(request);
            if (fault && fault->kind == FaultKind::Captcha)
            {
                reply.body =
                    common::cp1251::encode(pages::with_captcha(common::cp1251::decode_windows_1251(reply.body)));
            }
        }
        // The Date header follows the world's clock and not the machine's, so it moves with
        // GameWorld::advance.
        const std::string date = battle::http_date(clock.now_ms());
        // The reply is a local value from here on, so filling in the response does not hold up
        // other requests.
        lock.unlock();
        res.status = reply.status;
        res.headers.emplace("Date", date);
        std::string content_type = "application/octet-stream";
        for (const auto& [name, value] : reply.headers)
        {
            // The content type is handed to set_content along with the body. Other headers are
            // emplaced and not overwritten, which keeps repeated names, such as the three
            // Set-Cookie lines of a sign-in.
            if (name == "Content-Type")
            {
                content_type = value;
            }
            else
            {
                res.headers.emplace(name, value);
            }
        }
        res.set_content(reply.body, content_type);
    }
};

// Everything is set up before the server's thread starts: the handlers and limits, the bound port,
// and the task queue that needs the port. A failed bind throws, and no thread is running at that
// point.
GameWorld::GameWorld(WorldOptions options)
    : impl_(std::make_unique<Impl>(options))
{
    // Holds `this`, so the object has to keep its address for as long as the server runs.
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        impl_->serve(req, res);
    };
    // The pattern takes every path and serve tells them apart. Unknown paths are therefore logged
    // and can be given faults like the rest.
    impl_->server.Get(".*", handler);
    impl_->server.Post(".*", handler);
    // Connections are kept, as a game server keeps them, up to a bounded
    // number of requests each.
    impl_->server.set_keep_alive_max_count(KEPT_REQUESTS);
    // An answer's head and body go out in two writes: on a kept connection
    // the body would wait for the client's delayed acknowledgement.
    impl_->server.set_tcp_nodelay(true);
    // The server drops a connection whose request has not come within the
    // keep-alive time, unanswered, and the engine rightly takes that for an
    // unreachable game. On a loaded machine the client's thread can lose
    // several seconds between its connect and its request, more than the
    // library's 5 s; the world waits as long as a hung test may take. The
    // library has the one wait for a first request and a next one alike.
    impl_->server.set_keep_alive_timeout(REQUEST_WAIT.count());
    impl_->server.set_read_timeout(REQUEST_WAIT);
    impl_->server.set_write_timeout(REQUEST_WAIT);
    // The same bound as in record, so the library itself turns a larger body away.
    impl_->server.set_payload_max_length(FORM_BODY_LIMIT);
    int port = 0;
    // Port 0 asks for any free port. Any other number is taken as it is, without falling back on a
    // free one when it is in use.
    if (options.port == 0)
    {
        port = impl_->server.bind_to_any_port("127.0.0.1");
    }
    else if (impl_->server.bind_to_port("127.0.0.1", options.port))
    {
        port = options.port;
    }
    // Covers both ways to fail: the library returns a negative port when it finds none, and a
    // refused fixed port leaves the 0 from above.
    if (port <= 0)
    {
        throw std::runtime_error("game world: cannot bind 127.0.0.1");
    }
    impl_->port = static_cast<std::uint16_t>(port);
    // Has to be set before the thread starts, as listening creates its queue from it. The server
    // takes ownership of the object returned.
    impl_->server.new_task_queue = [port = impl_->port] {
        return new ConnectionThreads(port);
    };
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
    // Waits for the server to run, so that a client can connect as soon as the constructor returns
    // and the destructor's stop() meets a running server.
    while (!impl_->server.is_running())
    {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// The order matters. Stalled answers are woken first, because the server's end joins every worker
// and would wait for them. Joining the server's thread comes last, and the state the workers use
// is destroyed only after that.
GameWorld::~GameWorld()
{
    {
        // The flag is set under the mutex so that a stalled answer cannot miss it between testing
        // it and going to sleep.
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->stop_signal.notify_all();
    impl_->server.stop();
    if (impl_->thread.joinable())
    {
        impl_->thread.join();
    }
}

std::uint16_t GameWorld::port() const
{
    return impl_->port;
}

std::string GameWorld::base_url() const
{
    return "http://127.0.0.1:" + std::to_string(impl_->port);
}

std::string GameWorld::add_character(Character character)
{
    std::lock_guard lock(impl_->mutex);
    if (character.id.empty())
    {
        // Numbered by the characters already there: the first added gets "1000" and the second
        // "1001". An id given by the caller is taken as it is and not compared with the others.
        character.id = std::to_string(1000 + impl_->state.characters.size());
    }
    // A new character is always signed out, whatever the caller put in the field, and has to go
    // through login.
    character.session.clear();
    // Copied before the character is moved into the list, which may leave its id empty.
    std::string id = character.id;
    impl_->state.characters.push_back(std::move(character));
    return id;
}

// Returns a copy taken under the lock: changing it does not change the world, and it does not
// follow later requests. To change a character, use edit.
std::optional<Character> GameWorld::character(std::string_view nick) const
{
    std::lock_guard lock(impl_->mutex);
    auto& characters = impl_->state.characters;
    auto it = std::ranges::find(characters, nick, &Character::nick);
    if (it == characters.end())
    {
        return std::nullopt;
    }
    return *it;
}

// The callback runs with the mutex held, so no request sees a half-made change. It must not call
// methods of this class that lock, such as character or post_chat. Pointers into the state should
// not be kept after it returns.
void GameWorld::edit(const std::function<void(WorldState&)>& change)
{
    std::lock_guard lock(impl_->mutex);
    change(impl_->state);
}

// A copy, so it can be read while the server goes on logging.
std::vector<WorldRequest> GameWorld::requests() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

void GameWorld::clear_requests()
{
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
}

// The line becomes part of the shared chat, and each session gets it with its next chat reply. The
// id returned is the one append_chat gave it.
std::uint32_t GameWorld::post_chat(std::string html)
{
    std::lock_guard lock(impl_->mutex);
    return impl_->append_chat(std::move(html));
}

std::uint64_t GameWorld::now_ms() const
{
    return impl_->clock.now_ms();
}

void GameWorld::advance(std::chrono::milliseconds by)
{
    impl_->clock.advance(by);
}

// There is one observer: a new one replaces the old, and an empty function turns observing off. It
// runs on the connection's thread.
void GameWorld::observe(std::function<void(const WorldRequest&)> observer)
{
    std::lock_guard lock(impl_->mutex);
    impl_->observer = std::move(observer);
}

void GameWorld::script_fault(Fault fault)
{
    // take_fault counts down only after a hit, so a fault queued with a count of 0 would still
    // strike once.
    if (fault.count <= 0)
    {
        return;
    }
    std::lock_guard lock(impl_->mutex);
    impl_->faults.push_back(std::move(fault));
}

// Signs the character out between requests, codes included. The SessionExpired fault does it as a
// request arrives and leaves the codes. An unknown nick is ignored.
void GameWorld::expire_session(std::string_view nick)
{
    std::lock_guard lock(impl_->mutex);
    if (Character* character = impl_->state.by_nick(nick))
    {
        character->session.clear();
        character->codes.clear();
    }
}

// The path is matched whole and without its query. A second handler for the same method and path
// replaces the first. Handlers get the state with the mutex held, so they must not call the
// locking methods of this class.
void GameWorld::on(const std::string& method, const std::string& path, Handler handler)
{
    std::lock_guard lock(impl_->mutex);
    impl_->routes[{method, path}] = std::move(handler);
}

} // namespace test_support::game_world
