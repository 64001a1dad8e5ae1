// Drawing of one message of the thread: the user's bubble or the assistant's answer.
export { MessageView, type MessageViewProps } from './MessageView';
