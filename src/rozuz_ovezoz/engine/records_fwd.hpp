#pragma once

// The features' records that the engine's shared bundles hold by name only:
// each is defined in its feature's own header, which only the sources that
// read the record include.

namespace rozuz_ovezoz::plugins::slot_machine
{
struct SlotMachineRecord;
}

namespace rozuz_ovezoz::plugins::inventory
{
struct InventoryRecord;
}

namespace rozuz_ovezoz::plugins::battle
{
struct BattleRecord;
}

namespace rozuz_ovezoz::action_queue
{
struct DeferredRecord;
}

namespace rozuz_ovezoz::plugins::battle_log::journal
{
struct BattleJournalStore;
}
