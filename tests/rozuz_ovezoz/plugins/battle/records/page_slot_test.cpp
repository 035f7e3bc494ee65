/*
 * Tests the slot that holds the last battle page read, together with the questions other code asks
 * of it: which fight is stored, which fight is on screen, and whether a settled fight still waits.
 * A reader takes the slot's epoch before it asks for a page and hands that epoch back when
 * storing, so a page that straddles a reset is refused. The slot's version moves when a page is
 * stored, and shared readers keep the page they already hold. The fixture pairs a fresh slot with
 * a proxy state whose current page the tests switch.
 */
#include "rozuz_ovezoz/plugins/battle/records/page_slot.hpp"

#include <gtest/gtest.h>

#include "rozuz_ovezoz/proxy_state/state_fixture.hpp"

namespace page_slot_test
{

namespace
{

using namespace rozuz_ovezoz::plugins::battle::page_slot;
namespace parser = ruzad_ived::plugins::battle::page::parser;
using ruzad_ived::page::PageKind;

class BattlePageSlotTest : public test_support::ProxyStateTest
{
protected:
    // Replaces the proxy's current page under its named lock. The slot does not know what is on
    // screen, so current_fight_key and battle_in_progress take it from here.
    void show(PageKind::Variant kind)
    {
        *rozuz_ovezoz::locks::lock_named(proxy->current_page, rozuz_ovezoz::proxy_state::slot::CURRENT_PAGE) =
            PageKind(kind);
    }

    static parser::Settled settled(parser::SettleKind::Variant kind, std::string fight)
    {
        parser::Settled out;
        out.kind.variant = kind;
        out.fight_id = std::move(fight);
        return out;
    }

    rozuz_ovezoz::proxy_state::SharedProxyState proxy = build();
    BattlePageSlot slot;
};

TEST_F(BattlePageSlotTest, StoresOnlyChangedPagesAndMovesTheVersion)
{
    EXPECT_FALSE(battle_page_snapshot(slot));
    EXPECT_FALSE(battle_page_key(slot));
    parser::InProgress page;
    page.fight_id = "77123";
    page.log = {{"12:01", "a"}, {"12:02", "b"}};
    // The first store moves the version from 0 to 1. The same page stored again returns false and
    // leaves it at 1.
    EXPECT_TRUE(store_battle_page(slot, page, battle_page_epoch(slot)));
    EXPECT_FALSE(store_battle_page(slot, page, battle_page_epoch(slot)));
    EXPECT_EQ(slot.battle_page_version.load(), 1U);
    // The same two log lines in the other order make a different page, so the comparison covers
    // order as well as content and the version goes to 2.
    std::swap(page.log[0], page.log[1]);
    EXPECT_TRUE(store_battle_page(slot, page, battle_page_epoch(slot)));
    EXPECT_EQ(slot.battle_page_version.load(), 2U);
    EXPECT_EQ(battle_page_snapshot(slot), std::optional<BattlePage>(page));
    EXPECT_EQ(battle_page_key(slot), "77123");
}

TEST_F(BattlePageSlotTest, APageReadBeforeASwitchIsNotStoredAfterItsReset)
{
    parser::InProgress before;
    before.fight_id = "3100";
    ASSERT_TRUE(store_battle_page(slot, before, battle_page_epoch(slot)));

    // The old character's next page is asked for; the switch empties the
    // slot before the answer lands.
    const auto read_in = battle_page_epoch(slot);
    parser::InProgress late;
    late.fight_id = "3100";
    late.log = {{"12:05", "удар"}};
    forget_battle_page(slot);
    // Taken after the reset, so the check below covers only the refused store and says nothing of
    // whether the reset moves the version.
    const auto version = slot.battle_page_version.load();
    EXPECT_FALSE(store_battle_page(slot, late, read_in));
    EXPECT_EQ(shared_battle_page(slot), nullptr) << "the other character's fight stays out";
    EXPECT_EQ(slot.battle_page_version.load(), version);

    // A page read for the new character is stored.
    parser::Settled own = settled(parser::SettleKind::Variant::finished, "4200");
    EXPECT_TRUE(store_battle_page(slot, own, battle_page_epoch(slot)));
    EXPECT_EQ(battle_page_key(slot), "4200");
    // An empty slot forgotten again still leaves a page read before it out.
    const auto second = battle_page_epoch(slot);
    // Two resets in a row must not cancel out: an epoch taken before both of them still has to
    // count as old.
    forget_battle_page(slot);
    forget_battle_page(slot);
    EXPECT_FALSE(store_battle_page(slot, late, second));
    EXPECT_EQ(shared_battle_page(slot), nullptr);
}

TEST_F(BattlePageSlotTest, ASharedPageStaysAsItWasReadWhileLaterPagesAreStored)
{
    EXPECT_EQ(shared_battle_page(slot), nullptr);
    parser::InProgress first;
    first.fight_id = "5001";
    first.log = {{"12:01", "a"}};
    (void)store_battle_page(slot, first, battle_page_epoch(slot));
    const auto held = shared_battle_page(slot);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(*held, BattlePage(first));
    // Compares pointers, not contents: readers may tell an unchanged page by its address.
    EXPECT_EQ(shared_battle_page(slot), held) << "an unchanged slot hands out the same page";
    EXPECT_FALSE(store_battle_page(slot, first, battle_page_epoch(slot)));
    EXPECT_EQ(shared_battle_page(slot), held) << "storing an equal page keeps the stored one";

    parser::InProgress second = first;
    second.log.push_back({"12:02", "b"});
    EXPECT_TRUE(store_battle_page(slot, second, battle_page_epoch(slot)));
    // A store must put a new page in place instead of editing the shared one; otherwise a reader
    // holding the first page would see its log grow from one line to two.
    EXPECT_EQ(*held, BattlePage(first)) << "the page read earlier is not the one changed";
    ASSERT_NE(shared_battle_page(slot), nullptr);
    EXPECT_EQ(*shared_battle_page(slot), BattlePage(second));
    EXPECT_EQ(battle_page_snapshot(slot), std::optional<BattlePage>(second));
}

TEST_F(BattlePageSlotTest, CurrentFightKeyNeedsABattlePageWithAFightId)
{
    show(PageKind::Variant::Battle);
    // The web view shows a battle, but no page has been stored yet, so there is no key.
    EXPECT_FALSE(current_fight_key(slot, *proxy));
    (void)store_battle_page(slot, settled(parser::SettleKind::Variant::finished, ""), battle_page_epoch(slot));
    EXPECT_FALSE(current_fight_key(slot, *proxy));
    (void)store_battle_page(slot, settled(parser::SettleKind::Variant::finished, "9"), battle_page_epoch(slot));
    EXPECT_EQ(current_fight_key(slot, *proxy), "9");
    show(PageKind::Variant::Map);
    // Leaving the battle page hides the key from current_fight_key while the stored page stays:
    // battle_page_key still answers "9" below.
    EXPECT_FALSE(current_fight_key(slot, *proxy));
    EXPECT_EQ(battle_page_key(slot), "9");
}

TEST_F(BattlePageSlotTest, BattleInProgressWhileTheSettledPageWaits)
{
    using V = parser::SettleKind::Variant;

    struct Case
    {
        V kind;
        bool waiting;
    };

    // Only the two waiting kinds count as in progress; the other three settled kinds do not, even
    // with the battle page shown and a fight id present.
    const Case cases[] = {
        {V::finished, false},
        {V::waiting_or_timeout, true},
        {V::waiting_end, true},
        {V::finalize, false},
        {V::other, false},
    };
    show(PageKind::Variant::Battle);
    EXPECT_FALSE(battle_in_progress(slot, *proxy));
    for (const Case& c : cases)
    {
        (void)store_battle_page(slot, settled(c.kind, "1"), battle_page_epoch(slot));
        EXPECT_EQ(battle_in_progress(slot, *proxy), c.waiting) << static_cast<int>(c.kind);
    }
    show(PageKind::Variant::Map);
    EXPECT_FALSE(battle_in_progress(slot, *proxy));
    show(PageKind::Variant::Battle);
    (void)store_battle_page(slot, parser::InProgress{}, battle_page_epoch(slot));
    // A stored InProgress page gives false as well: the answer is about a settled page that waits,
    // not about a fight still being fought.
    EXPECT_FALSE(battle_in_progress(slot, *proxy));
}

} // namespace

} // namespace page_slot_test
