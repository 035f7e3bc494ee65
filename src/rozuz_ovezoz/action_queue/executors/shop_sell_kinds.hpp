#pragma once

// The action kinds of selling in the shops: each request with its one-shot
// reply and the outcomes it answers. The queue's variant lists the requests.
//
// Thread: any sender; one dispatcher task.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "rozuz_ovezoz/action_queue/kinds.hpp"
#include "runtime/oneshot.hpp"
#include "ruzad_ived/page/shop.hpp"

namespace rozuz_ovezoz::action_queue::executors::shop_sell_kinds
{

struct ShopSellOpen
{};

struct ShopSellList
{
    std::string vcode;
    std::uint32_t pg_id = 0;
    std::uint32_t cat_id = 0;
};

// The listing row of the item sold, as far as the sale uses it.
struct ShopSellRow
{
    std::string vcode;
    std::uint64_t uid = 0;
    // NV per unit.
    double price = 0;
};

struct ShopSellItems
{
    ShopSellRow row;
    std::uint32_t count = 0;
    std::uint32_t cat_id = 0;
    std::uint32_t pg_id = 0;
};

using ShopSellKind = std::variant<ShopSellOpen, ShopSellList, ShopSellItems>;

struct ShopShell
{
    std::uint32_t pg_id = 0;
    std::string code;
    bool operator==(const ShopShell&) const = default;
};

struct ShopAnswer
{
    ruzad_ived::page::shop::ShopReply reply;
    bool operator==(const ShopAnswer&) const = default;
};

struct ShopSellFailed
{
    std::string text;
    bool operator==(const ShopSellFailed&) const = default;
};

using ShopSellReply = std::variant<ShopShell, ShopAnswer, ShopSellFailed>;

struct ShopSell
{
    static constexpr kinds::ActionKind KIND{"ShopSell", "", false};
    ShopSellKind kind = ShopSellOpen{};
    rt::OneshotSender<ShopSellReply> reply;
};

void perform(Performer& performer, ShopSell& action);

} // namespace rozuz_ovezoz::action_queue::executors::shop_sell_kinds
