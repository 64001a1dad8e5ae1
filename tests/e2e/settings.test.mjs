// User settings and the guide against the stand-in server: languages applied everywhere and kept
// across reloads, refused saves rolled back, personal shortcuts, motion, search, the guide's
// table of contents, and accessibility in every language.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { apiLogin, DEMO, injectAxe, ROOT, sharedServerAndBrowser } from './lib.mjs';
import { assertAccessible, signedInPage, waitForRoute } from './frame-helpers.mjs';
import { answerDone, composer, rows } from './chat-page-helpers.mjs';

let server;
let browser;
sharedServerAndBrowser((shared) => { ({ server, browser } = shared); });

const LOCALES = path.join(ROOT, 'web/i18n/locales');
function catalog(language) {
  const out = {};
  for (const file of readdirSync(path.join(LOCALES, language))) {
    out[file.replace(/\.json$/, '')] = JSON.parse(readFileSync(path.join(LOCALES, language, file), 'utf8'));
  }
  return out;
}
const texts = { en: catalog('en'), ru: catalog('ru'), hy: catalog('hy') };
const text = (language, ref) => {
  const [ns, key] = ref.split(':');
  return key.split('.').reduce((node, part) => node?.[part], texts[language][ns]);
};

function flatTexts(tree, prefix = '', out = new Map()) {
  for (const [k, v] of Object.entries(tree ?? {})) {
    const key = prefix ? `${prefix}.${k}` : k;
    if (typeof v === 'string') out.set(key, v);
    else if (v && typeof v === 'object' && !Array.isArray(v)) flatTexts(v, key, out);
  }
  return out;
}

/** English texts that have a different translation in `language`: none of them may show. */
function englishOnly(language) {
  const out = new Set();
  for (const [ns, tree] of Object.entries(texts.en)) {
    const translated = flatTexts(texts[language][ns]);
    for (const [key, english] of flatTexts(tree)) {
      const other = translated.get(key);
      // Single words such as "PDF" or names stay as they are in every language.
      if (other && other !== english && !english.includes('{{') && english.length > 3) out.add(english);
    }
  }
  return out;
}

/** Visible lines, names and placeholders of the page that are English texts with a translation. */
async function englishLeaks(page, language) {
  const shown = await page.evaluate(() => {
    const out = document.body.innerText.split('\n').map((l) => l.trim());
    for (const el of document.querySelectorAll('[aria-label], [title], [placeholder]')) {
      for (const name of ['aria-label', 'title', 'placeholder']) {
        const value = el.getAttribute(name);
        if (value) out.push(value.trim());
      }
    }
    return out;
  });
  const english = englishOnly(language);
  return [...new Set(shown.filter((line) => english.has(line)))];
}

async function setPreferences(who, preferences) {
  const token = await apiLogin(server, who);
  const r = await fetch(`${server.api}/me/customization`, {
    method: 'PATCH', headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ preferences }),
  });
  assert.equal(r.status, 200);
}

const dialog = (page) => page.getByRole('dialog');

async function openSettingsFromMenu(page) {
  await page.getByRole('button', { name: /User menu/ }).click();
  await page.getByRole('menuitem', { name: 'Settings' }).click();
  await dialog(page).getByRole('heading', { name: 'Settings' }).waitFor();
}

/** Runs axe-core on the open dialog only and fails on any serious or critical violation. */
async function assertDialogAccessible(page, label) {
  await injectAxe(page);
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document.querySelector('[role="dialog"]'), { resultTypes: ['violations'] });
    return result.violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => `${v.id} (${v.impact}): ${v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join(', ')}`);
  });
  assert.deepEqual(violations, [], `${label}: accessibility violations`);
}

/** Waits for a text of the sidebar in `language`, the sign that the whole frame switched. */
async function frameIn(page, language) {
  await page.getByRole('link', { name: text(language, 'sidebar:nav.skills') }).waitFor();
  await page.waitForFunction((lng) => document.documentElement.lang === lng, language);
}

test('Russian and Armenian reach the sidebar, chat and skills screens, without English, and survive a reload', async () => {
  await setPreferences(DEMO.analyst, { ui_language: 'en' });
  const { context, page } = await signedInPage(browser, server, DEMO.analyst, '/chat');
  try {
    await openSettingsFromMenu(page);
    for (const language of ['ru', 'hy']) {
      await dialog(page).getByRole('button', { name: text(language === 'ru' ? 'en' : 'ru', 'settings:sections.language') }).click();
      await dialog(page).getByLabel(text(language === 'ru' ? 'en' : 'ru', 'settings:language.uiLanguage')).selectOption(language);
      await dialog(page).getByRole('heading', { name: text(language, 'settings:title') }).waitFor();
      assert.deepEqual(await englishLeaks(page, language), [], `${language}: settings dialog`);
      await page.keyboard.press('Escape');
      await dialog(page).waitFor({ state: 'detached' });

      await frameIn(page, language);
      await page.getByPlaceholder(text(language, 'chat:composer.placeholder')).waitFor();
      assert.deepEqual(await englishLeaks(page, language), [], `${language}: chat`);

      await page.getByRole('link', { name: text(language, 'sidebar:nav.skills') }).click();
      await page.getByRole('heading', { name: text(language, 'skills:title') }).waitFor();
      await page.locator('.skill-card:not(.skill-card--placeholder)').first().waitFor();
      assert.deepEqual(await englishLeaks(page, language), [], `${language}: skills`);

      await page.reload();
      await frameIn(page, language);
      await page.getByRole('heading', { name: text(language, 'skills:title') }).waitFor();

      await page.goto(`${server.url}/#/settings`);
      await dialog(page).getByRole('heading', { name: text(language, 'settings:title') }).waitFor();
      await waitForRoute(page, '/chat');
    }
  } finally {
    await context.close();
    await setPreferences(DEMO.analyst, { ui_language: 'en' });
  }
});

test('a refused language save brings the previous language back with a notice', async () => {
  const { context, page } = await signedInPage(browser, server, DEMO.analyst, '/settings');
  try {
    await dialog(page).getByRole('heading', { name: 'Settings' }).waitFor();
    await dialog(page).getByRole('button', { name: 'Language' }).click();
    await server.fault({ path: '/api/v1/me/customization', method: 'PATCH', status: 503, body: { detail: 'Settings are read-only right now' } });
    await dialog(page).getByLabel('Interface language').selectOption('hy');
    await page.getByText('Settings are read-only right now').waitFor();
    await dialog(page).getByRole('heading', { name: 'Settings' }).waitFor();
    await page.waitForFunction(() => document.documentElement.lang === 'en');
    assert.equal(await dialog(page).getByLabel('Interface language').inputValue(), 'en');
  } finally {
    await server.clearFaults();
    await context.close();
  }
});

test('reduced motion marks the root at once and a refused save removes the mark again', async () => {
  const { context, page } = await signedInPage(browser, server, DEMO.analyst, '/settings');
  const marked = () => page.evaluate(() => document.documentElement.getAttribute('data-reduce-motion'));
  try {
    await dialog(page).getByRole('button', { name: 'Appearance' }).click();
    await dialog(page).getByLabel('Motion').selectOption('reduced');
    assert.equal(await marked(), 'true');
    await page.reload();
    await page.waitForFunction(() => document.documentElement.getAttribute('data-reduce-motion') === 'true');
    await page.goto(`${server.url}/#/settings`);
    await dialog(page).getByRole('button', { name: 'Appearance' }).click();
    await dialog(page).getByLabel('Motion').selectOption('full');
    await page.waitForFunction(() => !document.documentElement.hasAttribute('data-reduce-motion'));

    await server.fault({ path: '/api/v1/me/customization', method: 'PATCH', status: 500, body: { detail: 'Motion is locked' } });
    await dialog(page).getByLabel('Motion').selectOption('reduced');
    await page.getByText('Motion is locked').waitFor();
    await page.waitForFunction(() => !document.documentElement.hasAttribute('data-reduce-motion'));
    assert.equal(await dialog(page).getByLabel('Motion').inputValue(), 'full');
  } finally {
    await server.clearFaults();
    await context.close();
  }
});

test('searching "font" finds the chat font field, which opens ringed in Appearance', async () => {
  const { context, page } = await signedInPage(browser, server, DEMO.analyst, '/chat');
  try {
    await openSettingsFromMenu(page);
    await dialog(page).getByRole('searchbox', { name: 'Search settings' }).fill('  FONT ');
    await dialog(page).getByText('Matching settings').waitFor();
    const result = dialog(page).getByRole('button', { name: /Chat font\s*in Appearance/ });
    await result.click();
    await dialog(page).getByRole('heading', { name: 'Appearance' }).waitFor();
    await page.locator('[data-settings-field="chatFont"].settings-field--highlight').waitFor();
    assert.equal(await dialog(page).getByRole('searchbox', { name: 'Search settings' }).inputValue(), '');
    await page.locator('[data-settings-field="chatFont"].settings-field--highlight').waitFor({ state: 'detached' });

    await dialog(page).getByRole('searchbox', { name: 'Search settings' }).fill('zzz');
    await dialog(page).getByText('No settings match your search').waitFor();
    await page.keyboard.press('Escape');
    await dialog(page).waitFor({ state: 'detached' });
    // Focus returns to the menu button the dialog was opened from.
    await page.waitForFunction(() => document.activeElement?.classList.contains('sb-account__trigger'));
  } finally {
    await context.close();
  }
});

test('a personal shortcut is refused on a reserved or taken name, and works from the slash menu in both modes', async () => {
  const { context, page } = await signedInPage(browser, server, DEMO.admin, '/settings');
  const d = dialog(page);
  try {
    await d.getByRole('button', { name: 'Shortcuts' }).click();
    await d.getByText('No shortcuts yet').waitFor();
    await d.getByRole('button', { name: 'New shortcut' }).click();
    const command = d.getByLabel('Command');
    await command.fill('/Summarize ');
    await d.getByText('This name belongs to a built-in command.').waitFor();
    await d.getByLabel('Text').fill('Summarise the points below as a numbered list:');
    assert.equal(await d.getByRole('button', { name: 'Create' }).isDisabled(), true);
    await command.fill(' /Retro-Notes ');
    await d.getByRole('button', { name: 'Create' }).click();
    await page.getByText('Shortcut created').waitFor();
    await d.getByText('/retro-notes').waitFor();
    await d.getByText('Insert', { exact: true }).waitFor();

    await d.getByRole('button', { name: 'New shortcut' }).click();
    await d.getByLabel('Command').fill('retro-notes');
    await d.getByText('You already have a shortcut with this name.').waitFor();
    await d.getByRole('button', { name: 'Cancel' }).click();

    await page.keyboard.press('Escape');
    await d.waitFor({ state: 'detached' });
    await composer(page).fill('/retro');
    await page.getByRole('listbox', { name: 'Slash commands' }).getByRole('option', { name: /retro-notes/ }).waitFor();
    await composer(page).press('Enter');
    assert.equal(await composer(page).inputValue(), 'Summarise the points below as a numbered list:');

    // Editing keeps its own name (no duplicate of itself) and switches it to sending at once.
    await composer(page).fill('');
    await page.goto(`${server.url}/#/settings`);
    await d.getByRole('button', { name: 'Shortcuts' }).click();
    await d.getByRole('button', { name: 'Edit /retro-notes' }).click();
    await d.getByRole('heading', { name: 'Edit shortcut' }).waitFor();
    await d.getByLabel('When used').selectOption('send');
    await d.getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByText('Shortcut updated').waitFor();
    await d.getByText('Send', { exact: true }).waitFor();
    await page.keyboard.press('Escape');
    await d.waitFor({ state: 'detached' });

    await composer(page).fill('/retro-notes');
    await composer(page).press('Enter');
    await page.waitForURL(/#\/chat\/[^/]+$/);
    await answerDone(page);
    assert.match(await rows(page).first().innerText(), /Summarise the points below as a numbered list:/);

    await page.goto(`${server.url}/#/settings`);
    await d.getByRole('button', { name: 'Shortcuts' }).click();
    await d.getByRole('button', { name: 'Delete /retro-notes' }).click();
    await page.getByText('/retro-notes will no longer be available in the message box.').waitFor();
    await page.getByRole('dialog', { name: 'Delete shortcut?' }).getByRole('button', { name: 'Delete' }).click();
    await page.getByText('Shortcut deleted').waitFor();
    await d.getByText('No shortcuts yet').waitFor();
  } finally {
    await context.close();
  }
});

test("About shows the server's version and leads to the guide", async () => {
  const health = await (await fetch(`${server.api}/health`)).json();
  const { context, page } = await signedInPage(browser, server, DEMO.analyst, '/settings');
  try {
    await dialog(page).getByRole('button', { name: 'About' }).click();
    await dialog(page).getByText(health.version, { exact: true }).waitFor();
    await dialog(page).getByText(server.url, { exact: true }).waitFor();
    await dialog(page).getByRole('link', { name: /User guide/ }).click();
    await waitForRoute(page, '/guide');
    await dialog(page).waitFor({ state: 'detached' });
    await page.getByRole('heading', { name: 'Guide', level: 1 }).waitFor();
  } finally {
    await context.close();
  }
});

test("the guide's table of contents marks the section being read and jumps on click", async () => {
  const { context, page } = await signedInPage(browser, server, DEMO.analyst, '/guide');
  const current = () => page.locator('.guide-toc [aria-current="location"]').innerText();
  const nav = page.getByRole('navigation', { name: 'On this page' });
  try {
    await nav.waitFor();
    assert.equal(await current(), 'What is Brivan Pro');
    assert.equal(await page.getByRole('button', { name: 'Back to top' }).count(), 0);

    // Reading: scroll the text so "Tools & the agent" reaches the top third. Sections not yet drawn
    // have an estimated height, so the position is corrected until it holds.
    await page.locator('#tools').evaluate((el) => new Promise((resolve) => {
      let last = NaN;
      const step = () => {
        el.scrollIntoView({ block: 'start' });
        const top = el.getBoundingClientRect().top;
        if (top === last) resolve();
        else { last = top; requestAnimationFrame(step); }
      };
      step();
    }));
    await page.waitForFunction(() => document.querySelector('.guide-toc [aria-current="location"]')?.textContent === 'Tools & the agent');

    await nav.getByRole('link', { name: 'Privacy & audit' }).click();
    assert.equal(await current(), 'Privacy & audit');
    await page.waitForFunction(() => {
      const scroller = document.querySelector('.guide__scroller');
      const section = document.getElementById('privacy');
      return Math.abs(section.getBoundingClientRect().top - scroller.getBoundingClientRect().top - 24) < 4
        || scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1;
    });
    assert.equal(await current(), 'Privacy & audit');
    assert.equal(await page.evaluate(() => location.hash), '#/guide', 'a jump does not navigate');

    await page.getByRole('button', { name: 'Back to top' }).click();
    assert.equal(await current(), 'What is Brivan Pro');
    // The first section sits its scroll margin below the top, which is the page's own top.
    await page.waitForFunction(() => document.querySelector('.guide__scroller').scrollTop < 8);
    await page.getByRole('button', { name: 'Back to top' }).waitFor({ state: 'detached' });
  } finally {
    await context.close();
  }
});

test('the settings dialog and the guide pass axe in all three languages', async () => {
  try {
    for (const language of ['en', 'ru', 'hy']) {
      await setPreferences(DEMO.analyst, { ui_language: language });
      const { context, page } = await signedInPage(browser, server, DEMO.analyst, '/settings');
      try {
        await dialog(page).getByRole('heading', { name: text(language, 'settings:title') }).waitFor();
        for (const section of ['shortcuts', 'language', 'about']) {
          await dialog(page).getByRole('button', { name: text(language, `settings:sections.${section}`) }).click();
          await dialog(page).getByRole('heading', { name: text(language, `settings:${section}.title`), exact: true }).waitFor();
          await assertDialogAccessible(page, `${language} settings ${section}`);
        }
        await page.keyboard.press('Escape');
        await dialog(page).waitFor({ state: 'detached' });
        await page.goto(`${server.url}/#/guide`);
        await page.getByRole('heading', { name: text(language, 'guide:title'), level: 1 }).waitFor();
        await page.locator('#privacy').evaluate((el) => el.scrollIntoView({ block: 'start' }));
        await page.getByText(text(language, 'guide:sections.privacy.note')).waitFor();
        await assertAccessible(page, `${language} guide`);
      } finally {
        await context.close();
      }
    }
  } finally {
    await setPreferences(DEMO.analyst, { ui_language: 'en' });
  }
});
