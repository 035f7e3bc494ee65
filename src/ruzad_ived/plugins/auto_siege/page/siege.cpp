/*
 * Reads fort pages and ajax reply bytes into plain value structs and picks request actions from
 * them. Reply bytes pass ajax_reply_error first, while a page is decoded and searched for its
 * script globals; the status part then goes to parse_siege_status or parse_fort_status. Those two
 * take an already parsed value and have no error result, because the small readers below turn a
 * missing key or a wrong type into a null pointer, an empty optional or zero. Errors therefore
 * reach a caller only from the functions that take bytes. No state is kept between calls.
 */
#include "ruzad_ived/plugins/auto_siege/page/siege.hpp"

#include "ruzad_ived/page/building.hpp"
#include "ruzad_ived/page/jsglobals.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/page/util.hpp"
#include "ruzad_ived/page/vitals.hpp"
#include "ruzad_ived/plugins/battle/page/parser.hpp"

namespace ruzad_ived::plugins::auto_siege::page::siege
{

namespace
{

using nlohmann::json;

// The pointer refers into `value`, so it must not outlive it. Null stands both for a missing key
// and for a `value` that is no object, which lets callers chain lookups without checking the type
// first.
const json* member(const json& value, std::string_view key)
{
    if (!value.is_object())
    {
        return nullptr;
    }
    const auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
}

std::optional<std::uint64_t> number(const json& value, std::string_view key)
{
    const json* found = member(value, key);
    return found == nullptr ? std::nullopt : ruzad_ived::page::util::json_is_unsigned_int(*found);
}

// Merges "missing", "malformed" and a real 0. Where that difference matters, as with a request's
// id, call `number` instead.
std::uint64_t number_or_zero(const json& value, std::string_view key)
{
    return number(value, key).value_or(0);
}

// Takes the pointer `member` returns, so a missing key passes straight through as none and the
// caller picks the default.
std::optional<std::int64_t> signed_number(const json* value)
{
    return value == nullptr ? std::nullopt : battle::page::parser::json_uint(*value);
}

// An empty array counts as missing, which is what makes the second key in parse_siege_status a
// fallback.
const json* non_empty_array(const json& value, std::string_view key)
{
    const json* found = member(value, key);
    return found != nullptr && found->is_array() && !found->empty() ? found : nullptr;
}

// The reply's "m": each element as text and trimmed, an empty text for one
// that is no text.
std::vector<std::string> messages_of(const json& reply)
{
    std::vector<std::string> out;
    if (const json* m = member(reply, "m"); m != nullptr && m->is_array())
    {
        for (const auto& entry : *m)
        {
            // An unreadable element still adds an empty text, so positions match those in "m". The
            // text made by value_or lives until this statement ends, long enough for the vector's
            // own string to be built.
            out.emplace_back(
                ruzad_ived::page::text::trim(ruzad_ived::page::jsglobals::js_value_to_text(entry).value_or("")));
        }
    }
    return out;
}

} // namespace

SiegeStatus parse_siege_status(const json& value)
{
    SiegeStatus status;
    // The choice depends on the array being non-empty, not on its entries being usable. With
    // "req": [] and "requests": [{"id": 7}] request 7 is read; with "req": [{}] the second key is
    // not looked at and the result has no requests.
    const json* list = non_empty_array(value, "req");
    if (list == nullptr)
    {
        list = non_empty_array(value, "requests");
    }
    if (list != nullptr)
    {
        for (const auto& entry : *list)
        {
            // An entry without a readable id is dropped rather than stored as id 0, since the id
            // later forms the action key. An entry that is no object ends here too.
            const auto id = number(entry, "id");
            if (!id)
            {
                continue;
            }
            SiegeRequest request;
            request.id = *id;
            request.left = number_or_zero(entry, "left");
            request.fight_id = number_or_zero(entry, "fightid");
            if (const json* sign = member(entry, "signname"); sign != nullptr && sign->is_string())
            {
                request.sign_name = sign->get<std::string>();
            }
            status.requests.push_back(std::move(request));
        }
    }
    status.siege_status.value = number_or_zero(value, "siegeStatus");
    status.att_points = number_or_zero(value, "siegeAttPoints");
    status.def_points = number_or_zero(value, "siegeDefPoints");
    status.next_status_time_left = signed_number(member(value, "nextStatusTimeLeft")).value_or(0);
    // An empty optional compares unequal to 1, so a missing or malformed flag reads as not the
    // owner, and so does any number other than 1.
    status.is_owner = number(value, "isOwner") == 1u;
    const json* sign = member(value, "ownerSignId");
    status.owner_is_bots = sign != nullptr && sign->is_string() && sign->get_ref<const std::string&>() == "bots";
    if (const json* owner = member(value, "owner"); owner != nullptr && owner->is_object())
    {
        // Stays empty when the effect is missing or unreadable, so it remains distinct from an
        // effect of 0.
        status.owner_effect = signed_number(member(*owner, "effect"));
    }
    return status;
}

std::optional<std::uint64_t> find_cancel_request(
    std::optional<std::uint64_t> preset,
    const SiegeStatus& status,
    const ruzad_ived::page::ActionMap& actions)
{
    // A preset is returned as it is, without a check that the status still lists it or that a
    // cancel action exists for it.
    if (preset)
    {
        return preset;
    }
    const auto found = find_request_action(status.requests, actions, "cancel");
    return found ? std::optional(found->second) : std::nullopt;
}

std::optional<std::pair<std::string, std::uint64_t>> find_request_action(
    std::span<const SiegeRequest> requests,
    const ruzad_ived::page::ActionMap& actions,
    std::string_view prefix)
{
    if (actions.empty())
    {
        return std::nullopt;
    }
    for (const auto& request : requests)
    {
        // A missing "fightid" was read as 0, so such a request counts as free.
        if (request.fight_id != 0)
        {
            continue;
        }
        // For example, with prefix "cancel", request 5 in fight 9, request 6 whose "cancel_6" text
        // is empty and request 7 whose "cancel_7" has a text, the result is that last text with id
        // 7.
        const std::string key = std::string(prefix) + "_" + std::to_string(request.id);
        if (const auto found = actions.find(key); found != actions.end() && !found->second.empty())
        {
            return std::pair{found->second, request.id};
        }
    }
    return std::nullopt;
}

FortStatus parse_fort_status(const json& value)
{
    FortStatus status;
    status.active = number_or_zero(value, "activeStatus") != 0;
    // The game's own width: the low 32 bits.
    status.total_requests = static_cast<std::uint32_t>(number_or_zero(value, "totalRequests"));
    if (const json* list = member(value, "requests"); list != nullptr && list->is_array())
    {
        // Every entry gives one request, a malformed one with money 0, so the vector is as long as
        // the array. parse_siege_status, in contrast, drops entries.
        for (const auto& entry : *list)
        {
            FortRequest request;
            request.money = number_or_zero(entry, "money");
            if (const json* player = member(entry, "player"); player != nullptr && player->is_string())
            {
                const auto& name = player->get_ref<const std::string&>();
                // Both "" and "0" mean that no player is named.
                request.has_player = !name.empty() && name != "0";
            }
            status.requests.push_back(request);
        }
    }
    return status;
}

std::expected<FortReply, ruzad_ived::page::ajax::AjaxReplyError> parse_fort_requests(std::string_view bytes)
{
    auto value = ruzad_ived::page::ajax::ajax_reply_error(bytes);
    if (!value)
    {
        return std::unexpected(std::move(value.error()));
    }
    FortReply reply;
    const json* s = member(*value, "s");
    // A missing "s" becomes a null value, which parses to an all-default status instead of an
    // error.
    reply.status = parse_fort_status(s == nullptr ? json() : *s);
    if (const json* a = member(*value, "a"); a != nullptr && a->is_object())
    {
        reply.fields =
            ruzad_ived::page::ajax::json_object_to_map(*a).value_or(std::unordered_map<std::string, std::string>{});
    }
    reply.messages = messages_of(*value);
    return reply;
}

// An empty text is still returned; none means only that the key is absent.
std::optional<std::string> fort_up_request(const FortReply& reply)
{
    const auto found = reply.fields.find("upRequest");
    return found == reply.fields.end() ? std::nullopt : std::optional(found->second);
}

namespace
{

// The braced global, or none when the page lacks it; a parse failure is an error.
std::expected<std::optional<json>, std::string> braced_global(std::string_view page, std::string_view name)
{
    const auto literal = ruzad_ived::page::jsglobals::find_js_global(page, name, '{', '}');
    if (!literal)
    {
        // Absence is a success holding an empty optional, so parse_fort_page can require one
        // global and tolerate the lack of another. Callers test the outer result first, then the
        // inner one.
        return std::optional<json>();
    }
    auto value = ruzad_ived::page::jsglobals::parse_js_value(*literal);
    if (!value)
    {
        return std::unexpected(std::move(value.error().message));
    }
    return std::optional<json>(std::move(*value));
}

std::optional<std::string> string_member(const json& value, std::string_view key)
{
    const json* found = member(value, key);
    return found != nullptr && found->is_string() ? std::optional(found->get<std::string>()) : std::nullopt;
}

} // namespace

std::expected<FortPage, std::string> parse_fort_page(std::string_view bytes)
{
    // All the readers below search this decoded text, not the raw bytes.
    const std::string page = ruzad_ived::page::text::decode_cp1251(bytes);
    auto status = braced_global(page, "objStatus");
    if (!status)
    {
        return std::unexpected(std::move(status.error()));
    }
    // The checks run in a fixed order and the first failure is returned: a page lacking both
    // "objStatus" and "objActions" reports "objStatus".
    if (!*status)
    {
        return std::unexpected(ruzad_ived::page::text::PageParseError::missing_marker("objStatus").text());
    }
    auto actions = ruzad_ived::page::building::read_obj_actions(page);
    if (!actions)
    {
        return std::unexpected(actions.error().text());
    }
    auto info = braced_global(page, "objInfo");
    if (!info)
    {
        return std::unexpected(std::move(info.error()));
    }
    FortPage out;
    out.status = parse_siege_status(**status);
    out.actions = std::move(*actions);
    // An "objInfo" that parses to something other than an object is treated like a missing one.
    if (*info && (*info)->is_object())
    {
        out.name = string_member(**info, "name");
        out.owner_name = string_member(**info, "ownerName");
        out.effect_name = string_member(**info, "effectName");
    }
    out.vitals = ruzad_ived::page::vitals::parse_inshp(page);
    return out;
}

std::expected<OutpostReply, ruzad_ived::page::ajax::AjaxReplyError> parse_outpost_reply(std::string_view bytes)
{
    auto value = ruzad_ived::page::ajax::ajax_reply_error(bytes);
    if (!value)
    {
        return std::unexpected(std::move(value.error()));
    }
    // Without this check a root of another type would pass as a reply full of defaults, because
    // every lookup on it would find nothing.
    if (!value->is_object())
    {
        return std::unexpected(ruzad_ived::page::ajax::AjaxReplyError{
            ruzad_ived::page::ajax::AjaxReplyError::NotJson{"expected an outpost reply object"}});
    }
    OutpostReply reply;
    if (const json* r = member(*value, "r"))
    {
        reply.ok = ruzad_ived::page::jsglobals::js_value_to_text(*r) == "1";
        // Found only when "r" is an object. A plain "r": 1 sets `ok` and leaves the request id
        // empty.
        if (const json* id = member(*r, "requestId"))
        {
            reply.request_id = ruzad_ived::page::util::json_is_unsigned_int(*id);
        }
    }
    const json* s = member(*value, "s");
    reply.status = parse_siege_status(s == nullptr ? json() : *s);
    if (const json* a = member(*value, "a"); a != nullptr && a->is_object())
    {
        reply.actions = ruzad_ived::page::ajax::json_object_to_map(*a).value_or(ruzad_ived::page::ActionMap{});
    }
    reply.messages = messages_of(*value);
    return reply;
}

} // namespace ruzad_ived::plugins::auto_siege::page::siege
