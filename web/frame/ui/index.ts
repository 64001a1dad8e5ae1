// The interface kit: every screen builds from these.
import './kit.css';
import './overlays.css';

export { Button, type ButtonProps, type ButtonVariant, type ControlSize } from './Button';
export { IconButton, type IconButtonProps } from './IconButton';
export { TextField, type TextFieldProps } from './TextField';
export { TextArea, type TextAreaProps } from './TextArea';
export { Select, type SelectOption, type SelectProps } from './Select';
export { Switch, type SwitchProps } from './Switch';
export { Tabs, type TabItem, type TabsProps } from './Tabs';
export { Badge, type BadgeProps, type Tone } from './Badge';
export { Card, type CardProps } from './Card';
export { Table, type Column, type TableProps } from './Table';
export { EmptyState, type EmptyStateProps } from './EmptyState';
export { Kbd } from './Kbd';
export { Spinner, FullWindowSpinner, type SpinnerProps } from './Spinner';
export { Skeleton, type SkeletonProps } from './Skeleton';
export { Field, type FieldChrome } from './Field';
export { Dialog, type DialogProps } from './Dialog';
export { Menu, type MenuItem, type MenuProps, type MenuTriggerProps } from './Menu';
export { Tooltip, type TooltipProps, type TooltipSide } from './Tooltip';
export { Toaster, notify } from './notify';
export { Fingerprint } from './Fingerprint';
export { cx } from './cx';
