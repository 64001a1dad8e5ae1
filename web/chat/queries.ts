// Reads of the chat through the shared query cache, and the writes that change them.
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { api, errorText, invalidateAfterChange, queryClient } from '@/api';
import { notify } from '@/frame/ui';
import { conversationsApi, type ArtifactChange } from './api';
import { chatStore } from './chatStore';
import { chatKeys, FRESH } from './queryKeys';
import type { Conversation, Envelope, Project } from './types';

const items = <T,>(envelope: Envelope<T> | undefined | null): T[] => (Array.isArray(envelope?.items) ? envelope.items : []);

export function useConversations() {
  return useQuery({ queryKey: chatKeys.conversations, queryFn: conversationsApi.listConversations, select: items });
}

export function useConversation(id: string | undefined) {
  const client = useQueryClient();
  const options = {
    queryKey: chatKeys.conversation(id ?? ''),
    queryFn: () => conversationsApi.getConversation(id!),
    staleTime: FRESH.conversation,
  };
  // The request leaves as the page starts to render, not once it has been drawn: the route change
  // renders in slices, and a long conversation's answer takes its own while to come.
  if (id && !client.getQueryState(options.queryKey)) void client.prefetchQuery(options);
  return useQuery({ ...options, enabled: Boolean(id) });
}

export function useContextEstimate(id: string | undefined) {
  return useQuery({
    queryKey: chatKeys.context(id ?? ''),
    queryFn: () => conversationsApi.getContext(id!),
    enabled: Boolean(id),
    staleTime: FRESH.context,
    retry: false,
  });
}

export function useSkills() {
  return useQuery({ queryKey: chatKeys.skills, queryFn: conversationsApi.listSkills, select: items, staleTime: FRESH.skills });
}

export function useModels() {
  return useQuery({ queryKey: chatKeys.models, queryFn: conversationsApi.listModels, select: items, staleTime: FRESH.models });
}

export function useChatAssets(id: string | undefined) {
  return useQuery({
    queryKey: chatKeys.assets(id ?? ''),
    queryFn: () => conversationsApi.listAssets(id!),
    select: items,
    enabled: Boolean(id),
    staleTime: FRESH.assets,
  });
}

/** Sharing state of an artifact; fetched only while its share panel is open. */
export function useArtifactSharing(id: string, open: boolean) {
  return useQuery({
    queryKey: chatKeys.artifact(id),
    queryFn: () => conversationsApi.getArtifact(id),
    enabled: open,
    staleTime: FRESH.artifact,
  });
}

export function useProjectsList(enabled = true) {
  return useQuery({
    queryKey: chatKeys.projects,
    queryFn: () => api.get<Envelope<Project>>('/projects'),
    select: items,
    staleTime: FRESH.projects,
    enabled,
  });
}

export function useRenameConversation() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: ({ id, title }: { id: string; title: string }) => conversationsApi.renameConversation(id, title),
    onSuccess: (_, { id, title }) => {
      // The open conversation's header reads its own record: give it the new title at once.
      client.setQueryData<Conversation>(chatKeys.conversation(id), (old) => (old ? { ...old, title } : old));
      return client.invalidateQueries({ queryKey: chatKeys.conversations });
    },
    onError: (error) => notify.error(errorText(error)),
  });
}

export function useDeleteConversation() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (id: string) => conversationsApi.deleteConversation(id),
    onSuccess: (_, id) => {
      // Nothing is left to stream into, and its copy would only be refetched into a 404.
      chatStore.getState().stop(id);
      client.removeQueries({ queryKey: chatKeys.conversation(id) });
      return client.invalidateQueries({ queryKey: chatKeys.conversations });
    },
    onError: (error) => notify.error(errorText(error)),
  });
}

/** Uploads a chat attachment; every conversation's assets may now list it. */
export async function uploadChatAttachment(file: File): Promise<{ id: string }> {
  const created = await conversationsApi.uploadAttachment(file);
  void invalidateAfterChange(queryClient, chatKeys.allAssets);
  return created;
}

/** Changes an artifact's sharing; the cached state becomes the server's answer. */
export function useUpdateArtifact(id: string) {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (change: ArtifactChange) => conversationsApi.updateArtifact(id, change),
    onSuccess: (state) => client.setQueryData(chatKeys.artifact(id), state),
  });
}

/** Issues a new share link for an artifact; the cached state becomes the server's answer. */
export function useRotateArtifactLink(id: string) {
  const client = useQueryClient();
  return useMutation({
    mutationFn: () => conversationsApi.rotateArtifactLink(id),
    onSuccess: (state) => client.setQueryData(chatKeys.artifact(id), state),
  });
}
