// Build settings handed over by the build (CMake passes them as VITE_* variables).
const env = import.meta.env;

export const buildInfo = {
  productName: env.VITE_PRODUCT_NAME ?? 'Brivan Demo',
  appVersion: env.VITE_APP_VERSION ?? '0.2.6',
  edition: env.VITE_EDITION ?? 'demo',
  uiVersion: env.VITE_UI_VERSION ?? '0.1.0',
  /** Built-in demonstration server address; empty when the build carries none. */
  demoServerUrl: env.VITE_DEMO_SERVER_URL ?? '',
} as const;

/** The product name of this build, as wordmarks and About show it; the plain brand when the build names none. */
export function displayName(fallback: string): string {
  return buildInfo.productName.trim() || fallback;
}
