export { DepartmentsPage } from './DepartmentsPage';
export { useDepartments } from './queries';
