// User settings: the customization store (small, loaded with the session) and the dialog (on demand).
export { customizationStore, useCustomization, registerCustomizationReset, resetCustomization } from './customizationStore';
export type { CustomizationState } from './customizationStore';
export { applyPreferences, CHAT_FONTS, DEFAULT_PREFERENCES, DEFAULT_PROFILE, type Preferences, type Profile } from './preferences';
export { SettingsSlot } from './SettingsSlot';
export { useCustomizationSync } from './useCustomizationSync';
