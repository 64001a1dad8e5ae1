// Shared steps of the chat page tests: typing into the composer and waiting for answers.
export const composer = (page) => page.getByRole('textbox', { name: 'Message' });

/** Types a message and sends it with Enter. */
export async function sendMessage(page, text) {
  await composer(page).fill(text);
  await composer(page).press('Enter');
}

/**
 * Resolves once the thread shows and no answer is being written. The thread must be there first:
 * right after a new chat moves to its address, the old empty page has no stop button either.
 */
export async function answerDone(page, timeout = 30_000) {
  await page.waitForFunction(
    () => document.querySelector('.thread__row') && !document.querySelector('button[aria-label="Stop generating"]'),
    null, { timeout },
  );
}

export const rows = (page) => page.locator('.thread__row');
export const chatPath = (page) => new URL(page.url()).hash;
