// The setup checklist, the console's landing page.
export { SetupPage } from './SetupPage';
export { deriveChecklist, verdictOf, type ChecklistItem, type CheckState } from './checklist';
