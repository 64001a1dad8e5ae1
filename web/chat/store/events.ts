// How each event of the chat stream changes the answer being written. Pure: returns a new
// message (or the same one when nothing changes); the reasoning clock is the store's business.
import type { Message, Source, ToolCall, Usage } from '../types';

const str = (v: unknown): string | undefined => (typeof v === 'string' ? v : undefined);

export function toolResultHasDeliverables(result: unknown): boolean {
  if (!result || typeof result !== 'object') return false;
  const r = result as Record<string, unknown>;
  return (Array.isArray(r.files) && r.files.length > 0) || typeof r.artifact_id === 'string';
}

export function applyEvent(message: Message, type: string, data: Record<string, unknown>): Message {
  switch (type) {
    case 'skill_selected':
      return { ...message, skill_id: str(data.skill_id), skill_name: str(data.name) };
    case 'message_start': {
      const next: Message = { ...message, model: str(data.model) ?? message.model };
      const id = str(data.message_id);
      if (id) next.id = id;
      const endpoint = str(data.endpoint_name);
      if (endpoint) next.endpoint_name = endpoint;
      return next;
    }
    case 'reasoning_delta': {
      const next: Message = { ...message, reasoning: (message.reasoning ?? '') + (str(data.delta) ?? '') };
      delete next.reasoning_ms;
      return next;
    }
    case 'text_delta':
      return { ...message, content: message.content + (str(data.delta) ?? '') };
    case 'tool_call_start': {
      const call: ToolCall = {
        id: str(data.tool_call_id) ?? '',
        name: str(data.name) ?? '',
        arguments: data.arguments && typeof data.arguments === 'object' ? (data.arguments as Record<string, unknown>) : {},
        result: null,
        status: 'running',
        duration_ms: null,
        mode: str(data.mode),
      };
      return { ...message, tool_calls: [...message.tool_calls, call] };
    }
    case 'tool_call_end': {
      const id = str(data.tool_call_id);
      const at = message.tool_calls.findIndex((c) => c.id === id);
      if (at < 0) return message;
      const old = message.tool_calls[at];
      const status = data.status === 'done' || data.status === 'error' || data.status === 'running' ? data.status : old.status;
      const call: ToolCall = {
        ...old,
        status,
        duration_ms: typeof data.duration_ms === 'number' ? data.duration_ms : null,
        result_summary: str(data.result_summary),
        mode: str(data.mode) ?? old.mode,
        result: data.result && typeof data.result === 'object' ? (data.result as Record<string, unknown>) : null,
      };
      const tool_calls = message.tool_calls.slice();
      tool_calls[at] = call;
      return { ...message, tool_calls };
    }
    case 'sources':
      return { ...message, sources: Array.isArray(data.items) ? (data.items as Source[]) : [] };
    case 'usage':
      return { ...message, usage: data as unknown as Usage };
    case 'message_end':
      return { ...message, pending: false };
    default:
      return message;
  }
}
