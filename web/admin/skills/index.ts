export { SkillsAdminPage } from './SkillsAdminPage';
