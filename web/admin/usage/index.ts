// The usage section: requests and tokens by department, person, model or day, and their export.
export { UsagePage } from './UsagePage';
