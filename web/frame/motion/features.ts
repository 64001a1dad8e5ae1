// What the animation library animates with (tweens, springs, variants, gestures, exits), in a
// chunk of its own: the interface's motion components are the library's light `m` components.
export { domAnimation as default } from 'motion/react';
