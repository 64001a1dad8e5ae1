// Builds the web interface for the benchmark into the directory given as the first argument, with
// source maps beside the scripts so that profiles name source files and functions, not minified
// ones. With "--whole-render" the baseline answer renderer of whole-render/StreamedText.tsx takes
// the place of the product's three-zone one. The product build carries neither.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
// BENCH_WEB_SRC builds another copy of the sources (say, an earlier commit's, for before/after figures).
const web = path.resolve(process.env.BENCH_WEB_SRC ?? path.join(here, '../../web'));
const args = process.argv.slice(2);
const baseline = args.includes('--whole-render');
const outDir = path.resolve(args.find((a) => !a.startsWith('--')) ?? path.join(web, '../build/web-bench'));
const requireFromWeb = createRequire(path.join(web, 'package.json'));
const { build, loadConfigFromFile, mergeConfig } = await import(pathToFileURL(requireFromWeb.resolve('vite')).href);

// The baseline takes the place of the product module, as if it lived beside it (so its imports
// resolve exactly as the product's do).
const stand = path.join(web, 'chat', 'message', 'StreamedText.whole-render.tsx');
const wholeRender = {
  name: 'bench-whole-render',
  enforce: 'pre',
  resolveId(id, importer) {
    if (id === './StreamedText' && importer?.endsWith(path.join('chat', 'message', 'AssistantMessage.tsx'))) return stand;
    return null;
  },
  load(id) {
    return id === stand ? readFileSync(path.join(here, 'whole-render', 'StreamedText.tsx'), 'utf8') : null;
  },
};

const { config } = await loadConfigFromFile({ command: 'build', mode: 'production' }, path.join(web, 'vite.config.ts'));
await build(mergeConfig(config, {
  configFile: false,
  logLevel: 'warn',
  plugins: baseline ? [wholeRender] : [],
  build: { outDir, emptyOutDir: true, sourcemap: true },
}));
