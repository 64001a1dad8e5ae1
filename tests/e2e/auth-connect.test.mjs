import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, startServer } from './lib.mjs';
import { assertAccessible, countRequests, newPage, waitForRoute } from './frame-helpers.mjs';

let server;
let browser;
before(async () => { [server, browser] = await Promise.all([startServer(), launchBrowser()]); });
after(async () => { await browser?.close(); await server?.stop(); });

test('connect: validation sends nothing, a good address is checked and stored trimmed', async () => {
  const { context, page } = await newPage(browser);
  try {
    await page.goto(`${server.url}/#/connect`);
    const field = page.getByLabel('Server address');
    assert.equal(await field.inputValue(), server.url);
    await assertAccessible(page, 'connect');

    const checks = countRequests(page, '/health');
    await field.fill('vesk.example.com');
    await page.getByRole('button', { name: 'Continue' }).click();
    await page.getByText('The address must start with http:// or https://').waitFor();
    await field.fill('   ');
    await page.getByRole('button', { name: 'Continue' }).click();
    await page.getByText('Enter the server address.').waitFor();
    await field.fill('x');
    await page.getByText('Enter the server address.').waitFor({ state: 'detached' });
    assert.equal(checks(), 0);

    await field.fill(`  ${server.url}//  `);
    await page.getByRole('button', { name: 'Continue' }).click();
    await waitForRoute(page, '/login');
    assert.equal(checks(), 1);
    assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('brivan-session')).state.url), server.url);
  } finally {
    await context.close();
  }
});

test('connect: an unreachable server and a silent one are reported', async () => {
  const { context, page } = await newPage(browser);
  try {
    await page.clock.install();
    await page.goto(`${server.url}/#/connect`);
    const field = page.getByLabel('Server address');
    await field.fill('http://127.0.0.1:9');
    await page.getByRole('button', { name: 'Continue' }).click();
    await page.getByText('Cannot reach the server').waitFor();

    await server.fault({ path: '/api/v1/health', count: 1, delay_ms: 20_000 });
    await field.fill(server.url);
    await page.getByRole('button', { name: 'Continue' }).click();
    await page.getByRole('button', { name: 'Checking…' }).waitFor();
    assert.equal(await field.isDisabled(), true);
    await page.clock.runFor(8_000);
    await page.getByText('The server did not answer in time.').waitFor();
    assert.equal(await field.isEnabled(), true);
  } finally {
    await context.close();
    await server.clearFaults();
  }
});
