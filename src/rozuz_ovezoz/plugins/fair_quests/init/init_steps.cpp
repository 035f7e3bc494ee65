// The fair quests' steps for the sequences, over the context's fair-quest
// state. Part of the composition root, as the feature's other init files are.
//
// Thread: any; the steps hold a copy of the state's handle.

#include "rozuz_ovezoz/engine/ports_sequences.hpp"
#include "rozuz_ovezoz/plugins/fair_quests/steps.hpp"

namespace rozuz_ovezoz::engine
{

void add_fair_quest_steps(const context::EngineContext& context, sequences::ports::FeatureSteps& steps)
{
    namespace fair = plugins::fair_quests::steps;
    namespace seq = ruzad_ived::plugins::sequences::records;
    using sequences::waits::RunContext;
    const auto state = context.fair_quests;
    steps.check_fair_quests = [state](RunContext& run, const seq::CheckFairQuests& step) {
        return fair::check_fair_quests(run, step, *state);
    };
    steps.fair_shop_buy = [state](RunContext& run, const seq::FairShopBuy&) {
        return fair::fair_shop_buy(run, *state);
    };
    steps.count_fair_items = [state](RunContext& run, const seq::CountFairItems&) {
        return fair::count_fair_items(run, *state);
    };
    steps.take_fair_quests = [state](RunContext& run, const seq::TakeFairQuests&) {
        return fair::take_fair_quests(run, *state);
    };
    steps.hand_in_fair_quests = [state](RunContext& run, const seq::HandInFairQuests&, bool refresh_after) {
        return fair::hand_in_fair_quests(run, refresh_after, *state);
    };
    steps.reset_fair_quests = [state] {
        plugins::fair_quests::quest_state::reset_fair_quest_state(*state);
    };
}

} // namespace rozuz_ovezoz::engine
