import type { AdminUser, NewUserBody, Role, UserPatch } from '../api';

export interface UserForm {
  username: string;
  display_name: string;
  password: string;
  role_id: string;
  /** The empty text stands for no department. */
  department_id: string;
  is_active: boolean;
}

export function emptyUserForm(roles: readonly Role[]): UserForm {
  return { username: '', display_name: '', password: '', role_id: roles[0]?.id ?? '', department_id: '', is_active: true };
}

export function userForm(user: AdminUser): UserForm {
  return {
    username: user.username,
    display_name: user.display_name,
    password: '',
    role_id: user.role.id,
    department_id: user.department?.id ?? '',
    is_active: user.is_active,
  };
}

export function newUserBody(f: UserForm): NewUserBody {
  return {
    username: f.username.trim(),
    display_name: f.display_name.trim(),
    password: f.password,
    role_id: f.role_id,
    department_id: f.department_id === '' ? null : f.department_id,
  };
}

export function userPatch(f: UserForm): UserPatch {
  return {
    username: f.username.trim(),
    display_name: f.display_name.trim(),
    role_id: f.role_id,
    department_id: f.department_id === '' ? null : f.department_id,
    is_active: f.is_active,
  };
}
