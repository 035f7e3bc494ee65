/*
 * Turns the "doctor" section of the plugin settings into one JSON config message and sends it to
 * the doctor's channel when the config gate lets it through.
 */
#include "rozuz_ovezoz/plugins/doctor/settings_push.hpp"

#include "ruzad_ived/plugins/doctor/settings/doctor_auto_heal.hpp"

namespace rozuz_ovezoz::plugins::doctor::settings_push
{

namespace
{

namespace config_gates = rozuz_ovezoz::tasks::config_gates;
namespace sync = rozuz_ovezoz::settings::sync;
using nlohmann::json;
using sync::config_message;
using sync::send;

} // namespace

void push_doctor(const Ports& ports, const ruzad_ived::settings::SectionMap& plugins)
{
    namespace heal = ruzad_ived::plugins::doctor::settings::doctor_auto_heal;
    auto found = plugins.find("doctor");
    // With no "doctor" section the parser gets a null pointer, and the resulting config still goes
    // on to the gate like any other.
    const auto read = heal::parse_doctor_auto_heal(found != plugins.end() ? &found->second : nullptr);
    json grades = json::array();
    for (const heal::TraumaGrade grade : read.auto_grades)
    {
        // Grades and scope travel as the enums' integer values, so renumbering either enum changes
        // the message its receiver reads.
        grades.push_back(static_cast<int>(grade));
    }
    const json config{
        {"auto_grades", std::move(grades)},
        {"scope", static_cast<int>(read.scope)},
        {"skip_low_levels", read.skip_low_levels},
        {"notify_in_chat", read.notify_in_chat},
        {"skip_crafted_bags", read.skip_crafted_bags},
        {"turbo", read.turbo},
    };
    if (config_gates::pass_gate(ports.config_gates->doctor, config))
    {
        send(*ports.doctor, config_message(config));
    }
}

} // namespace rozuz_ovezoz::plugins::doctor::settings_push
