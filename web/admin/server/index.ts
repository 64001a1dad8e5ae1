// The server section: host, database and per-endpoint load.
export { ServerPage } from './ServerPage';
