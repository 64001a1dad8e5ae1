import { DEMO, apiLogin, launchBrowser, startServer, injectAxe } from './lib.mjs';
import { signedInPage, waitForStill } from './frame-helpers.mjs';
const server = await startServer();
const browser = await launchBrowser();
const screens = (process.env.SCREENS ?? '/chat,/chat/conv-welcome,/knowledge,/knowledge/kb-policies,/projects,/projects/proj-basel,/skills,/skills/skill-credit-memo,/guide,/settings,/viewer/artifacts/art-html').split(',');
const langs = (process.env.LANGS ?? 'en,ru,hy').split(',');
const widths = (process.env.WIDTHS ?? '1280,390').split(',').map(Number);
const who = process.env.WHO === 'admin' ? DEMO.admin : DEMO.analyst;
for (const lang of langs) {
  const token = await apiLogin(server, who);
  await fetch(`${server.api}/me/customization`, { method: 'PATCH', headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' }, body: JSON.stringify({ preferences: { ui_language: lang } }) });
  for (const width of widths) {
    const viewport = width === 390 ? { width: 390, height: 844 } : { width: 1280, height: 800 };
    const { context, page } = await signedInPage(browser, server, who, '/chat', { viewport });
    await page.waitForFunction((l) => document.documentElement.lang === l, lang);
    for (const s of screens) {
      await page.evaluate((h) => { location.hash = h; }, s);
      await page.waitForTimeout(2500);
      await waitForStill(page).catch(() => {});
      const info = await page.evaluate(() => {
        const W = innerWidth;
        const off = [...document.querySelectorAll('button, a, [role="button"], input, select, textarea')].filter((el) => {
          const r = el.getBoundingClientRect(); if (!r.width) return false;
          const st = getComputedStyle(el); if (st.visibility === 'hidden') return false;
          return r.right > W + 1 || r.left < -1;
        }).map((el) => `${(el.getAttribute('aria-label') || el.textContent || el.tagName).trim().slice(0, 30)}@${Math.round(el.getBoundingClientRect().left)}-${Math.round(el.getBoundingClientRect().right)}`);
        return { scrollW: document.scrollingElement.scrollWidth, W, off: off.slice(0, 8) };
      });
      await injectAxe(page);
      const v = await page.evaluate(async () => (await window.axe.run(document, { resultTypes: ['violations'] })).violations
        .filter((x) => x.impact === 'serious' || x.impact === 'critical').map((x) => `${x.id}: ${x.nodes.slice(0, 4).map((n) => n.target.join(' ') + (n.any?.[0]?.message ? ' [' + n.any[0].message.slice(0, 90) + ']' : '')).join(' | ')}`));
      const name = `${lang}-${width}-${s.replace(/\//g, '_')}`;
      await page.screenshot({ path: `/tmp/scratch/shots/${name}.png` });
      console.log(name, info.scrollW > info.W ? `HSCROLL ${info.scrollW}` : '', info.off.length ? `OFF ${info.off.join(', ')}` : '', v.length ? `\n   AXE ${v.join('\n   AXE ')}` : '');
    }
    await context.close();
  }
}
await browser.close();
await server.stop();
