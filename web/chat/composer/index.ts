export { Composer, type ComposerHandle, type ComposerProps } from './Composer';
export { isImageFile, isImageName } from './fileTypes';
export { imageSupport, modelName, type ImageSupport } from './vision';
