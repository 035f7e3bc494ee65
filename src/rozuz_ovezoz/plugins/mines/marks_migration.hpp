#pragma once

// Marks that the active character's "mine" section still holds ("marks")
// move into the mine tiles store; the list is emptied only once the store
// holding them was written. Runs on each activation, before the character's
// stores load.
//
// Thread: any; it takes the settings locks for one read and one save.

#include <filesystem>
#include <memory>

#include "rozuz_ovezoz/settings/activation.hpp"

namespace rozuz_ovezoz::plugins::mines::marks_migration
{

// The publish (both settings records and the sink) and the data folder the
// mine tiles store lies under.
struct Ports
{
    rozuz_ovezoz::settings::activation::PublishPorts publish;
    std::shared_ptr<const std::filesystem::path> data_folder;
};

void migrate_mine_marks(const Ports& ports);

} // namespace rozuz_ovezoz::plugins::mines::marks_migration
