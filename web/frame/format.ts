// Number and date texts of the whole interface. They follow the platform's own locale (the one the system or
// browser is set to), not the interface language. Formatters are built once per set of options: building an
// Intl formatter costs far more than using one, and tables format a value per cell.

const numberFormats = new Map<string, Intl.NumberFormat>();
const dateFormats = new Map<string, Intl.DateTimeFormat>();

function numberFormat(options: Intl.NumberFormatOptions = {}): Intl.NumberFormat {
  const key = JSON.stringify(options);
  let format = numberFormats.get(key);
  if (!format) numberFormats.set(key, (format = new Intl.NumberFormat(undefined, options)));
  return format;
}

function dateFormat(options: Intl.DateTimeFormatOptions = {}): Intl.DateTimeFormat {
  const key = JSON.stringify(options);
  let format = dateFormats.get(key);
  if (!format) dateFormats.set(key, (format = new Intl.DateTimeFormat(undefined, options)));
  return format;
}

/**
 * Builds the formatters that tables use before their rows arrive. The first number formatter of a page
 * loads the locale's number data, which holds the main thread for tens of milliseconds: paid while a
 * request is awaited, it is not added to the drawing of its answer.
 */
export function prepareFormats(): void {
  numberFormat();
  dateFormat(TIMESTAMP);
}

/** A number with the locale's digit grouping and decimal sign. */
export function formatNumber(value: number, options?: Intl.NumberFormatOptions): string {
  return numberFormat(options).format(value);
}

/** A number with exactly `decimals` places. */
export function formatFixed(value: number, decimals: number): string {
  return numberFormat({ minimumFractionDigits: decimals, maximumFractionDigits: decimals }).format(value);
}

/** A share given in percent (42 gives "42%"), in whole percent. */
export function formatPercent(percent: number): string {
  return numberFormat({ style: 'percent', maximumFractionDigits: 0 }).format(percent / 100);
}

/** An ISO time or epoch milliseconds as a date and time; a value that is no time is returned as given. */
export function formatDateTime(at: string | number, options: Intl.DateTimeFormatOptions = { dateStyle: 'medium', timeStyle: 'short' }): string {
  const date = new Date(at);
  if (Number.isNaN(date.getTime())) return String(at);
  return dateFormat(options).format(date);
}

/** The calendar date alone. */
export function formatDate(at: string | number, options: Intl.DateTimeFormatOptions = {}): string {
  return formatDateTime(at, options);
}

const TIMESTAMP: Intl.DateTimeFormatOptions = {
  year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit', second: '2-digit', hourCycle: 'h23',
};

/** Date and time to the second on a 24-hour clock, as logs and records show it. */
export function formatTimestamp(at: string | number): string {
  return formatDateTime(at, TIMESTAMP);
}
