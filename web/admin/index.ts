// The administration console: loaded as its own chunk on the first visit to /admin.
export { AdminConsole } from './frame/AdminConsole';
