// Runs the benchmark with the web interface's sources and packages; no imports, so this file
// loads from outside web/.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const web = path.resolve(here, '../../web');

export default {
  root: here,
  resolve: { alias: { '@': web } },
  server: { fs: { allow: [here, web] } },
  test: { environment: 'node', globals: true, benchmark: { include: ['*.bench.ts'] } },
};
