import type { Role, RoleBody } from '../api';

export function emptyRoleForm(): RoleBody {
  return { name: '', is_admin: false, model_ids: [], kb_ids: [], tool_names: [], skill_ids: [] };
}

export function roleForm(role: Role): RoleBody {
  return {
    name: role.name,
    is_admin: role.is_admin,
    model_ids: [...role.model_ids],
    kb_ids: [...role.kb_ids],
    tool_names: [...role.tool_names],
    skill_ids: [...role.skill_ids],
  };
}

/** "Currently granted: A, B." with each knowledge base by name, or by id when it is not in the list. */
export function grantedKbNames(ids: readonly string[], kbs: readonly { id: string; name: string }[]): string {
  return ids.map((id) => kbs.find((k) => k.id === id)?.name ?? id).join(', ');
}
