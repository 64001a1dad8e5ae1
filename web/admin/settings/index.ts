// Global settings: the page, and the record query the security and audit pages share.
export { SettingsPage, useSettings } from './SettingsPage';
