// Projects: the list, the create dialog and one project's page (composer, recents, instructions, files).
import './projects.css';

export { ProjectsListPage } from './ProjectsListPage';
export { ProjectPage } from './ProjectPage';
export { projectKeys, projectsApi } from './api';
export { isSharedProject } from './logic';
export type { Project, ProjectFile, ProjectFolder } from './types';
