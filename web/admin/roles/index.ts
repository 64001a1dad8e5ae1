export { RolesPage } from './RolesPage';
export { useRoles } from './queries';
