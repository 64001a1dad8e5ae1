// The viewer route against the stand-in server: every preview kind opens and shows its contents.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { DEMO, ROOT, apiLogin, sharedServerAndBrowser } from './lib.mjs';
import { assertAccessible, signedInPage } from './frame-helpers.mjs';

let server;
let browser;
sharedServerAndBrowser(async (shared) => {
  ({ server, browser } = shared);
});

/** The viewer route of one seeded item, signed in as the analyst who owns the samples. */
async function openItem(source, id, options) {
  const opened = await signedInPage(browser, server, DEMO.analyst, `/viewer/${source}/${encodeURIComponent(id)}`, options);
  const errors = [];
  opened.page.on('pageerror', (e) => errors.push(e.message));
  return { ...opened, errors };
}

test('text kinds: markdown rendered, code and text numbered, JSON re-indented', async () => {
  const cases = [
    ['files', 'file-markdown', async (page) => {
      await page.getByRole('heading', { name: 'Quarterly notes', level: 1 }).waitFor();
      await page.locator('.md table').waitFor();
      assert.equal(await page.locator('.md-code-lang').textContent(), 'SQL');
      assert.equal(await page.locator('.md input[type="checkbox"]').count(), 3);
    }],
    ['documents', 'doc-code', async (page) => {
      assert.match(await page.locator('.vw-meta').textContent(), / · PYTHON$/);
      assert.match(await page.locator('.vw-numbered-text').textContent(), /^"""Expected loss of a loan book."""/);
      const numbers = (await page.locator('.vw-numbered-gutter').textContent()).split('\n');
      assert.equal(numbers[0], '1');
      assert.equal(numbers.length, (await page.locator('.vw-numbered-text').textContent()).split('\n').length);
    }],
    ['attachments', 'att-json', async (page) => {
      const text = await page.locator('.vw-numbered-text').textContent();
      assert.match(text, /^\{\n {2}"currency": "AMD",\n {2}"limits": \[\n {4}\{/);
    }],
    ['project-files', 'pf-text', async (page) => {
      await page.getByText(/Liquidity coverage ratio at 148%/).waitFor();
      assert.equal(await page.locator('.vw-numbered-gutter').getAttribute('aria-hidden'), 'true');
    }],
  ];
  for (const [source, id, check] of cases) {
    const { context, page, errors } = await openItem(source, id);
    try {
      await page.locator('.vw-head .ui-badge').waitFor();
      await check(page);
      if (id === 'file-markdown') await assertAccessible(page, 'markdown preview');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  }
});

test('a workbook shows its sheets as tabs, the cut second sheet with its notice', async () => {
  const { context, page } = await openItem('files', 'file-xlsx');
  try {
    const tabs = page.getByRole('tablist', { name: 'Sheets' });
    await tabs.waitFor();
    const names = await tabs.getByRole('tab').allTextContents();
    assert.deepEqual(names, ['Summary', 'Loans']);
    const notice = page.getByText('This sheet was cut at the preview row limit.');
    assert.equal(await notice.count(), 0);
    assert.equal(await page.locator('.vw-table th').first().textContent(), 'Segment');
    await page.getByText('3 rows').waitFor();

    await tabs.getByRole('tab', { name: 'Loans' }).click();
    await notice.waitFor();
    const rows = await page.locator('.vw-table tbody tr').count();
    assert.ok(rows > 100, `Loans shows many rows (${rows})`);
    await page.getByText(`${rows} rows`).waitFor();
    // The header row stays at the top while the body scrolls.
    await page.locator('.vw-sheet-scroll').evaluate((el) => el.scrollTo(0, 4000));
    const [head, area] = await Promise.all([
      page.locator('.vw-table th').first().boundingBox(),
      page.locator('.vw-sheet-scroll').boundingBox(),
    ]);
    assert.ok(Math.abs(head.y - area.y) < 3, 'sticky header');
  } finally {
    await context.close();
  }
});

/** Uploads documents LibreOffice made (server/tests/fixtures/office) into the analyst's policy base; their ids by name. */
async function uploadOfficeFixtures(names) {
  const token = await apiLogin(server, DEMO.admin);
  const form = new FormData();
  for (const name of names) {
    const bytes = await readFile(path.join(ROOT, 'server/tests/fixtures/office', name));
    form.append('files[]', new Blob([bytes]), name);
    form.append('paths[]', `Office suite/${name}`);
  }
  const r = await fetch(`${server.api}/admin/kb/kb-policies/documents`, { method: 'POST', headers: { Authorization: `Bearer ${token}` }, body: form });
  const answer = await r.text();
  assert.equal(r.status, 200, answer);
  return Object.fromEntries(JSON.parse(answer).items.map((item) => [item.filename.split('/').pop(), item.id]));
}

test('office documents: a Word table shows as a table, a deck as its slides in order', async () => {
  const ids = await uploadOfficeFixtures(['report.docx', 'deck.pptx']);
  let { context, page, errors } = await openItem('documents', ids['report.docx']);
  try {
    const body = page.frameLocator('iframe[title="Document body"]');
    await body.locator('table').waitFor();
    assert.deepEqual(await body.locator('thead th').allTextContents(), ['Segment', 'Лимит', 'Սահմանաչափ']);
    assert.deepEqual(await body.locator('tbody tr').first().locator('td').allTextContents(), ['Retail', '12 000 000', 'Gyumri']);
    assert.equal(await body.locator('tbody tr').count(), 2);
    assert.equal(await body.getByRole('heading', { level: 1 }).textContent(), 'Credit policy 2026');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
  ({ context, page, errors } = await openItem('documents', ids['deck.pptx']));
  try {
    const body = page.frameLocator('iframe[title="Document body"]');
    await body.locator('section').first().waitFor();
    assert.deepEqual(await body.locator('section h2').allTextContents(),
      ['1. Quarterly credit review', '2. Итоги квартала', '3. Եռամսյակի արդյունքները']);
    assert.match(await body.locator('section').nth(1).textContent(), /Фермеры просят отсрочку платежей\./);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a PDF is drawn on a canvas page by page, with zoom', async () => {
  const { context, page, errors } = await openItem('documents', 'doc-pdf');
  try {
    await page.getByText('Page 1 of 3').waitFor();
    const canvas = page.locator('canvas.vw-pdf-canvas');
    await page.waitForFunction(() => !document.querySelector('.vw-pdf-sheet[data-rendering]'));
    const drawn = () => canvas.evaluate((c) => {
      const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let dark = 0;
      for (let i = 0; i < data.length; i += 4) if (data[i] < 128) dark++;
      return { width: c.width, cssWidth: parseFloat(c.style.width), dark };
    });
    const first = await drawn();
    assert.ok(first.dark > 100, 'page one has ink');

    const previous = page.getByRole('button', { name: 'Previous page' });
    const next = page.getByRole('button', { name: 'Next page' });
    assert.equal(await previous.isDisabled(), true);
    await next.click();
    await page.getByText('Page 2 of 3').waitFor();
    await next.click();
    await page.getByText('Page 3 of 3').waitFor();
    assert.equal(await next.isDisabled(), true);
    await previous.click();
    await page.getByText('Page 2 of 3').waitFor();

    await page.getByRole('button', { name: 'Zoom in' }).click();
    await page.getByText('125%').waitFor();
    await page.waitForFunction((w) => parseFloat(document.querySelector('canvas.vw-pdf-canvas').style.width) > w, first.cssWidth);
    const zoomed = await drawn();
    assert.ok(Math.abs(zoomed.cssWidth / first.cssWidth - 1.25) < 0.01, `${zoomed.cssWidth} vs ${first.cssWidth}`);
    await page.getByRole('button', { name: 'Reset zoom' }).click();
    await page.getByText('100%').waitFor();
    for (let i = 0; i < 6; i++) await page.getByRole('button', { name: 'Zoom out' }).click({ force: true }).catch(() => {});
    await page.getByText('50%').waitFor();
    assert.equal(await page.getByRole('button', { name: 'Zoom out' }).isDisabled(), true);

    // A narrower window redraws the page at the new fit width.
    await page.getByRole('button', { name: 'Reset zoom' }).click();
    await page.waitForFunction((w) => Math.abs(parseFloat(document.querySelector('canvas.vw-pdf-canvas').style.width) - w) < 1, first.cssWidth);
    await page.setViewportSize({ width: 800, height: 800 });
    await page.waitForFunction((w) => parseFloat(document.querySelector('canvas.vw-pdf-canvas').style.width) < w - 100, first.cssWidth);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('the PDF renderer and its worker load only when a PDF is opened', async () => {
  const { context, page } = await openItem('files', 'file-text');
  const pdfAssets = [];
  context.on('request', (r) => {
    if (/\/assets\/(pdfRenderer|pdf\.worker)[^/]*$/.test(new URL(r.url()).pathname)) pdfAssets.push(new URL(r.url()).pathname);
  });
  try {
    await page.getByText(/Risk committee — 14 November/).waitFor();
    assert.deepEqual(pdfAssets, []);
    await page.evaluate(() => { location.hash = '#/viewer/files/file-pdf'; });
    await page.getByText('Page 1 of 3').waitFor();
    await page.waitForFunction(() => !document.querySelector('.vw-pdf-sheet[data-rendering]'));
    assert.ok(pdfAssets.some((p) => p.includes('/pdfRenderer')), 'renderer chunk');
    assert.ok(pdfAssets.some((p) => p.includes('/pdf.worker')), 'worker script');
  } finally {
    await context.close();
  }
});

test('an image fits the area and toggles to actual size', async () => {
  const { context, page } = await openItem('attachments', 'att-image');
  try {
    const toggle = page.getByRole('button', { name: 'Actual size' });
    await toggle.waitFor();
    const img = page.getByRole('img', { name: 'branch-map.png' });
    await page.waitForFunction(() => document.querySelector('.vw-image img')?.naturalWidth === 480);
    assert.match(await img.getAttribute('src'), /^blob:/);
    await toggle.click();
    await page.getByRole('button', { name: 'Fit to window' }).waitFor();
    assert.equal((await img.boundingBox()).width, 480);
  } finally {
    await context.close();
  }
});

test('an unsupported file offers the download; a large text says it is shown in part', async () => {
  let { context, page } = await openItem('files', 'file-unsupported');
  try {
    await page.getByText('No preview for this file type').waitFor();
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.locator('.vw-center').getByRole('button', { name: 'Download' }).click(),
    ]);
    assert.equal(download.suggestedFilename(), 'ledger-export.bin');
  } finally {
    await context.close();
  }
  ({ context, page } = await openItem('files', 'file-large'));
  try {
    await page.getByText('Shown in part — the file is larger than the preview limit.').waitFor();
    assert.match(await page.locator('.vw-head .ui-badge').getAttribute('class'), /ui-badge--warning/);
  } finally {
    await context.close();
  }
});

test('an address with an unknown source says so', async () => {
  const { context, page } = await openItem('secrets', 'x');
  try {
    await page.getByText('Unknown document type in the address.').waitFor();
    await page.getByText('The document could not be opened').waitFor();
  } finally {
    await context.close();
  }
});
