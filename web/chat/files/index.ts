// Files, images and artifacts of the chat: thumbnails, the lightbox, generated-file chips,
// artifact cards with sharing, and the conversation's Chat data panel.
export { ChatDataPanel, type ChatDataPanelProps } from './ChatDataPanel';
