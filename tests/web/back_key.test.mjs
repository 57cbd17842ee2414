// The back button in the browser: Escape, pressed on the keyboard or dispatched by the page as
// the Android shell forwards the phone's back key (a synthetic keydown on window or document),
// opens the settings and pauses, and the next one closes them.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  closeGame, findItem, gameAndBrowser, openGame, prefsDocument, screenshot, waitForProbe,
} from './harness.mjs';

const SETTINGS = 'Canvas/SettingPanel';
const shown = (p) => Boolean(findItem(p, SETTINGS));

describe('the back key', () => {
  const env = gameAndBrowser();
  // A returning player: the lessons, during which the game does not pause, are done.
  const returning = prefsDocument({ ints: { PlayedDragTutorial: 1, PlayedBoosterTutorial: 1 } });

  const ways = [
    { name: 'the Escape key', press: (page) => page.keyboard.press('Escape') },
    { name: 'a keydown dispatched on window',
      press: (page) => page.evaluate(() => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))) },
    { name: 'a keydown dispatched on document',
      press: (page) => page.evaluate(() => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))) },
  ];
  for (const way of ways) {
    test(`${way.name} opens the settings, and again closes them`, async () => {
      const game = await openGame(env.browser, env.server, { prefs: returning });
      const { page } = game;
      await waitForProbe(page, (p) => findItem(p, 'Canvas/pause'), 'the game screen');
      await page.waitForTimeout(500);
      await waitForProbe(page, (p) => !shown(p), 'no settings at first');
      await way.press(page);
      await waitForProbe(page, shown, 'the settings after the back key');
      if (way === ways[0]) await screenshot(page, 'back-key-settings');
      await way.press(page);
      await waitForProbe(page, (p) => !shown(p), 'the settings closed by the second back key');
      assert.deepEqual(await closeGame(game), []);
    });
  }
});
