// The JSON form of a `BattlePage`, as the front end receives it.

#include <optional>

#include "ruzad_ived/plugins/battle/page/parser.hpp"

namespace ruzad_ived::plugins::battle::page::parser
{

namespace
{

using nlohmann::ordered_json;

// An absent value is written as null instead of being left out, so the key is there either way. A
// present one is converted by the `to_json` overload for its type.
template <class T>
ordered_json optional_json(const std::optional<T>& value)
{
    return value ? ordered_json(*value) : ordered_json(nullptr);
}

// `ordered_json` keeps insertion order, so the order of these statements is the key order of the
// output. Nested structures and lists are converted through the `to_json` overloads below.
void put_in_progress(ordered_json& out, const InProgress& page)
{
    out["phase"] = "in_progress";
    out["own"] = page.own;
    out["enemy"] = page.enemy;
    out["own_group"] = page.own_group;
    out["enemy_group"] = page.enemy_group;
    out["turn"] = page.turn;
    out["magic"] = page.magic;
    out["stand_in"] = page.stand_in;
    out["block_stance"] = page.block_stance;
    out["trauma"] = page.trauma;
    out["can_give_up"] = page.can_give_up;
    out["carve"] = optional_json(page.carve);
    out["fight_id"] = page.fight_id;
    out["log"] = page.log;
    out["log_seq"] = page.log_seq;
    out["damage_dealt"] = optional_json(page.damage_dealt);
}

// Shares several keys with the in-progress form, but `own` can be null here. A reader should look
// at "phase" before relying on the other keys.
void put_settled(ordered_json& out, const Settled& page)
{
    out["phase"] = "settled";
    out["kind"] = page.kind;
    out["own"] = optional_json(page.own);
    out["end"] = optional_json(page.end);
    out["timeout"] = optional_json(page.timeout);
    out["finalize"] = optional_json(page.finalize);
    out["carve"] = optional_json(page.carve);
    out["own_damage"] = optional_json(page.own_damage);
    out["trauma"] = page.trauma;
    out["fight_id"] = page.fight_id;
    out["log"] = page.log;
}

} // namespace

// Exactly one of the two writers runs and sets "phase", the key that tells the forms apart.
// `std::get` throws if the page holds neither alternative, so a new page type needs its own branch
// here.
ordered_json battle_page_json(const BattlePage& page)
{
    ordered_json out = ordered_json::object();
    if (const auto* in_progress = std::get_if<InProgress>(&page))
    {
        put_in_progress(out, *in_progress);
    }
    else
    {
        put_settled(out, std::get<Settled>(page));
    }
    return out;
}

// The library finds these overloads by argument-dependent lookup, so each must keep the name
// `to_json`, this parameter order and the namespace of its type. A braced list of pairs that each
// start with a string becomes a JSON object.
void to_json(ordered_json& out, const Combatant& value)
{
    out = ordered_json{
        {"name", value.name},
        {"hp", value.hp},
        {"hp_max", value.hp_max},
        {"mp", value.mp},
        {"mp_max", value.mp_max},
        {"level", value.level},
        {"fatigue_pct", value.fatigue_pct},
    };
}

// `level` is null for members that `read_group_members` read from the short shape, which has no
// level.
void to_json(ordered_json& out, const GroupMember& value)
{
    out = ordered_json{
        {"kind", value.kind},
        {"name", value.name},
        {"level", optional_json(value.level)},
        {"hp", value.hp},
        {"hp_max", value.hp_max},
        {"uid", value.uid},
    };
}

// `mana_cap` is null when the page gave null for it, so no cap and a cap of 0 stay distinct.
void to_json(ordered_json& out, const TurnParams& value)
{
    out = ordered_json{
        {"vcode", value.vcode},
        {"enemy", value.enemy},
        {"group", value.group},
        {"inf_bot", value.inf_bot},
        {"inf_zb", value.inf_zb},
        {"lev_bot", value.lev_bot},
        {"ftr", value.ftr},
        {"action_points", value.action_points},
        {"mana_cap", optional_json(value.mana_cap)},
        {"od_offset", value.od_offset},
        {"change_enemy_count", value.change_enemy_count},
    };
}

// The JSON type depends on the variant: `BSlot` and `MSlot` are plain strings, while `USlot` is an
// object such as {"USlot": {"aimed": false}}. A consumer has to handle both.
void to_json(ordered_json& out, const SlotKind& value)
{
    switch (value.variant)
    {
        case SlotKind::Variant::USlot:
            out = ordered_json::object();
            // Even a single pair becomes an object here, because the inner list has two elements
            // and the first is a string.
            out["USlot"] = ordered_json{{"aimed", value.aimed}};
            return;
        case SlotKind::Variant::BSlot:
            out = "BSlot";
            return;
        case SlotKind::Variant::MSlot:
            out = "MSlot";
            return;
    }
}

// `kind` goes through the `SlotKind` overload and may be a string or an object. `pos_type` carries
// the catalog class itself, which still separates the classes that `slot_kind` merges into
// `MSlot`.
void to_json(ordered_json& out, const MagicSlot& value)
{
    out = ordered_json{
        {"slot", value.slot},
        {"id", value.id},
        {"alchemy", value.alchemy},
        {"name", value.name},
        {"kind", value.kind},
        {"pos_type", value.pos_type},
        {"mp_cost", value.mp_cost},
        {"od_cost", value.od_cost},
    };
}

void to_json(ordered_json& out, const LogLine& value)
{
    out = ordered_json{{"time", value.time}, {"text", value.text}};
}

void to_json(ordered_json& out, const CarveOffer& value)
{
    out = ordered_json{
        {"kind", value.kind},
        {"p", value.p},
        {"uid", value.uid},
        {"s", value.s},
        {"m", value.m},
        {"vcode", value.vcode},
    };
}

// `captcha_code` is the one key here that can be null; the others are written from plain values.
void to_json(ordered_json& out, const FightEnd& value)
{
    out = ordered_json{
        {"fexp", value.fexp},
        {"fres", value.fres},
        {"vcode", value.vcode},
        {"ftype", value.ftype},
        {"captcha_code", optional_json(value.captcha_code)},
        {"protection_sec", value.protection_sec},
        {"min1", value.min1},
        {"max1", value.max1},
        {"min2", value.min2},
        {"max2", value.max2},
        {"sum1", value.sum1},
        {"sum2", value.sum2},
    };
}

void to_json(ordered_json& out, const TimeoutClaim& value)
{
    out = ordered_json{{"vcode", value.vcode}, {"gr", value.gr}};
}

void to_json(ordered_json& out, const FinalizeStep& value)
{
    out = ordered_json{{"st", value.st}, {"vcode", value.vcode}};
}

// Named variants become strings, and `other` becomes an object that keeps the numeric code, so
// code 7 gives {"other": 7}. There is no default branch: a variant added without a case would
// leave `out` as it was passed in.
void to_json(ordered_json& out, const SettleKind& value)
{
    switch (value.variant)
    {
        case SettleKind::Variant::finished:
            out = "finished";
            return;
        case SettleKind::Variant::waiting_or_timeout:
            out = "waiting_or_timeout";
            return;
        case SettleKind::Variant::waiting_end:
            out = "waiting_end";
            return;
        case SettleKind::Variant::finalize:
            out = "finalize";
            return;
        case SettleKind::Variant::other:
            out = ordered_json::object();
            out["other"] = value.code;
            return;
    }
}

} // namespace ruzad_ived::plugins::battle::page::parser
