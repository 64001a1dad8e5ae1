// The chat page: /chat (a new chat) and /chat/{id}. The frame shows it afresh for every address,
// so the composer text, the editor, the divider, the panel and the following rule start over; only
// a new chat moving to the conversation its first message created goes on as the same page.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useLocation, useNavigate, useParams } from 'react-router';
import { continuingFrom } from '@/frame/pageContinuity';
import { queryClient } from '@/api';
import { useTranslation } from '@/i18n';
import { Composer, type ComposerHandle } from '../composer';
import { ChatDataPanel } from '../files';
import { useStore } from 'zustand';
import { chatStore } from '../chatStore';
import { compactConversation, startConversation } from '../conversationStart';
import {
  useChatAssets, useContextEstimate, useConversation, useModels, useProjectsList, useSkills, useConversations,
} from '../queries';
import { chatKeys } from '../queryKeys';
import { useModelSkillSelection } from '../selection';
import type { AttachmentRef, Message, Skill } from '../types';
import { DropOverlay, useChatDrop } from '../drop';
import { ChatHeader } from './ChatHeader';
import { EmptyChat } from './EmptyChat';
import { usePageKeys } from './pageKeys';
import { ThreadPane, type ThreadPaneHandle } from './ThreadPane';
import { ThreadWarmUp } from './ThreadWarmUp';
import { useScreenReady } from '@/diag/startupTrace';
import './chatPage.css';

const NO_MESSAGES: Message[] = [];

export function ChatPage() {
  const { id } = useParams<{ id: string }>();
  const { t } = useTranslation('chat');
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const streaming = useStore(chatStore, (s) => (id ? s.sessions[id]?.streaming ?? false : false));
  const conversation = useConversation(id);
  const conv = conversation.data;
  const skills = useSkills().data ?? EMPTY_SKILLS;
  const models = useModels().data;
  const assets = useChatAssets(id);
  const context = useContextEstimate(id);
  const projects = useProjectsList(Boolean(conv?.project_id));
  const selection = useModelSkillSelection(conv, models);
  // Drawn for the start-up trace once the sidebar's list is in as well.
  useScreenReady('chat', !useConversations().isPending);

  const [text, setText] = useState('');
  const [editingId, setEditingId] = useState<string | null>(null);
  const [compacting, setCompacting] = useState(false);
  const [dataOpen, setDataOpen] = useState(false);
  const inputRef = useRef<HTMLTextAreaElement>(null);
  const composer = useRef<ComposerHandle>(null);
  const pane = useRef<ThreadPaneHandle>(null);
  const stick = useCallback(() => pane.current?.stick(), []);

  // The server's copy lends fold marks, fills an empty session and gives local messages their ids,
  // before the page is painted: an effect would paint the loading state once more first.
  useLayoutEffect(() => {
    if (!id || !conv) return;
    const store = chatStore.getState();
    const serverMessages = Array.isArray(conv.messages) ? conv.messages : NO_MESSAGES;
    store.markFolded(id, serverMessages.filter((m) => m.folded).map((m) => m.id));
    store.hydrate(id, serverMessages);
    store.adoptServerIds(id, serverMessages);
  }, [id, conv]);

  const wasStreaming = useRef(streaming);
  useEffect(() => {
    if (wasStreaming.current && !streaming && id) void queryClient.invalidateQueries({ queryKey: chatKeys.context(id) });
    wasStreaming.current = streaming;
  }, [streaming, id]);

  const { model, skillId } = selection;

  const onSend = useCallback(async (content: string, attachments: AttachmentRef[]): Promise<boolean> => {
    let conversationId = id;
    if (!conversationId) {
      const created = await startConversation({ skill_id: skillId, model });
      if (!created) return false;
      conversationId = created;
      // The same page goes on under the conversation's address: drawing it again from nothing would
      // hold the answer's first frames.
      navigate(`/chat/${encodeURIComponent(created)}`, { replace: true, state: continuingFrom(pathname) });
    }
    stick();
    chatStore.getState().send({
      conversationId, content, model, skillId,
      attachmentIds: attachments.map((a) => a.id), attachmentNames: attachments,
    });
    return true;
  }, [id, model, skillId, navigate, stick, pathname]);

  const onStop = useCallback(() => { if (id) chatStore.getState().stop(id); }, [id]);

  const onCompact = useCallback(async () => {
    if (!id || compacting) return;
    setCompacting(true);
    try {
      await compactConversation(id);
    } finally {
      setCompacting(false);
    }
  }, [id, compacting]);

  const onRegenerate = useCallback(() => {
    if (!id) return;
    stick();
    chatStore.getState().regenerate({ conversationId: id, model, skillId });
  }, [id, model, skillId, stick]);

  const onResend = useCallback(() => {
    if (!id) return;
    stick();
    chatStore.getState().resend({ conversationId: id, model, skillId });
  }, [id, model, skillId, stick]);

  const onEditSubmit = useCallback((messageId: string, content: string) => {
    if (!id) return;
    setEditingId(null);
    stick();
    chatStore.getState().editAndResend({ conversationId: id, messageId, content, model, skillId });
  }, [id, model, skillId, stick]);

  // An edit whose resend failed opens again in the editor with the text the user wrote.
  const unsentEdit = useStore(chatStore, (s) =>
    id ? s.sessions[id]?.messages.find((m) => m.unsent_edit !== undefined)?.id ?? null : null);
  useEffect(() => {
    if (unsentEdit) setEditingId(unsentEdit);
  }, [unsentEdit]);

  const onEditStart = useCallback((messageId: string) => setEditingId(messageId), []);
  const onEditCancel = useCallback(() => setEditingId(null), []);
  const { pickSkill, pickModel } = selection;

  usePageKeys({ focusComposer: () => inputRef.current?.focus(), streaming, stop: onStop });

  const addFiles = useCallback((files: File[]) => composer.current?.addFiles(files), []);
  const drop = useChatDrop(addFiles);

  const project = useMemo(
    () => (conv?.project_id ? projects.data?.find((p) => p.id === conv.project_id) : undefined),
    [conv?.project_id, projects.data],
  );

  const composerView = (
    <Composer
      inputRef={inputRef}
      attachRef={composer}
      value={text}
      onValueChange={setText}
      skills={skills}
      models={models ?? []}
      skillId={skillId}
      modelId={model}
      onSkillChange={pickSkill}
      onModelChange={pickModel}
      streaming={streaming}
      onStop={onStop}
      onSend={onSend}
      onCompact={id ? onCompact : undefined}
      compacting={compacting}
      context={context.data ?? null}
      autoFocus
    />
  );

  // Without an id there is no session: a new chat.
  const showEmpty = !id;

  return (
    <div className="page chat-page" {...drop.handlers}>
      {showEmpty ? (
        <EmptyChat
          skills={skills}
          composer={composerView}
          onPickSkill={(skill: Skill, description: string) => {
            pickSkill(skill.id);
            setText(description);
            requestAnimationFrame(() => inputRef.current?.focus());
          }}
        />
      ) : (
        <>
          <ChatHeader
            title={conv?.title || t('thread.newChat')}
            project={project}
            streaming={streaming}
            assetsCount={assets.data?.length}
            onOpenData={id ? () => setDataOpen(true) : undefined}
          />
          <ThreadPane
            paneRef={pane}
            loading={conversation.isPending}
            conversationId={id}
            summary={conv?.summary?.text ?? null}
            fixedSkill={Boolean(conv?.skill_id)}
            skills={skills}
            editingId={editingId}
            onRegenerate={onRegenerate}
            onResend={onResend}
            onEditStart={onEditStart}
            onEditCancel={onEditCancel}
            onEditSubmit={onEditSubmit}
            onPinSkill={pickSkill}
          />
          <div className="chat-foot">
            <div className="chat-column chat-foot__column">
              {composerView}
            </div>
          </div>
        </>
      )}
      {id && <ChatDataPanel conversationId={id} open={dataOpen} onClose={() => setDataOpen(false)} />}
      <DropOverlay show={drop.over} />
      <ThreadWarmUp />
    </div>
  );
}

const EMPTY_SKILLS: Skill[] = [];
