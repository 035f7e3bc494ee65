// Every client screen's declaration, one line each; the order is the order of
// their toolbar buttons within a group.
import '../kb/tab';
import '../game/forum';
import '../guide/tab';
import '../notebook/tab';
import '../plugins/chat/historyTab';
import '../plugins/city_hall/tab';
import '../plugins/ratings/tab';
import '../plugins/craft/tab';
import '../plugins/battle_log/tab';
