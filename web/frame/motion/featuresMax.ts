// Drag and layout animation (the drawer's swipe, the sliding tab pill, shared-element images),
// loaded once the first animated screen is drawn.
export { domMax as default } from 'motion/react';
