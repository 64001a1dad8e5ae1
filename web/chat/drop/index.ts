export { useChatDrop, takeDrop } from './useChatDrop';
export { DropOverlay } from './DropOverlay';
export { readDrop, isFileDrag, fileAddressesIn, type DropContent } from './readDrop';
export { readDroppedPaths, pathOfFileAddress, typeOfFileName, fileNameOf } from '@/bridge';
