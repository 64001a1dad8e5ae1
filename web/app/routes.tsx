import { useEffect } from 'react';
import { Navigate, type RouteObject } from 'react-router';
import { useUiPrefs } from '@/chat/uiPrefs';
import { NotFound } from './NotFound';
import { SignedIn, SignedOut } from './guards';
import { lazyScreen } from './lazyScreen';
import { Screen } from './Screen';

// One line per screen: each loads on its first visit.
const Frame = lazyScreen(() => import('./Frame'), 'Frame');
const ConnectScreen = lazyScreen(() => import('@/auth/ConnectScreen'), 'ConnectScreen');
const LoginScreen = lazyScreen(() => import('@/auth/LoginScreen'), 'LoginScreen');
const ChangePasswordScreen = lazyScreen(() => import('@/auth/ChangePasswordScreen'), 'ChangePasswordScreen');
const UiShowcase = lazyScreen(() => import('@/frame/showcase/UiShowcase'), 'UiShowcase');
const ViewerPage = lazyScreen(() => import('@/viewer/ViewerPage'), 'ViewerPage');
const ChatPage = lazyScreen(() => import('@/chat/page'), 'ChatPage');
const KnowledgeListPage = lazyScreen(() => import('@/knowledge'), 'KnowledgeListPage');
const KnowledgeBasePage = lazyScreen(() => import('@/knowledge'), 'KnowledgeBasePage');
const ProjectsPage = lazyScreen(() => import('./pending'), 'ProjectsPending');
const SkillsPage = lazyScreen(() => import('@/skills/SkillsPage'), 'SkillsPage');
const SkillPage = lazyScreen(() => import('@/skills/SkillPage'), 'SkillPage');
const GuidePage = lazyScreen(() => import('./pending'), 'GuidePending');
const AdminConsole = lazyScreen(() => import('./pending'), 'AdminPending');

/** Opens the settings dialog over the chat page and leaves "/chat" in the address. */
function SettingsRoute() {
  useEffect(() => useUiPrefs.getState().openSettings(), []);
  return <Navigate to="/chat" replace />;
}

export const routes: RouteObject[] = [
  { path: '/connect', element: <SignedOut><Screen><ConnectScreen /></Screen></SignedOut> },
  { path: '/login', element: <SignedOut><Screen><LoginScreen /></Screen></SignedOut> },
  { path: '/change-password', element: <SignedIn><Screen><ChangePasswordScreen /></Screen></SignedIn> },
  { path: '/dev/ui', element: <Screen><UiShowcase /></Screen> },
  { path: '/viewer/:source/:id', element: <SignedIn><Screen><ViewerPage /></Screen></SignedIn> },
  {
    element: <SignedIn><Screen><Frame /></Screen></SignedIn>,
    children: [
      { index: true, element: <Navigate to="/chat" replace /> },
      { path: 'chat', element: <ChatPage /> },
      { path: 'chat/:id', element: <ChatPage /> },
      { path: 'knowledge', element: <KnowledgeListPage /> },
      { path: 'knowledge/:id', element: <KnowledgeBasePage /> },
      { path: 'projects', element: <ProjectsPage /> },
      { path: 'projects/:id', element: <ProjectsPage /> },
      { path: 'skills', element: <SkillsPage /> },
      { path: 'skills/:id', element: <SkillPage /> },
      { path: 'settings', element: <SettingsRoute /> },
      { path: 'guide', element: <GuidePage /> },
      { path: 'admin/*', element: <AdminConsole /> },
      { path: '*', element: <NotFound /> },
    ],
  },
];
