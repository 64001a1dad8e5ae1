// The administration API: operations, records, cache keys and exports.
export * from './types';
export { adminApi, adminExports, seg } from './adminApi';
export { adminKeys, INVALIDATES, invalidateAfter, type AdminWrite } from './keys';
export { downloadExport, exportDate, saveExport } from './downloadExport';
export { EDITABLE_SETTINGS_KEYS, saveSettings, settingsBody, type EditableSettingsKey, type SettingsPatch } from './saveSettings';
export { useAdminSkills, useAllUsers, useConnectors, useDepartments, useEndpoints, useKbList, useRoles, useSettings } from './queries';
