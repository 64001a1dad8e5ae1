// Builds the web interface with the baseline answer renderer of whole-render/StreamedText.tsx in
// place of the product's three-zone one, into the directory given as the first argument. The
// product build never carries the baseline.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const web = path.resolve(here, '../../web');
const outDir = path.resolve(process.argv[2] ?? path.join(web, '../build/web-whole-render'));
const requireFromWeb = createRequire(path.join(web, 'package.json'));
const { build, loadConfigFromFile, mergeConfig } = await import(pathToFileURL(requireFromWeb.resolve('vite')).href);

// The baseline takes the place of the product module, as if it lived beside it (so its imports
// resolve exactly as the product's do).
const stand = path.join(web, 'chat', 'message', 'StreamedText.whole-render.tsx');
const source = readFileSync(path.join(here, 'whole-render', 'StreamedText.tsx'), 'utf8');
const wholeRender = {
  name: 'bench-whole-render',
  enforce: 'pre',
  resolveId(id, importer) {
    if (id === './StreamedText' && importer?.endsWith(path.join('chat', 'message', 'AssistantMessage.tsx'))) return stand;
    return null;
  },
  load(id) {
    return id === stand ? source : null;
  },
};

const { config } = await loadConfigFromFile({ command: 'build', mode: 'production' }, path.join(web, 'vite.config.ts'));
await build(mergeConfig(config, { configFile: false, plugins: [wholeRender], build: { outDir, emptyOutDir: true } }));
