// What every console page shares: page chrome, sheets, confirmations, tables and writes.
export { AdminPage, type AdminPageProps } from './AdminPage';
export { EditSheet, type EditSheetProps } from './EditSheet';
export { ConfirmDialog, type ConfirmDialogProps } from './ConfirmDialog';
export { AdminTable, ANIMATED_ROWS, type AdminColumn, type AdminTableProps } from './AdminTable';
export { useAdminWrite, type AdminWriteOptions } from './useAdminWrite';
export { notifyFailure } from './notifyFailure';
export { fieldErrors, useFieldErrors, type FieldErrors } from './fieldErrors';
export { StatTile, type StatTileProps } from './StatTile';
export { GrantList, toggleGrant, type GrantListProps, type GrantOption } from './GrantList';
export { ADMIN_TOOLS } from './adminTools';
export { useScrollable, type ScrollState } from './useScrollable';
