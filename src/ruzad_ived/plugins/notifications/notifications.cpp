/*
 * Maps a UserNotice to its title and body, to the name of its kind and to its sound cue, and reads
 * the custom cue files from JSON. The three mappings look at the same variant independently, so a
 * notice can have a kind without a sound (RouteDone) or a sound without a kind
 * (SequenceInterrupted). The label and text tables are indexed by enum value and the kind table by
 * variant index, so their order has to follow those types. fishing_stop_notice works the other way
 * round: it builds a notice from a stop reason, which the three mappings then read like any other.
 */
#include "ruzad_ived/plugins/notifications/notifications.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "common/debug_text.hpp"
#include "common/log.hpp"
#include "common/record_reader.hpp"

namespace ruzad_ived::plugins::notifications
{

namespace rr = common::record_reader;

namespace
{

constexpr std::string_view ENTRY_FIELDS[] = {"file", "name"};

// The entry's file, or the reason it cannot be used.
rr::Result<rules::sound_file::CueFile> read_entry(const nlohmann::json& value)
{
    // An entry passes three checks in turn, the record itself, its fields and the file name, and
    // the first that fails supplies the reason shown in the warning.
    auto record = rr::Record::open(value, ENTRY_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    std::string file = record->required("file", rr::read_text);
    // The label is the front end's; it only has to be a text.
    (void)record->optional("name", rr::read_text);
    // One test covers both reads above, so an entry with a good file but a label that is not a
    // text is refused as well.
    if (record->failed())
    {
        return std::unexpected(record->finish(0).error());
    }
    // A well-typed text can still be refused here; the error quotes it so that the log shows which
    // name was meant.
    auto cue_file = rules::sound_file::split_at_dot(file);
    if (!cue_file)
    {
        return std::unexpected(rr::Error{common::debug_text::quoted(file) + " names no stored cue file"});
    }
    return *cue_file;
}

} // namespace

// A value that is not an object leaves the result as constructed. Within an object each bad entry
// is skipped on its own, so one wrong cue does not undo the others. The result does not tell a
// refused entry from one that was not set; only the log does.
CustomCues parse_custom_cues(const nlohmann::json& value)
{
    CustomCues cues;
    if (!value.is_object())
    {
        common::log::warn(LOG_TARGET, "notifications: `customCues` is not an object; using the built-in sounds");
        return cues;
    }
    for (const auto& [key, entry] : value.items())
    {
        std::size_t kind = SOUND_CUE_COUNT;
        // The comparison is exact, so a key in another letter case is not found. `kind` then keeps
        // its out-of-range start value, which the test after the loop must catch before `slots` is
        // indexed.
        for (std::size_t i = 0; i < SOUND_CUE_COUNT; ++i)
        {
            if (SOUND_CUE_NAMES[i] == key)
            {
                kind = i;
            }
        }
        if (kind == SOUND_CUE_COUNT)
        {
            common::log::warn(LOG_TARGET, "notifications: `customCues.{}` names no sound cue; ignored", key);
            continue;
        }
        auto file = read_entry(entry);
        if (!file)
        {
            common::log::warn(
                LOG_TARGET,
                "notifications: `customCues.{}` is unusable ({}); playing the built-in sound",
                key,
                file.error().message);
            continue;
        }
        cues.slots[kind] = *file;
    }
    return cues;
}

} // namespace ruzad_ived::plugins::notifications

namespace ruzad_ived::plugins::notifications
{

namespace
{

// Joins several lambdas into one callable for std::visit. The using declaration puts their call
// operators into one overload set; without it, a call would be ambiguous between the bases. The
// template arguments are deduced from the braces at each use.
template <class... F>
struct Overloaded : F...
{
    using F::operator()...;
};

// The entries of both craft text tables begin with this prefix. It is 12 bytes in UTF-8, ten for
// the five Cyrillic letters and two for the colon and space, and size() counts bytes, so the cut
// falls on a character boundary.
constexpr std::string_view CRAFT_PREFIX = "Крафт: ";

// The result is a view into `text` and lives no longer than the characters behind it. Text without
// the prefix comes back unchanged, and at most one prefix is removed.
std::string_view without_craft_prefix(std::string_view text)
{
    return text.starts_with(CRAFT_PREFIX) ? text.substr(CRAFT_PREFIX.size()) : text;
}

// The first character by the full Unicode upper-case mapping, the rest as it is.
std::string upper_first(std::string_view text)
{
    if (text.empty())
    {
        return {};
    }
    // U8_NEXT is given unsigned bytes because a plain char may be signed, which would make the
    // bytes of a Cyrillic letter negative.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::int32_t at = 0;
    UChar32 first = 0;
    // Decodes one character and moves `at` past it: for a text starting with "р", `at` ends at 2.
    // The length is narrowed to 32 bits, so the text has to be shorter than 2 GiB.
    U8_NEXT(bytes, at, static_cast<std::int32_t>(text.size()), first);
    // A negative value marks malformed UTF-8; the text is then handed back untouched rather than
    // losing or replacing bytes.
    if (first < 0)
    {
        return std::string(text);
    }
    // A string is used instead of a single character because the full mapping may grow: "ß"
    // becomes "SS". The root locale keeps the result independent of the user's language, such as
    // the Turkish rule for "i".
    icu::UnicodeString upper(first);
    upper.toUpper(icu::Locale::getRoot());
    std::string out;
    upper.toUTF8String(out);
    // `at` counts bytes of the original text, not of the upper-cased character, whose length may
    // differ. That is why the output is built anew and not patched in place.
    out.append(text.substr(static_cast<std::size_t>(at)));
    return out;
}

NoticeText text(std::string title, std::string body)
{
    return NoticeText{std::move(title), std::move(body)};
}

std::string chat_title(const notice::ChatPersonal& chat)
{
    // The two private channels get "приват от" wording, and the other named ones show the channel
    // with an arrow to the player. The default branch gives any remaining channel a neutral title,
    // so a new channel still compiles but shows as plain "Чат" until it gets a case.
    switch (chat.channel)
    {
        case ChatChannel::Clan:
            return fmt::format("Клан · {} → вам", chat.sender);
        case ChatChannel::Whisper:
            return "Приват от " + chat.sender;
        case ChatChannel::Global:
            return fmt::format("Общий чат · {} → вам", chat.sender);
        case ChatChannel::GlobalWhisper:
            return "Общий чат · приват от " + chat.sender;
        case ChatChannel::GlobalTrade:
            return fmt::format("Торговля · {} → вам", chat.sender);
        default:
            return fmt::format("Чат · {} → вам", chat.sender);
    }
}

// Shared by the Overweight notice and by an AutomationStopped whose stop is Overweight, so the
// player reads the same message whichever of the two is raised.
constexpr std::string_view OVERWEIGHT_TITLE = "Автоматизация остановлена";
constexpr std::string_view OVERWEIGHT_BODY = "Инвентарь переполнен — разгрузите вещи, чтобы продолжить.";

NoticeText automation_text(const AutomationStop& stop)
{
    // There is no catch-all lambda, so a new kind of stop does not compile until it has a text
    // here. Captcha and Other name the loop through automation_label; Overweight carries no loop
    // and its text names none.
    return std::visit(
        Overloaded{
            [](const automation_stop::Overweight&) {
                return text(std::string(OVERWEIGHT_TITLE), std::string(OVERWEIGHT_BODY));
            },
            [](const automation_stop::Captcha& captcha) {
                return text(
                    "Капча: " + std::string(automation_label(captcha.automation)),
                    "Автоматика остановлена — решите капчу вручную.");
            },
            [](const automation_stop::Other& other) {
                return text("Остановлено: " + std::string(automation_label(other.automation)), other.text);
            },
        },
        stop);
}

} // namespace

// The cast turns a position in SOUND_CUE_NAMES into a cue, so it is right only while the names
// stand in enumerator order. An unknown or empty name gives nullopt unless the table lists it.
std::optional<SoundCue> sound_cue_named(std::string_view name)
{
    for (std::size_t i = 0; i < SOUND_CUE_COUNT; ++i)
    {
        if (SOUND_CUE_NAMES[i] == name)
        {
            return static_cast<SoundCue>(i);
        }
    }
    return std::nullopt;
}

std::string_view automation_label(AutomationLoop loop)
{
    // The order has to follow the enumerators of AutomationLoop, and the value must lie within 0
    // to 7, because operator[] does not check it. The array is local, but its views point at
    // string literals, so the returned view stays valid after the call.
    constexpr std::array<std::string_view, 8> labels =
        {"Рыбалка", "Добыча в шахте", "Охота", "Крафт", "Слот-машина", "Пояс+Карман", "Поиск клада", "Острова"};
    return labels[static_cast<std::size_t>(loop)];
}

// These are complete lines with the craft prefix, so they can stand alone. notice_title_body cuts
// the prefix because its title already names crafting; a new entry should keep the same prefix so
// that the cut still works.
std::string_view craft_stuck_text(CraftStuckReason reason)
{
    constexpr std::array<std::string_view, 6> texts = {
        "Крафт: мастерская не отвечает — повторяю попытки",
        "Крафт: мастерская отклонила крафт — повторяю попытки",
        "Крафт: проверяю, остались ли ресурсы",
        "Крафт: требуется капча — жду, пока вы её решите",
        "Крафт: мастерская не на экране — жду возвращения",
        "Крафт: сессия игры прервана — жду повторного входа",
    };
    return texts[static_cast<std::size_t>(reason)];
}

// Indexed by enum value like the tables above, so a new CraftExhaustion needs its text at the
// matching position. The CraftDone notice adds this text after its count, without the prefix.
std::string_view craft_exhaustion_text(CraftExhaustion exhaustion)
{
    constexpr std::array<std::string_view, 3> texts = {
        "Крафт: ресурсы закончились — жду следующий крафт",
        "Крафт: ресурсы закончились — жду следующую обработку",
        "Крафт: ресурсы закончились — выбрал остальные, можно крафтить",
    };
    return texts[static_cast<std::size_t>(exhaustion)];
}

std::string_view injury_word(InjuryGrade grade)
{
    // The words are feminine because they follow "Получена травма:" in the Trauma notice; a new
    // grade needs the same form at its own enum position.
    constexpr std::array<std::string_view, 4> words = {"лёгкая", "средняя", "тяжёлая", "боевая"};
    return words[static_cast<std::size_t>(grade)];
}

// Each alternative of the variant has its own lambda and there is no fallback, so adding a notice
// fails to compile until its text is written. This differs from notice_cue_kind, where a forgotten
// notice is silently given no sound.
NoticeText notice_title_body(const UserNotice& notice)
{
    using namespace notice;
    return std::visit(
        Overloaded{
            [](const CaptchaInBattle&) { return text("Капча в бою", "Бой остановлен — требуется решение."); },
            [](const CaptchaOnRoute&) { return text("Капча в пути", "Движение остановлено — требуется решение."); },
            [](const BattleStopped& n) {
                std::string body = plugins::battle::battle_stop_text(n.reason);
                // When the opponents are known their description becomes the first line and the
                // stop reason moves to the second; otherwise the reason is the whole body.
                if (n.opponents)
                {
                    body = battle::page::opponents::describe_opponents(*n.opponents) + "\n" + body;
                }
                return text("Бой остановлен", std::move(body));
            },
            [](const BossBattle& n) { return text("Босс", fmt::format("Бой с боссом «{}».", n.boss)); },
            [](const RouteDone&) { return text("Маршрут пройден", "Вы прибыли в точку назначения."); },
            [](const DigSiteFound& n) {
                return text(
                    "Раскопки",
                    n.place ? fmt::format("Найдено место для раскопок — {}.", *n.place)
                            : std::string("Найдено место для раскопок."));
            },
            [](const MovementError& n) { return text("Ошибка движения", n.text); },
            [](const ServerUnavailable&) {
                return text(
                    "Сервер недоступен",
                    "Маршрут приостановлен — движение продолжится, когда сервер восстановится.");
            },
            [](const PassageClosed& n) {
                return text(
                    "Проход закрыт",
                    fmt::format("Остров «{}» закрыт — используйте свиток телепорта.", n.island));
            },
            [](const IslandNeedsHelp& n) {
                // The title takes its name from automation_label, so it changes together with the
                // label that AutomationStopped notices use for the same loop.
                return text(
                    fmt::format("{}: нужна помощь", automation_label(AutomationLoop::Islands)),
                    plugins::movement::islands::island_stop_text(n.reason));
            },
            [](const CannotLeave& n) {
                // The 10 seconds and 2 minutes are literals of this message and do not come from
                // the notice, so a change in the retry timing has to be repeated here.
                return text(
                    fmt::format("Не выйти из {}", n.place),
                    fmt::format(
                        "Игра не выпускает из {}. Пробую каждые {} с; не выйдет за {} мин — маршрут прервётся.",
                        n.place,
                        10,
                        2));
            },
            [](const ScheduleFired& n) {
                return text("Расписание сработало", fmt::format("Маршрут к «{}» запускается.", n.target));
            },
            [](const TimedTripSkipped&) {
                return text("Поход по таймеру пропущен", "Движение уже занято — начатое не прервано.");
            },
            [](const PlantReady& n) {
                return text("Растение готово", fmt::format("«{}» снова можно добыть ({}).", n.plant, n.place));
            },
            [](const CooldownPassed& n) {
                return text(
                    "Ожидание завершено",
                    n.herbs ? std::string("Можно снова срезать травы.") : std::string("Можно снова рубить деревья."));
            },
            [](const TrashFound& n) { return text("Бесполезный хлам", fmt::format("Найден на {}.", n.place)); },
            [](const GatheringReset& n) {
                return text(
                    "Сброс ресурсов",
                    fmt::format(
                        "Деревья и травы сменили места — память очищена: клеток {}, таймеров {}.",
                        n.cells,
                        n.timers));
            },
            [](const Overweight&) { return text(std::string(OVERWEIGHT_TITLE), std::string(OVERWEIGHT_BODY)); },
            [](const AutomationStopped& n) { return automation_text(n.stop); },
            [](const CraftDone& n) {
                // With a count of 3 and the first exhaustion text, the body reads "Сделано
                // крафтов: 3. Ресурсы закончились — жду следующий крафт". The prefix must go
                // before upper_first runs, or the capital would land on the prefix and the
                // sentence would start in lower case.
                std::string body = fmt::format("Сделано крафтов: {}.", n.count);
                if (n.exhausted)
                {
                    body += " " + upper_first(without_craft_prefix(craft_exhaustion_text(*n.exhausted)));
                }
                return text("Крафт завершён", std::move(body));
            },
            [](const CraftSequenceDone& n) {
                // The format adds the final period itself, so `summary` is expected without one.
                // The SeriesEnded text follows the same rule.
                return text("Последовательность завершена", fmt::format("«{}»: {}.", n.name, n.summary));
            },
            [](const CraftStuck& n) {
                return text("Крафт застрял", std::string(without_craft_prefix(craft_stuck_text(n.reason))));
            },
            [](const RestoreElixirsOut&) {
                return text(
                    "Эликсиры Восстановления закончились",
                    "Восстановление HP/MP приостановлено. Пополните запас и загляните в инвентарь — проверка "
                    "возобновится сама.");
            },
            [](const HealElixirsOut&) {
                return text(
                    "Эликсиры Мгновенного Исцеления закончились",
                    "Лечение травм приостановлено. Пополните запас и загляните в инвентарь — проверка возобновится "
                    "сама.");
            },
            [](const BlissOut& n) {
                // The suffix is joined directly to the word before it, so a suffix that is not
                // empty must bring its own leading space or punctuation. An empty one leaves the
                // sentence intact.
                return text(
                    "Зелья и Эликсиры Блаженства закончились",
                    fmt::format(
                        "Автопитьё блажа приостановлено{}. Пополните запас и загляните в инвентарь — питьё "
                        "возобновится само.",
                        n.suffix));
            },
            [](const Trauma& n) { return text("Травма", fmt::format("Получена травма: {}", injury_word(n.grade))); },
            [](const TimerItemUsed& n) {
                return text("Таймер сработал", fmt::format("Использован предмет «{}».", n.item));
            },
            [](const TimerItemMissing& n) {
                // Both cases turn the timer off but for different reasons: with `last_charge_kept`
                // the item is still there and its last charge is being spared, otherwise there is
                // no such item.
                return text(
                    "Таймер выключен",
                    n.last_charge_kept
                        ? fmt::format("«{}» — остался только последний заряд — не тратится — таймер отключён.", n.item)
                        : fmt::format("Нет предмета «{}» — таймер отключён.", n.item));
            },
            [](const AbilityFailed& n) {
                return text(
                    "Абилити не сработала",
                    fmt::format("«{}» — неудачная попытка (шанс срабатывания).", n.ability));
            },
            [](const AbilityUnavailable& n) {
                return text(
                    "Абилити недоступна",
                    fmt::format("«{}» сейчас недоступна — попробуем в следующем цикле.", n.ability));
            },
            [](const PotionLimit& n) {
                // Zero gets its own wording because "×0" would read oddly. With 2 used of 5
                // wanted, the second form says "использовано ×2 из 5" and puts the rest down to
                // the limit.
                return text(
                    "Предел зелий",
                    n.used == 0 ? fmt::format(
                                      "«{}» не использован — достигнут предел одновременного использования. Повтор в "
                                      "следующем цикле.",
                                      n.potion)
                                : fmt::format(
                                      "«{}» — использовано ×{} из {}, остальное — предел одновременного "
                                      "использования. Повтор в следующем цикле.",
                                      n.potion,
                                      n.used,
                                      n.wanted));
            },
            [](const TimerLate& n) {
                return text(
                    "Таймер просрочен",
                    fmt::format("«{}» — опоздание {}, срабатывание пропущено.", n.timer, n.lateness));
            },
            [](const TimerComplectWorn& n) {
                return text("Таймер сработал", fmt::format("Надет комплект «{}».", n.complect));
            },
            [](const TimerFired& n) { return text("Таймер сработал", fmt::format("{} — {}", n.subject, n.detail)); },
            [](const TimerComplectMissing& n) {
                return text("Таймер выключен", fmt::format("Комплект «{}» не найден — таймер отключён.", n.complect));
            },
            [](const DnvBid& n) {
                return text("Авто-Биржа DNV", fmt::format("Оставлена заявка: {} DNV за {} NV.", n.amount, n.price));
            },
            [](const SequenceInterrupted& n) { return text("Последовательность прервана", n.text); },
            [](const SeriesEnded& n) {
                // `interrupted` picks only the title here; notice_cue_kind reads the same flag to
                // play the error sound, so a series that ended normally is silent.
                return text(
                    n.interrupted ? "Серия прервана" : "Серия завершена",
                    fmt::format("{}: {}.", n.series, n.text));
            },
            [](const AutoBuffTrip&) { return text("Авто-баф по таймеру", "Идём в замок за бафом."); },
            [](const AutoBuffStopped& n) { return text("Авто-баф по таймеру остановлен", n.text); },
            [](const Reminder& n) { return text("Напоминание", n.text); },
            [](const CityHallLot& n) {
                // Halls 1 and 2 have names of their own; any other number falls back to the
                // general title instead of failing.
                std::string title = n.hall == 1 ? "Ратуша Форпоста" : n.hall == 2 ? "Ратуша Октала" : "Ратуша";
                return text(std::move(title), "В продаже: " + n.text);
            },
            [](const ChatPersonal& n) {
                // `more` counts further messages beyond the one shown. At 0 the body is the bare
                // text; at 2 a second line "Ещё сообщений: 2." follows it.
                std::string body = n.more == 0 ? n.text : fmt::format("{}\nЕщё сообщений: {}.", n.text, n.more);
                return text(chat_title(n), std::move(body));
            },
        },
        notice);
}

// Gives the name under which a notice is switched, or nullopt when it has none. The array is sized
// by the variant, so too many names fail to compile, but a missing last one becomes an empty view
// and reads as nullopt. A notice inserted in the middle needs its name at the same place, or the
// later ones shift.
std::optional<std::string_view> notice_kind(const UserNotice& notice)
{
    // Indexed by the notice's variant index; "" for the kind without a switch.
    constexpr std::array<std::string_view, std::variant_size_v<UserNotice>> kinds = {
        "captcha",             // CaptchaInBattle
        "captcha",             // CaptchaOnRoute
        "battleStop",          // BattleStopped
        "battleBoss",          // BossBattle
        "movementDone",        // RouteDone
        "movementDig",         // DigSiteFound
        "movementError",       // MovementError
        "movementError",       // ServerUnavailable
        "movementError",       // PassageClosed
        "automationStopped",   // IslandNeedsHelp
        "automationStopped",   // CannotLeave
        "movementSchedule",    // ScheduleFired
        "movementSchedule",    // TimedTripSkipped
        "gatheringTimerReady", // PlantReady
        "gatheringCooldownPassed",
        "gatheringTrash",
        "gatheringReset",
        "overweight",
        "",      // AutomationStopped: by its stop, below
        "craft", // CraftDone
        "craft", // CraftSequenceDone
        "craft", // CraftStuck
        "restoreElixir",
        "healElixir",
        "bliss",
        "trauma",
        "timers", // TimerItemUsed
        "timers", // TimerItemMissing
        "timers", // AbilityFailed
        "timers", // AbilityUnavailable
        "timers", // PotionLimit
        "timers", // TimerLate
        "timers", // TimerComplectWorn
        "timers", // TimerFired
        "timers", // TimerComplectMissing
        "dnvMarket",
        "", // SequenceInterrupted: shown whenever popups are on
        "recurring",
        "castleTimer", // AutoBuffTrip
        "castleTimer", // AutoBuffStopped
        "reminders",
        "cityHallTeleport",
        "chatPersonal",
    };
    // Has to come before the table lookup, whose entry for this alternative is empty and would
    // give nullopt. The kind depends on the stop inside: a captcha that stops a loop answers to
    // the same "captcha" name as one met in battle or on the route.
    if (const auto* stopped = std::get_if<notice::AutomationStopped>(&notice))
    {
        return std::visit(
            Overloaded{
                [](const automation_stop::Overweight&) { return std::string_view("overweight"); },
                [](const automation_stop::Captcha&) { return std::string_view("captcha"); },
                [](const automation_stop::Other&) { return std::string_view("automationStopped"); },
            },
            stopped->stop);
    }
    const std::string_view kind = kinds[notice.index()];
    if (kind.empty())
    {
        return std::nullopt;
    }
    return kind;
}

// Every lambda states Cue as its return type because std::visit needs one common type, and a bare
// SoundCue would differ from the empty result. The generic lambda at the end takes the notices not
// listed, such as RouteDone and Trauma; a listed type prefers its own lambda, since a non-template
// wins over an equally good template.
std::optional<SoundCue> notice_cue_kind(const UserNotice& notice)
{
    using namespace notice;
    using Cue = std::optional<SoundCue>;
    constexpr Cue none = std::nullopt;
    return std::visit(
        Overloaded{
            [](const CaptchaInBattle&) -> Cue { return SoundCue::Captcha; },
            [](const CaptchaOnRoute&) -> Cue { return SoundCue::Captcha; },
            [](const BossBattle&) -> Cue { return SoundCue::Boss; },
            [](const DigSiteFound&) -> Cue { return SoundCue::Dig; },
            [](const MovementError&) -> Cue { return SoundCue::Error; },
            [](const ServerUnavailable&) -> Cue { return SoundCue::Error; },
            [](const PassageClosed&) -> Cue { return SoundCue::Error; },
            [](const IslandNeedsHelp&) -> Cue { return SoundCue::Error; },
            [](const CannotLeave&) -> Cue { return SoundCue::Error; },
            [](const PlantReady&) -> Cue { return SoundCue::PlantReady; },
            [](const TrashFound&) -> Cue { return SoundCue::Trash; },
            [](const Overweight&) -> Cue { return SoundCue::Error; },
            [](const AutomationStopped& n) -> Cue {
                // A captcha has its own sound because the player must act on it; the other stops,
                // overweight included, share the error sound.
                return std::holds_alternative<automation_stop::Captcha>(n.stop) ? SoundCue::Captcha : SoundCue::Error;
            },
            [](const CraftStuck& n) -> Cue {
                // Only the sound depends on the reason. notice_kind answers "craft" for a captcha
                // here too, so this notice is switched with the crafting ones while sounding like
                // a captcha.
                return n.reason == CraftStuckReason::Captcha ? SoundCue::Captcha : SoundCue::Error;
            },
            [](const RestoreElixirsOut&) -> Cue { return SoundCue::Error; },
            [](const HealElixirsOut&) -> Cue { return SoundCue::Error; },
            [](const BlissOut&) -> Cue { return SoundCue::Error; },
            [](const TimerItemMissing&) -> Cue { return SoundCue::Error; },
            [](const AbilityUnavailable&) -> Cue { return SoundCue::Error; },
            [](const PotionLimit&) -> Cue { return SoundCue::Error; },
            [](const TimerLate&) -> Cue { return SoundCue::Error; },
            [](const TimerComplectMissing&) -> Cue { return SoundCue::Error; },
            [](const SequenceInterrupted&) -> Cue { return SoundCue::Error; },
            [](const SeriesEnded& n) -> Cue { return n.interrupted ? Cue(SoundCue::Error) : Cue(); },
            [](const AutoBuffStopped&) -> Cue { return SoundCue::Error; },
            [](const ChatPersonal&) -> Cue { return SoundCue::Private; },
            [none](const auto&) -> Cue { return none; },
        },
        notice);
}

// Sorts a fishing stop into the general automation stops, so that the text, kind and sound
// functions need no knowledge of fishing reasons.
UserNotice fishing_stop_notice(const plugins::fishing::FishingStopReason& reason)
{
    using K = plugins::fishing::FishingStopReason::Kind;
    // Other is the starting choice and carries the reason's own text, so a reason not singled out
    // below still reaches the player in words.
    AutomationStop stop = automation_stop::Other{plugins::fishing::fishing_stop_text(reason), AutomationLoop::Fishing};
    if (reason.kind == K::Overweight)
    {
        // Replaces the prepared stop, and the fishing text goes with it. The notice then shows the
        // shared overweight message, has the kind "overweight" and plays the error sound.
        stop = automation_stop::Overweight{};
    }
    else if (reason.kind == K::Captcha)
    {
        // The loop is kept here because the captcha title names it, and this stop also selects the
        // captcha kind and sound.
        stop = automation_stop::Captcha{AutomationLoop::Fishing};
    }
    return notice::AutomationStopped{std::move(stop)};
}

} // namespace ruzad_ived::plugins::notifications
