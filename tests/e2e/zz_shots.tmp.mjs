import { cp1251, launchBrowser, openLoggedIn, skipTourIfShown, startGameWorld, startServe, stopAll, waitForSection } from './host.mjs';
const NICK = 'Болтун';
const world = await startGameWorld(['--character', `${NICK}:e2e-pass`, '--character', 'Ястреб:x', '--character', 'Аист:x',
  '--chat', 'Гость:ранняя строка из леса на 8-380 :001:', '--system-chat', 'Системное сообщение: склад открыт до вечера', '--chat-service', '--inspect']);
for (const nick of ['Ястреб', 'Аист']) await fetch(`${world.base}/game.php`, { method: 'POST', headers: { 'Content-Type': 'application/x-www-form-urlencoded' }, body: `player_nick=${cp1251(nick)}&player_password=x` });
const host = await startServe({ KELDMARK_GAME_BASE: world.base, KELDMARK_GLOBAL_CHAT_BASE: world.chatService });
const chromium = await launchBrowser({ hasTouch: true });
let page;
try {
  ({ page } = await openLoggedIn(chromium, host, NICK, 'e2e-pass'));
  const q = page.getByTestId('confirm');
  await q.getByText('Подключиться к общему чату клиента?').waitFor({ timeout: 30000 });
  await q.getByRole('button', { name: 'Да' }).click();
  await skipTourIfShown(page);
  await page.setViewportSize({ width: 1366, height: 800 });
  await page.getByTestId('chat-lines').getByText('ранняя строка').waitFor({ timeout: 30000 });
  await page.waitForTimeout(1500);
  await page.screenshot({ path: '/tmp/shots/desk.png' });
  await page.getByTestId('chat-dock').getByRole('button', { name: 'Эмоции' }).click();
  await page.screenshot({ path: '/tmp/shots/desk_picker.png' });
  await page.keyboard.press('Escape');
  await page.setViewportSize({ width: 900, height: 800 });
  await page.waitForTimeout(800);
  await page.screenshot({ path: '/tmp/shots/tablet.png' });
  await page.setViewportSize({ width: 390, height: 844 });
  await page.waitForTimeout(800);
  const tabBar = (label) => page.locator('.nl-mobile nav.tabbar').getByRole('button', { name: label, exact: true });
  const sheet = page.getByTestId('chat-sheet');
  if (!(await sheet.isVisible())) await tabBar('Чат').click();
  await sheet.waitFor({ timeout: 5000 });
  await page.waitForTimeout(500);
  await page.screenshot({ path: '/tmp/shots/phone.png' });
  await sheet.getByRole('tab', { name: 'Игроки' }).click();
  await page.waitForTimeout(500);
  await page.screenshot({ path: '/tmp/shots/phone_users.png' });
  await sheet.getByRole('button', { name: 'Эмоции' }).click();
  await page.screenshot({ path: '/tmp/shots/phone_picker.png' });
} finally {
  await stopAll({ page, chromium, host, world });
}
