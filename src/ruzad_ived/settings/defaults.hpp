#pragma once

// The compiled-in default of every section that has one: compact JSON, members in
// key order. The values decide how a new character behaves before the user changes
// anything. tests/ruzad_ived/settings/default_key_lists.hpp lists every key with
// its type and value, and the tests compare the two, so change both together.

#include <string_view>

namespace ruzad_ived::settings::defaults
{

// Shared by loot, slot_machine, trade, clan_wars, resource_exchange and dealer_house.
inline constexpr std::string_view ENABLED = R"json({"enabled":true})json";

inline constexpr std::string_view HOTKEYS = R"json({"bindings":[]})json";

inline constexpr std::string_view PLAYER_INFO = R"json({"blocked":[],"clans":[],"favorites":[]})json";

inline constexpr std::string_view BATTLE_LOG = R"json({"enabled":true,"retentionDays":10})json";

inline constexpr std::string_view BATTLE =
    R"json({"autoBattle":false,"bosses":{"custom":[],"disabled":[]},"groups":[{"enemyKind":"players","enemyNames":[],"id":"people","name":"Люди","on":true,"range":[0,99],"stop":{"instant":true}},{"enemyKind":"bosses","enemyNames":[],"id":"bosses","name":"Боссы","on":true,"range":[0,99],"stop":{"instant":true}},{"enemyKind":"any","enemyNames":[],"id":"default","name":"Уровни 0–99","on":true,"range":[0,99]}],"notifyClanOnBoss":false,"reportBosses":true,"singleTurnButton":true})json";

inline constexpr std::string_view LOADOUT = R"json({"enabled":false,"potions":[],"scroll":{"enabled":true}})json";

inline constexpr std::string_view MOVEMENT =
    R"json({"autoReveal":false,"confirmOverloadWalk":false,"favorites":[],"followPlayer":true,"herbCard":false,"island":{"enabled":false,"renewEarly":false,"schedule":{"enabled":false,"from":"22:00","target":"","to":"08:00"},"target":""},"mapTime":"auto","mapXmlPath":"","nativeMap":true,"oneClickWalk":false,"panelOpen":true,"useCities":true,"useTeleports":true,"walkFromLinks":false})json";

inline constexpr std::string_view GATHERING =
    R"json({"autoEquip":{"herbalist":false,"lumberjack":false},"axes":["Благословенное Мачете Ученика","Мачете","Столярный топорик","Плотницкий топор","Топор подмастерья","Топор дровосека","Секира лесоруба","Секира Мастера-лесоруба","Праздничная Секира Лесоруба"],"defaultColors":{"herbalist":"#FFD700","lumberjack":"#FFD700"},"enabled":true,"eventLog":true,"knives":["Зачарованный Серп Новичка","Серп собирателя","Серп ученика-травника","Серп мастера-травника","Серп эксперта-травника","Серп Триады","Серп эксперта-алхимика","Серп Мастера-травника","Праздничный Серп Травника"],"markLookedTiles":true,"plantColors":{},"showOnMap":false,"showResultsInChat":true,"timerFormat":"remaining","timerReadyInChat":false,"timers":true,"trackedPlants":[],"trackerHighlighting":true})json";

inline constexpr std::string_view HUNT =
    R"json({"autoEquipKnife":false,"autoHunt":false,"knives":["Малый Разделочный Нож"],"showResultsInChat":true,"stopOnOverweight":false})json";

inline constexpr std::string_view FISHING =
    R"json({"autoFish":false,"baits":[],"equipNet":false,"requireNet":false,"rods":["Телескопический Спиннинг","Телескопическая Удочка","Бамбуковая 3-х Коленная Удочка","Бамбуковая 2-х Коленная Удочка","Бамбуковая Удочка","Ивовая Удочка","Ореховая Удочка","Зачарованная Удочка Новичка"],"showResultsInChat":true,"stopOnOverweight":false})json";

inline constexpr std::string_view MINE =
    R"json({"autoMine":false,"autoTorch":true,"pickaxes":["Легкая кирка","Тяжелая кирка","Сбалансированная кирка","Боевая Кирка","Кирка Мастера-рудокопа","Зачарованная Кирка Новичка","Праздничная Кирка Рудокопа"],"showResultsInChat":true,"stopOnOverweight":false,"tilesScope":"level","torches":["Дварфийский фонарь","Смоляной Факел","Масляный факел"]})json";

inline constexpr std::string_view DOCTOR =
    R"json({"autoHealEnabled":true,"autoHealScope":"all","battle":{"auto":false,"enabled":false,"message":"Лечу за {price} NV, согласны?","price":0},"hard":{"auto":false,"enabled":false,"message":"Лечу за {price} NV, согласны?","price":0},"healElixir":{"complectAfter":"","enabled":false,"hard":1,"light":5,"medium":3,"total":0},"light":{"auto":false,"enabled":false,"message":"Лечу за {price} NV, согласны?","price":0},"medium":{"auto":false,"enabled":false,"message":"Лечу за {price} NV, согласны?","price":0},"notifyInChat":true,"restoreElixir":{"hpEnabled":false,"hpThreshold":50,"mpEnabled":false,"mpThreshold":50},"skipCraftedBags":false,"skipLowLevels":false,"turbo":false})json";

inline constexpr std::string_view CRAFT = R"json({"autoCraftAll":false,"autoRepeat":false,"showInChat":true})json";

inline constexpr std::string_view TIMERS = R"json({"timers":[]})json";

inline constexpr std::string_view CONSUMABLE_SETS = R"json({"sets":[]})json";

inline constexpr std::string_view BLISS =
    R"json({"enabled":false,"order":"zelye_first","pohlebkaEnabled":false,"pohlebkaThreshold":50,"skipDuringHunt":true,"threshold":84,"waterEnabled":false,"waterThreshold":40,"waterTillZero":false})json";

inline constexpr std::string_view DIGGING =
    R"json({"autoDig":false,"complectAfter":"","pauseOnDig":false,"shovels":["Лопата","Походная лопатка","Лопата археолога","Лопата кладоискателя"]})json";

inline constexpr std::string_view INVENTORY =
    R"json({"confirmItemUse":false,"keepLastCharge":[],"overlayEnabled":true,"overweightBufferKg":50,"savedSearches":[],"sortByName":true,"stackIgnoreDurability":false,"stackIgnoreEngraving":false,"stackIgnoreExpiry":false,"stackMergeVariants":false})json";

inline constexpr std::string_view RECURRING =
    R"json({"attack":"boevoe_napadenie","baitItem":"Приманка Для Ботов","count":5,"delay":5,"kind":"bait","resume":{},"target":""})json";

inline constexpr std::string_view PLAYER_ACTIONS = R"json({"enabled":[]})json";

inline constexpr std::string_view LOCATION_MONITOR =
    R"json({"enabled":false,"notifyArrive":true,"notifyInvisible":true,"notifyLeave":true})json";

inline constexpr std::string_view NOTIFICATIONS =
    R"json({"automationStopped":true,"battleBoss":true,"battleStop":true,"bliss":true,"captcha":true,"castleTimer":true,"chatPersonal":true,"cityHallTeleport":true,"craft":true,"cues":{"boss":true,"captcha":true,"dig":true,"error":true,"plantReady":true,"private":true,"trash":true},"customCues":{},"dnvMarket":true,"gatheringCooldownPassed":true,"gatheringReset":true,"gatheringTimerReady":true,"gatheringTrash":true,"healElixir":true,"movementDig":true,"movementDone":true,"movementError":true,"movementSchedule":true,"overweight":true,"popups":true,"recurring":true,"reminders":true,"restoreElixir":true,"sound":true,"timers":true,"trauma":true})json";

inline constexpr std::string_view CHAT =
    R"json({"collapseOnTabOpen":true,"dockCollapsed":false,"dockHeight":248,"fastRoster":false,"fastRosterSecs":2,"highContrast":false,"maxMessages":500,"showUnread":true,"visibleChannels":["loc","clan","whisper","system","client"]})json";

inline constexpr std::string_view DNV_MARKET = R"json({"enabled":false,"intervalMinutes":12,"maxSpend":0})json";

inline constexpr std::string_view CLAN_TREASURY = R"json({"filtersEnabled":true,"savedSearches":[],"sets":[]})json";

inline constexpr std::string_view CLAN_CASTLE =
    R"json({"castleAutoBuff":false,"castleTile":"","filtersEnabled":true,"groupByDurability":true,"groupingEnabled":true,"mageTowerBuffs":[],"savedSearches":[]})json";

inline constexpr std::string_view MARKET =
    R"json({"groupBySeller":false,"groupingEnabled":true,"hideBanner":false})json";

inline constexpr std::string_view POST_OFFICE = R"json({"enabled":true,"ignoreExpiry":false})json";

inline constexpr std::string_view TELEGRAM =
    R"json({"battle":{"attack":false,"lost":false},"chat":{"achievement":false,"auction":false,"boss":false,"dnvMarket":false,"exchange":false,"fridayBuff":false,"labyrinth":false,"market":false,"numismatics":false,"personal":false,"sacrificialStone":false,"townHall":false,"unlockSpell":false},"chatId":"","enabled":false,"events":{"automationStopped":true,"battleBoss":true,"battleStop":true,"bliss":true,"captcha":true,"castleTimer":true,"cityHallTeleport":true,"craft":true,"dnvMarket":true,"gatheringCooldownPassed":true,"gatheringReset":true,"gatheringTimerReady":true,"gatheringTrash":true,"healElixir":true,"movementDig":true,"movementDone":true,"movementError":true,"movementSchedule":true,"overweight":true,"recurring":true,"reminders":true,"restoreElixir":true,"timers":true,"trauma":true},"mine":{"digs":false},"siege":{"forpostArtifact":false,"forpostPlain":false,"oktal":false,"tower":false},"token":""})json";

inline constexpr std::string_view CLIENT =
    R"json({"autoupdate":true,"chatFont":"pt_sans","chatFontSize":13,"confirmDefaultYes":false,"confirmOnExit":false,"customTheme":{},"customThemePath":"","density":"normal","endpoint":"default","groupDigits":true,"hideTrayIcon":false,"keepAwake":false,"minimizeToTray":true,"recoveryCountdown":true,"reduceMotion":false,"theme":"ashen","themeDarkFrom":"21:00","themeDarkPick":"enchanted","themeLightFrom":"07:00","themeLightPick":"ashen","themeMode":"fixed","trayHintShown":false,"uiFont":"inter","uiFontSize":12})json";

inline constexpr std::string_view MINE_SCAN =
    R"json({"digsPerTile":3,"enabled":false,"mineOnOutOfTorches":false,"targetMinDigs":3,"targetTerms":[]})json";

inline constexpr std::string_view REMINDERS = R"json({"auctionLeadMinutes":10,"items":[]})json";

inline constexpr std::string_view GLOBAL_CHAT =
    R"json({"enabled":false,"prompted":false,"quiet":false,"trade":true})json";

inline constexpr std::string_view CITY_HALL =
    R"json({"storeBulk":true,"storeWatch":{"enabled":false,"forpost":true,"fort":true,"oktal":true,"swamp":true,"turotor":true}})json";

inline constexpr std::string_view SOUVENIR_SHOP = R"json({"enabled":true,"openAll":true})json";

inline constexpr std::string_view GAME_EVENTS = R"json({"hidden":[],"reminderLeadMinutes":5})json";

inline constexpr std::string_view AUTO_INVIS =
    R"json({"enabled":false,"items":["Свиток Искажающего Тумана","Зелье Невидимости"]})json";

} // namespace ruzad_ived::settings::defaults
