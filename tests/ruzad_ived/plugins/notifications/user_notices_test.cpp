// The notices' texts, kinds and cues (ruzad_ived::plugins::notifications).
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ruzad_ived/plugins/notifications/notifications.hpp"
#include "ruzad_ived/plugins/notifications/settings/notifications.hpp"

namespace user_notices_test
{

namespace
{

using namespace ruzad_ived::plugins::notifications;
using ruzad_ived::plugins::notifications::settings::notifications::NotificationsSettings;

// One row pairs a notice with the exact title and body it must produce. The label plays no part in
// the comparison; it only tells which row failed.
struct TextCase
{
    const char* label;
    UserNotice notice;
    std::string title;
    std::string body;
};

// Whole strings are compared, so punctuation and line breaks count too. Optional parts must vanish
// cleanly: without an opponent the battle stop has no first line, an opponent of level 0 is shown
// by name alone, and a dig site without a place ends in a plain full stop. The HP stop shows
// current and maximum, 120/500, and leaves its threshold of 30 out of the text.
TEST(NoticeTexts, each_notice_reads_as_its_row)
{
    // Several rows differ in one value to pin the branch it picks. A potion limit of 0 used out of
    // 9 says the potion was not used and drops the 9, while 2 out of 5 shows both numbers. City
    // hall number 2 adds the town to the title, but 0 and 7 do not. A chat notice with 2 further
    // messages gets a second line, one with 0 does not, and the channel decides the title, which
    // Loc and Trade share. The last flag of an ended series chooses between finished and
    // interrupted.
    const std::vector<TextCase> cases = {
        {"captcha in battle", notice::CaptchaInBattle{}, "Капча в бою", "Бой остановлен — требуется решение."},
        {"battle stop with a level-0 opponent",
         notice::BattleStopped{
             notice::OpponentSummary{.name = "Орк", .more = 0, .level = 0},
             ruzad_ived::plugins::battle::stop::GaveUp{}},
         "Бой остановлен",
         "Противник: Орк\nСдались в бою."},
        {"battle stop hp",
         notice::BattleStopped{
             std::nullopt,
             ruzad_ived::plugins::battle::stop::HpBelow{.threshold = 30, .current = 120, .max = 500}},
         "Бой остановлен",
         "HP ниже порога: 120/500"},
        {"bloody attack keeps its number",
         notice::BattleStopped{std::nullopt, ruzad_ived::plugins::battle::stop::BloodyAttack{.trauma = 3}},
         "Бой остановлен",
         "Кровавое нападение (травма 3)."},
        {"dig site without a place", notice::DigSiteFound{}, "Раскопки", "Найдено место для раскопок."},
        {"dig site with a place", notice::DigSiteFound{"8-436"}, "Раскопки", "Найдено место для раскопок — 8-436."},
        {"cannot leave",
         notice::CannotLeave{"шахты"},
         "Не выйти из шахты",
         "Игра не выпускает из шахты. Пробую каждые 10 с; не выйдет за 2 мин — маршрут прервётся."},
        {"island needs help",
         notice::IslandNeedsHelp{ruzad_ived::plugins::movement::islands::IslandStopReason{
             .kind = ruzad_ived::plugins::movement::islands::IslandStopReason::Kind::CannotReachPoint}},
         "Острова: нужна помощь",
         "Не удалось дойти до точки от Планарных Врат. Режим остаётся включённым, ждёт у врат и попробует снова через "
         "несколько минут."},
        {"trees", notice::CooldownPassed{false}, "Ожидание завершено", "Можно снова рубить деревья."},
        {"herbs", notice::CooldownPassed{true}, "Ожидание завершено", "Можно снова срезать травы."},
        {"captcha stop on islands",
         notice::AutomationStopped{automation_stop::Captcha{AutomationLoop::Islands}},
         "Капча: Острова",
         "Автоматика остановлена — решите капчу вручную."},
        {"other stop",
         notice::AutomationStopped{automation_stop::Other{"нет наживки", AutomationLoop::Hunt}},
         "Остановлено: Охота",
         "нет наживки"},
        {"craft done exhausted",
         notice::CraftDone{12, CraftExhaustion::WaitNextCraft},
         "Крафт завершён",
         "Сделано крафтов: 12. Ресурсы закончились — жду следующий крафт"},
        {"craft done", notice::CraftDone{3, std::nullopt}, "Крафт завершён", "Сделано крафтов: 3."},
        {"craft stuck loses its prefix",
         notice::CraftStuck{CraftStuckReason::NotOnScreen},
         "Крафт застрял",
         "мастерская не на экране — жду возвращения"},
        {"craft stuck on an ended session",
         notice::CraftStuck{CraftStuckReason::SessionEnded},
         "Крафт застрял",
         "сессия игры прервана — жду повторного входа"},
        {"bliss without suffix",
         notice::BlissOut{},
         "Зелья и Эликсиры Блаженства закончились",
         "Автопитьё блажа приостановлено. Пополните запас и загляните в инвентарь — питьё возобновится само."},
        {"trauma", notice::Trauma{InjuryGrade::Heavy}, "Травма", "Получена травма: тяжёлая"},
        {"last charge kept",
         notice::TimerItemMissing{"Зелье", true},
         "Таймер выключен",
         "«Зелье» — остался только последний заряд — не тратится — таймер отключён."},
        {"item missing",
         notice::TimerItemMissing{"Зелье", false},
         "Таймер выключен",
         "Нет предмета «Зелье» — таймер отключён."},
        {"potion limit none used",
         notice::PotionLimit{"Зелье", 0, 9},
         "Предел зелий",
         "«Зелье» не использован — достигнут предел одновременного использования. Повтор в следующем цикле."},
        {"potion limit some used",
         notice::PotionLimit{"Зелье", 2, 5},
         "Предел зелий",
         "«Зелье» — использовано ×2 из 5, остальное — предел одновременного использования. Повтор в следующем "
         "цикле."},
        {"dnv bid", notice::DnvBid{5000, 270000}, "Авто-Биржа DNV", "Оставлена заявка: 5000 DNV за 270000 NV."},
        {"series ended", notice::SeriesEnded{"Серия", "атак 5/5", false}, "Серия завершена", "Серия: атак 5/5."},
        {"series interrupted", notice::SeriesEnded{"Серия", "сбой", true}, "Серия прервана", "Серия: сбой."},
        {"city hall 0", notice::CityHallLot{"Телепорт", 0}, "Ратуша", "В продаже: Телепорт"},
        {"city hall 2", notice::CityHallLot{"Телепорт", 2}, "Ратуша Октала", "В продаже: Телепорт"},
        {"city hall 7", notice::CityHallLot{"Телепорт", 7}, "Ратуша", "В продаже: Телепорт"},
        {"whisper with more",
         notice::ChatPersonal{"X", "text", 2, ChatChannel::Whisper},
         "Приват от X",
         "text\nЕщё сообщений: 2."},
        {"loc line", notice::ChatPersonal{"X", "hi", 0, ChatChannel::Loc}, "Чат · X → вам", "hi"},
        {"trade line", notice::ChatPersonal{"X", "hi", 0, ChatChannel::Trade}, "Чат · X → вам", "hi"},
        {"clan line", notice::ChatPersonal{"X", "hi", 0, ChatChannel::Clan}, "Клан · X → вам", "hi"},
        {"global whisper",
         notice::ChatPersonal{"X", "hi", 0, ChatChannel::GlobalWhisper},
         "Общий чат · приват от X",
         "hi"},
    };
    for (const auto& one : cases)
    {
        // Title and body come from a single call, and the checks below do not stop the loop, so
        // one run reports each row that is wrong.
        const NoticeText got = notice_title_body(one.notice);
        EXPECT_EQ(got.title, one.title) << one.label;
        EXPECT_EQ(got.body, one.body) << one.label;
    }
}

// The kind names the user's switch that governs a notice. For an automation stop it depends on the
// reason held inside, not on the notice type alone: the three reasons tried here give three
// different kinds.
TEST(NoticeKinds, the_captcha_stop_answers_to_the_captcha_switch)
{
    EXPECT_EQ(notice_kind(notice::AutomationStopped{automation_stop::Captcha{AutomationLoop::Islands}}), "captcha");
    EXPECT_EQ(notice_kind(notice::AutomationStopped{automation_stop::Overweight{}}), "overweight");
    EXPECT_EQ(
        notice_kind(notice::AutomationStopped{automation_stop::Other{"x", AutomationLoop::Craft}}),
        "automationStopped");
    // This notice belongs to no kind, which is a valid answer that callers have to handle.
    EXPECT_EQ(notice_kind(notice::SequenceInterrupted{"x"}), std::nullopt);
    EXPECT_EQ(notice_kind(notice::ChatPersonal{}), "chatPersonal");
    // A different notice type can share a kind: a request for help on the islands answers to the
    // same switch as an ordinary automation stop.
    EXPECT_EQ(notice_kind(notice::IslandNeedsHelp{}), "automationStopped");
    EXPECT_EQ(notice_kind(notice::TimerLate{}), "timers");
}

// Three settings are told apart here: the kind switch, settings.captcha, which has no say in the
// sound; the switch of the single cue, settings.cues.captcha; and settings.sound, which silences
// the cue even when its own switch is on.
TEST(NoticeCues, a_cue_follows_the_sound_switches_and_never_the_kind_switch)
{
    NotificationsSettings settings;
    // The kind switch stays off for the whole test, so the captcha cue found below shows that it
    // is not consulted.
    settings.captcha = false;
    const UserNotice captcha = notice::AutomationStopped{automation_stop::Captcha{AutomationLoop::Islands}};
    EXPECT_EQ(notice_cue(settings, captcha), SoundCue::Captcha);
    EXPECT_EQ(notice_cue(settings, notice::SeriesEnded{"a", "b", false}), std::nullopt);
    // With the same texts as the line above, the interrupted flag alone turns silence into the
    // error cue.
    EXPECT_EQ(notice_cue(settings, notice::SeriesEnded{"a", "b", true}), SoundCue::Error);
    // For a stuck craft the reason selects the cue: a captcha has its own sound, and a rejection
    // falls under the error sound.
    EXPECT_EQ(notice_cue(settings, notice::CraftStuck{CraftStuckReason::Captcha}), SoundCue::Captcha);
    EXPECT_EQ(notice_cue(settings, notice::CraftStuck{CraftStuckReason::Rejected}), SoundCue::Error);
    EXPECT_EQ(notice_cue(settings, notice::ChatPersonal{}), SoundCue::Private);
    // A finished route has no cue, so the result is empty although sound is on.
    EXPECT_EQ(notice_cue(settings, notice::RouteDone{}), std::nullopt);

    settings.cues.captcha = false;
    EXPECT_EQ(notice_cue(settings, captcha), std::nullopt);
    // The cue is switched back on first, so that the silence checked next can only come from the
    // general sound switch.
    settings.cues.captcha = true;
    settings.sound = false;
    EXPECT_EQ(notice_cue(settings, captcha), std::nullopt);
}

// The notice built from a fishing reason is passed on to the same title, body and kind functions
// as any other notice. That ties the conversion to what the user finally sees, without naming the
// notice type in between.
TEST(FishingStops, each_reason_becomes_a_fishing_stop)
{
    using K = ruzad_ived::plugins::fishing::FishingStopReason::Kind;
    // The second member of a reason is its free text. It is left empty here because the message
    // for missing bait is fixed.
    EXPECT_EQ(
        notice_title_body(fishing_stop_notice({K::NoBait, {}})),
        (NoticeText{"Остановлено: Рыбалка", "Нет подходящей наживки (нужно больше 4 шт.)."}));
    // The title follows the pattern of the islands captcha stop, with the name of the fishing loop
    // in its place.
    EXPECT_EQ(notice_title_body(fishing_stop_notice({K::Captcha, {}})).title, "Капча: Рыбалка");
    EXPECT_EQ(notice_kind(fishing_stop_notice({K::Overweight, {}})), "overweight");
    // For Other the body is the reason's own text, carried through unchanged.
    EXPECT_EQ(notice_title_body(fishing_stop_notice({K::Other, "своё"})).body, "своё");
}

} // namespace

} // namespace user_notices_test
