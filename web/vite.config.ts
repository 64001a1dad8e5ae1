/// <reference types="vitest/config" />
import { defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

const here = path.dirname(fileURLToPath(import.meta.url));

// The four variable Latin fonts are served under /fonts/ with stable names, taken
// straight from their @fontsource-variable packages (no copies in the repository).
const FONTS: Record<string, string> = {
  'fonts/inter.woff2': '@fontsource-variable/inter/files/inter-latin-wght-normal.woff2',
  'fonts/fraunces.woff2': '@fontsource-variable/fraunces/files/fraunces-latin-wght-normal.woff2',
  'fonts/jetbrains-mono.woff2': '@fontsource-variable/jetbrains-mono/files/jetbrains-mono-latin-wght-normal.woff2',
  'fonts/source-serif-4.woff2': '@fontsource-variable/source-serif-4/files/source-serif-4-latin-wght-normal.woff2',
};

function fontFiles(): Plugin {
  const read = (pkgPath: string) => readFileSync(path.join(here, 'node_modules', pkgPath));
  return {
    name: 'brivan-fonts',
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const key = (req.url ?? '').replace(/^\//, '').split('?')[0];
        const src = FONTS[key];
        if (!src) return next();
        res.setHeader('Content-Type', 'font/woff2');
        res.end(read(src));
      });
    },
    generateBundle() {
      for (const [fileName, src] of Object.entries(FONTS)) {
        this.emitFile({ type: 'asset', fileName, source: read(src) });
      }
    },
  };
}

export default defineConfig({
  root: here,
  base: '/',
  plugins: [react(), fontFiles()],
  resolve: { alias: { '@': here } },
  build: {
    target: 'es2022',
    assetsDir: 'assets',
    chunkSizeWarningLimit: 1600,
    rolldownOptions: {
      treeshake: {
        // The application's own modules do nothing when imported but define things, so one that
        // is only re-exported by an index the first screen imports stays with the screens that
        // use it, instead of riding along in the main script. Stylesheets and packages keep
        // whatever their imports do, and so do the indexes: a subsystem's stylesheet is imported by
        // its index, and must come along whichever of its modules a screen takes.
        moduleSideEffects: (id: string, external: boolean) =>
          external || id.includes('/node_modules/') || !/\.(ts|tsx)$/.test(id) || id.endsWith('/main.tsx') ||
          id.endsWith('/index.ts'),
      },
    },
  },
  worker: { format: 'es' },
  test: {
    environment: 'jsdom',
    include: ['**/*.test.{ts,tsx}'],
    exclude: ['node_modules/**', 'dist/**'],
    setupFiles: ['./test/setup.ts'],
    css: false,
    // Tests wait for states; on a busy machine a test's states take longer to arrive.
    testTimeout: 30_000,
  },
});
