// Global settings: the page.
export { SettingsPage } from './SettingsPage';
