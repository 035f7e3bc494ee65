#include "rozuz_ovezoz/plugins/global_chat/frames.hpp"

#include <array>
#include <span>
#include <type_traits>
#include <utility>

#include "common/record_reader.hpp"

namespace rozuz_ovezoz::plugins::global_chat::frames
{

namespace
{

namespace rr = common::record_reader;
using nlohmann::json;
using rr::EnumName;
using rr::Record;
using rr::Result;

constexpr std::array<EnumName<ChatRole>, 2> ROLE_NAMES{{{"owner", ChatRole::Owner}, {"mod", ChatRole::Mod}}};

constexpr std::array<std::string_view, ERROR_CODE_COUNT> ERROR_WIRE_NAMES{
    "auth_failed",
    "auth_unavailable",
    "auth_throttled",
    "banned",
    "muted",
    "rate_limited",
    "too_long",
    "too_many_smileys",
    "empty",
    "bad_frame",
    "version",
    "too_many_connections",
    "no_session",
    "forbidden",
    "bad_target",
    "not_present",
    "recipient_outdated",
    "recheck_failed",
};

constexpr std::array<std::string_view, ERROR_CODE_COUNT> ERROR_LOG_NAMES{
    "AuthFailed",
    "AuthUnavailable",
    "AuthThrottled",
    "Banned",
    "Muted",
    "RateLimited",
    "TooLong",
    "TooManySmileys",
    "Empty",
    "BadFrame",
    "Version",
    "TooManyConnections",
    "NoSession",
    "Forbidden",
    "BadTarget",
    "NotPresent",
    "RecipientOutdated",
    "RecheckFailed",
};

constexpr std::array<EnumName<NoticeKind>, 5> NOTICE_NAMES{{
    {"muted", NoticeKind::Muted},
    {"banned", NoticeKind::Banned},
    {"unmuted", NoticeKind::Unmuted},
    {"unbanned", NoticeKind::Unbanned},
    {"roulette", NoticeKind::Roulette},
}};

constexpr std::array<EnumName<LogAction>, 6> LOG_ACTION_NAMES{{
    {"mute", LogAction::Mute},
    {"ban", LogAction::Ban},
    {"unmute", LogAction::Unmute},
    {"unban", LogAction::Unban},
    {"grant", LogAction::Grant},
    {"revoke", LogAction::Revoke},
}};

constexpr std::array<std::string_view, 4> MOD_ACTION_NAMES{"mute", "ban", "unmute", "unban"};

// Records of the chat wire are objects only (no positional form).
Result<Record> open_object(const json& value, std::span<const std::string_view> fields, std::string_view what)
{
    if (!value.is_object())
    {
        return std::unexpected(rr::invalid_type(value, what));
    }
    return Record::open(value, fields);
}

Result<std::string> text(const json& value)
{
    return rr::read_text(value);
}

Result<std::uint64_t> u64(const json& value)
{
    return rr::read_integer<std::uint64_t>(value);
}

Result<std::uint32_t> u32(const json& value)
{
    return rr::read_integer<std::uint32_t>(value);
}

Result<std::uint8_t> u8(const json& value)
{
    return rr::read_integer<std::uint8_t>(value);
}

Result<ChatRole> role(const json& value)
{
    return rr::read_enum<ChatRole>(value, ROLE_NAMES);
}

Result<ErrorCode> error_code(const json& value)
{
    if (!value.is_string())
    {
        return std::unexpected(rr::invalid_type(value, "a variant name"));
    }
    if (auto code = error_code_from_wire(value.get_ref<const std::string&>()))
    {
        return *code;
    }
    return std::unexpected(rr::unknown_variant(value.get_ref<const std::string&>(), ERROR_WIRE_NAMES));
}

constexpr std::string_view CLAN_FIELDS[] = {"name", "sign"};

Result<Clan> clan(const json& value)
{
    auto record = open_object(value, CLAN_FIELDS, "struct Clan");
    if (!record)
    {
        return std::unexpected(record.error());
    }
    Clan out{.name = record->required("name", text), .sign = record->required("sign", text)};
    return record->finish(std::move(out));
}

constexpr std::string_view PLAYER_FIELDS[] = {"nick", "level", "align", "clan", "role"};

Result<Player> player(const json& value)
{
    auto record = open_object(value, PLAYER_FIELDS, "struct Player");
    if (!record)
    {
        return std::unexpected(record.error());
    }
    Player out;
    out.nick = record->required("nick", text);
    out.level = record->required("level", u32);
    out.align = record->required("align", u8);
    out.clan = record->optional("clan", clan);
    out.role = record->optional("role", role);
    return record->finish(std::move(out));
}

constexpr std::string_view LIMITS_FIELDS[] =
    {"max_len", "max_smileys", "rate_per_sec", "burst", "trade_every", "recheck_every"};

Result<Limits> limits(const json& value)
{
    auto record = open_object(value, LIMITS_FIELDS, "struct Limits");
    if (!record)
    {
        return std::unexpected(record.error());
    }
    Limits out;
    out.max_len = record->required("max_len", u64);
    out.max_smileys = record->required("max_smileys", u64);
    out.rate_per_sec = record->required("rate_per_sec", u32);
    out.burst = record->required("burst", u32);
    out.trade_every = record->optional("trade_every", u64);
    out.recheck_every = record->optional("recheck_every", u64);
    return record->finish(std::move(out));
}

constexpr std::string_view SANCTION_FIELDS[] = {"nick", "until", "at", "reason", "by"};

Result<Sanction> sanction(const json& value)
{
    auto record = open_object(value, SANCTION_FIELDS, "struct Sanction");
    if (!record)
    {
        return std::unexpected(record.error());
    }
    Sanction out;
    out.nick = record->required("nick", text);
    out.until = record->optional("until", u64);
    out.at = record->required("at", u64);
    out.reason = record->optional("reason", text);
    out.by = record->optional("by", text);
    return record->finish(std::move(out));
}

constexpr std::string_view GRANT_FIELDS[] = {"nick", "at", "by"};

Result<ModGrant> mod_grant(const json& value)
{
    auto record = open_object(value, GRANT_FIELDS, "struct ModGrant");
    if (!record)
    {
        return std::unexpected(record.error());
    }
    ModGrant out;
    out.nick = record->required("nick", text);
    out.at = record->required("at", u64);
    out.by = record->optional("by", text);
    return record->finish(std::move(out));
}

constexpr std::string_view LOG_ENTRY_FIELDS[] = {"n", "at", "by", "action", "nick", "secs", "reason"};

Result<LogEntry> log_entry(const json& value)
{
    auto record = open_object(value, LOG_ENTRY_FIELDS, "struct LogEntry");
    if (!record)
    {
        return std::unexpected(record.error());
    }
    LogEntry out;
    out.n = record->required("n", u64);
    out.at = record->required("at", u64);
    out.by = record->required("by", text);
    out.action =
        record->required("action", [](const json& v) { return rr::read_enum<LogAction>(v, LOG_ACTION_NAMES); });
    out.nick = record->required("nick", text);
    out.secs = record->optional("secs", u64);
    out.reason = record->optional("reason", text);
    return record->finish(std::move(out));
}

// ---- Frame kinds -------------------------------------------------------------

constexpr std::string_view HELLO_FIELDS[] = {"v", "you", "roster", "seq", "limits"};
constexpr std::string_view LINE_FIELDS[] = {"seq", "from", "text", "at", "nonce", "roll"};
constexpr std::string_view WHISPER_FIELDS[] = {"from", "to", "text", "at", "nonce"};
constexpr std::string_view PLAYER_EVENT_FIELDS[] = {"seq", "player"};
constexpr std::string_view LEAVE_FIELDS[] = {"seq", "nick"};
constexpr std::string_view ERROR_FIELDS[] = {"code", "detail", "retry_after", "until", "id"};
constexpr std::string_view NOTICE_FIELDS[] = {"seq", "kind", "nick", "until", "secs"};
constexpr std::string_view ACK_FIELDS[] = {"id"};
constexpr std::string_view MOD_STATE_FIELDS[] = {"id", "bans", "mutes", "mods"};
constexpr std::string_view MOD_LOG_FIELDS[] = {"id", "entries", "more"};

template <class L>
void read_line(Record& record, L& out)
{
    out.seq = record.required("seq", u64);
    out.from = record.required("from", text);
    out.text = record.required("text", text);
    out.at = record.required("at", u64);
    out.nonce = record.optional("nonce", text);
    out.roll = record.optional("roll", u8);
}

std::optional<ServerFrame> decode(std::string_view tag, const json& value)
{
    auto read = [&](std::span<const std::string_view> fields, auto&& fill) -> std::optional<ServerFrame> {
        auto record = Record::open(value, fields);
        if (!record)
        {
            return std::nullopt;
        }
        auto frame = fill(*record);
        if (record->failed())
        {
            return std::nullopt;
        }
        return ServerFrame{std::move(frame)};
    };
    if (tag == "hello")
    {
        return read(HELLO_FIELDS, [](Record& r) {
            server::Hello f;
            f.v = r.required("v", u32);
            f.you = r.required("you", player);
            f.roster = r.required("roster", rr::list_of(player));
            f.seq = r.required("seq", u64);
            f.limits = r.required("limits", limits);
            return f;
        });
    }
    if (tag == "msg")
    {
        return read(LINE_FIELDS, [](Record& r) {
            server::Msg f;
            read_line(r, f);
            return f;
        });
    }
    if (tag == "trade")
    {
        return read(LINE_FIELDS, [](Record& r) {
            server::Trade f;
            read_line(r, f);
            return f;
        });
    }
    if (tag == "whisper")
    {
        return read(WHISPER_FIELDS, [](Record& r) {
            server::Whisper f;
            f.from = r.required("from", text);
            f.to = r.required("to", text);
            f.text = r.required("text", text);
            f.at = r.required("at", u64);
            f.nonce = r.optional("nonce", text);
            return f;
        });
    }
    if (tag == "join" || tag == "update")
    {
        const bool join = tag == "join";
        return read(PLAYER_EVENT_FIELDS, [join](Record& r) -> ServerFrame {
            const auto seq = r.required("seq", u64);
            auto p = r.required("player", player);
            if (join)
            {
                return server::Join{.seq = seq, .player = std::move(p)};
            }
            return server::Update{.seq = seq, .player = std::move(p)};
        });
    }
    if (tag == "leave")
    {
        return read(LEAVE_FIELDS, [](Record& r) {
            server::Leave f;
            f.seq = r.required("seq", u64);
            f.nick = r.required("nick", text);
            return f;
        });
    }
    if (tag == "error")
    {
        return read(ERROR_FIELDS, [](Record& r) {
            server::Error f;
            f.code = r.required("code", error_code);
            f.detail = r.optional("detail", text);
            f.retry_after = r.optional("retry_after", u64);
            f.until = r.optional("until", u64);
            f.id = r.optional("id", text);
            return f;
        });
    }
    if (tag == "pong")
    {
        return ServerFrame{server::Pong{}};
    }
    if (tag == "notice")
    {
        return read(NOTICE_FIELDS, [](Record& r) {
            server::Notice f;
            f.seq = r.required("seq", u64);
            f.kind = r.required("kind", [](const json& v) { return rr::read_enum<NoticeKind>(v, NOTICE_NAMES); });
            f.nick = r.required("nick", text);
            f.until = r.optional("until", u64);
            f.secs = r.optional("secs", u64);
            return f;
        });
    }
    if (tag == "ack")
    {
        return read(ACK_FIELDS, [](Record& r) { return server::Ack{.id = r.optional("id", text)}; });
    }
    if (tag == "mod_state")
    {
        return read(MOD_STATE_FIELDS, [](Record& r) {
            server::ModState f;
            f.id = r.optional("id", text);
            f.bans = r.required("bans", rr::list_of(sanction));
            f.mutes = r.required("mutes", rr::list_of(sanction));
            f.mods = r.required("mods", rr::list_of(mod_grant));
            return f;
        });
    }
    if (tag == "mod_log")
    {
        return read(MOD_LOG_FIELDS, [](Record& r) {
            server::ModLog f;
            f.id = r.optional("id", text);
            f.entries = r.required("entries", rr::list_of(log_entry));
            f.more = r.required("more", rr::read_bool);
            return f;
        });
    }
    return std::nullopt;
}

// ---- Writing -----------------------------------------------------------------

// The compact JSON string of a text: quotes, backslashes and control
// characters escaped, everything else copied as UTF-8 bytes.
void put_text(std::string& out, std::string_view value)
{
    static constexpr char HEX[] = "0123456789abcdef";
    out.push_back('"');
    for (const char c : value)
    {
        const auto byte = static_cast<unsigned char>(c);
        switch (c)
        {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20)
                {
                    out += "\\u00";
                    out.push_back(HEX[byte >> 4]);
                    out.push_back(HEX[byte & 0x0f]);
                }
                else
                {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
}

class FrameWriter
{
public:
    explicit FrameWriter(std::string_view tag)
    {
        out_.reserve(128);
        out_ += "{\"t\":";
        put_text(out_, tag);
    }

    FrameWriter& text(std::string_view key, std::string_view value)
    {
        start(key);
        put_text(out_, value);
        return *this;
    }

    FrameWriter& text(std::string_view key, const std::optional<std::string>& value)
    {
        if (value)
        {
            text(key, std::string_view(*value));
        }
        return *this;
    }

    FrameWriter& number(std::string_view key, std::uint64_t value)
    {
        start(key);
        out_ += std::to_string(value);
        return *this;
    }

    FrameWriter& number(std::string_view key, const std::optional<std::uint64_t>& value)
    {
        if (value)
        {
            number(key, *value);
        }
        return *this;
    }

    std::string finish()
    {
        out_.push_back('}');
        return std::move(out_);
    }

private:
    void start(std::string_view key)
    {
        out_.push_back(',');
        put_text(out_, key);
        out_.push_back(':');
    }

    std::string out_;
};

template <class... F>
struct Overloaded : F...
{
    using F::operator()...;
};

} // namespace

std::string_view role_name(ChatRole role) noexcept
{
    return role == ChatRole::Owner ? "owner" : "mod";
}

std::string_view error_code_wire_name(ErrorCode code) noexcept
{
    return ERROR_WIRE_NAMES[static_cast<std::size_t>(code)];
}

std::string_view error_code_log_name(ErrorCode code) noexcept
{
    return ERROR_LOG_NAMES[static_cast<std::size_t>(code)];
}

std::optional<ErrorCode> error_code_from_wire(std::string_view name) noexcept
{
    for (std::size_t i = 0; i < ERROR_WIRE_NAMES.size(); ++i)
    {
        if (ERROR_WIRE_NAMES[i] == name)
        {
            return static_cast<ErrorCode>(i);
        }
    }
    return std::nullopt;
}

std::string_view log_action_name(LogAction action) noexcept
{
    return LOG_ACTION_NAMES[static_cast<std::size_t>(action)].text;
}

std::string_view mod_action_name(ModAction action) noexcept
{
    return MOD_ACTION_NAMES[static_cast<std::size_t>(action)];
}

std::optional<ModAction> mod_action_from_name(std::string_view name) noexcept
{
    for (std::size_t i = 0; i < MOD_ACTION_NAMES.size(); ++i)
    {
        if (MOD_ACTION_NAMES[i] == name)
        {
            return static_cast<ModAction>(i);
        }
    }
    return std::nullopt;
}

std::optional<ServerFrame> decode_frame_value(const nlohmann::json& value)
{
    if (!value.is_object())
    {
        return std::nullopt;
    }
    const auto tag = value.find("t");
    if (tag == value.end() || !tag->is_string())
    {
        return std::nullopt;
    }
    try
    {
        return decode(tag->get_ref<const std::string&>(), value);
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
}

std::optional<ServerFrame> parse_server_frame(std::string_view text)
{
    if (text.size() > MAX_FRAME_BYTES)
    {
        return std::nullopt;
    }
    // A key given twice makes the frame unreadable where it is read; inside a
    // member that is skipped, whatever it holds, nothing is looked at.
    auto value = rr::parse_marking_repeats(text);
    if (!value)
    {
        return std::nullopt;
    }
    return decode_frame_value(*value);
}

std::string encode_client_frame(const ClientFrame& frame)
{
    return std::visit(
        Overloaded{
            [](const client::Auth& f) {
                return FrameWriter("auth")
                    .number("v", f.v)
                    .text("nick", std::string_view(f.nick))
                    .text("cookie", std::string_view(f.cookie))
                    .text("client", std::string_view(f.client))
                    .finish();
            },
            [](const client::Send& f) {
                return FrameWriter("send").text("text", std::string_view(f.text)).text("nonce", f.nonce).finish();
            },
            [](const client::Whisper& f) {
                return FrameWriter("whisper")
                    .text("to", std::string_view(f.to))
                    .text("text", std::string_view(f.text))
                    .text("nonce", f.nonce)
                    .finish();
            },
            [](const client::Trade& f) {
                return FrameWriter("trade").text("text", std::string_view(f.text)).text("nonce", f.nonce).finish();
            },
            [](const client::Ping&) { return FrameWriter("ping").finish(); },
            [](const client::Bye&) { return FrameWriter("bye").finish(); },
            [](const client::Recheck& f) {
                return FrameWriter("recheck").text("cookie", std::string_view(f.cookie)).text("id", f.id).finish();
            },
            [](const client::Mod& f) {
                return FrameWriter("mod")
                    .text("action", mod_action_name(f.action))
                    .text("nick", std::string_view(f.nick))
                    .number("secs", f.secs)
                    .text("reason", f.reason)
                    .text("id", f.id)
                    .finish();
            },
            [](const client::Grant& f) {
                return FrameWriter("grant").text("nick", std::string_view(f.nick)).text("id", f.id).finish();
            },
            [](const client::Revoke& f) {
                return FrameWriter("revoke").text("nick", std::string_view(f.nick)).text("id", f.id).finish();
            },
            [](const client::ModState& f) { return FrameWriter("mod_state").text("id", f.id).finish(); },
            [](const client::ModLog& f) {
                return FrameWriter("mod_log").number("before", f.before).text("id", f.id).finish();
            },
        },
        frame);
}

ClientFrame auth_frame(std::string_view nick, std::string_view cookie)
{
    return client::Auth{.nick = std::string(nick), .cookie = std::string(cookie)};
}

nlohmann::ordered_json sanction_to_json(const Sanction& sanction)
{
    nlohmann::ordered_json out;
    out["nick"] = sanction.nick;
    if (sanction.until)
    {
        out["until"] = *sanction.until;
    }
    out["at"] = sanction.at;
    if (sanction.reason)
    {
        out["reason"] = *sanction.reason;
    }
    if (sanction.by)
    {
        out["by"] = *sanction.by;
    }
    return out;
}

nlohmann::ordered_json mod_grant_to_json(const ModGrant& grant)
{
    nlohmann::ordered_json out;
    out["nick"] = grant.nick;
    out["at"] = grant.at;
    if (grant.by)
    {
        out["by"] = *grant.by;
    }
    return out;
}

nlohmann::ordered_json log_entry_to_json(const LogEntry& entry)
{
    nlohmann::ordered_json out;
    out["n"] = entry.n;
    out["at"] = entry.at;
    out["by"] = entry.by;
    out["action"] = log_action_name(entry.action);
    out["nick"] = entry.nick;
    if (entry.secs)
    {
        out["secs"] = *entry.secs;
    }
    if (entry.reason)
    {
        out["reason"] = *entry.reason;
    }
    return out;
}

nlohmann::ordered_json player_to_json(const Player& player)
{
    nlohmann::ordered_json out;
    out["nick"] = player.nick;
    out["level"] = player.level;
    out["align"] = player.align;
    if (player.clan)
    {
        out["clan"] = nlohmann::ordered_json{{"name", player.clan->name}, {"sign", player.clan->sign}};
    }
    if (player.role)
    {
        out["role"] = role_name(*player.role);
    }
    return out;
}

} // namespace rozuz_ovezoz::plugins::global_chat::frames
