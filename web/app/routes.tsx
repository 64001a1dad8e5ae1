import { useEffect } from 'react';
import { Navigate, type RouteObject } from 'react-router';
import { useUiPrefs } from '@/chat/uiPrefs';
import { loadNamespace } from '@/i18n';
import { NotFound } from './NotFound';
import { RouteBoundary } from './RouteBoundary';
import { SignedIn, SignedOut } from './guards';
import { lazyMotionScreen, lazyScreen } from './lazyScreen';
import { Screen } from './Screen';
import { screenLoaders, usePreloadSignedInAfterPaint } from './preload';

// One line per screen: each loads on its first visit.
const Frame = lazyScreen(screenLoaders.frame, 'Frame');
const ConnectScreen = lazyScreen(screenLoaders.connect, 'ConnectScreen');
const LoginScreen = lazyScreen(screenLoaders.login, 'LoginScreen');
const ChangePasswordScreen = lazyMotionScreen(() => import('@/auth/ChangePasswordScreen'), 'ChangePasswordScreen');
const UiShowcase = lazyMotionScreen(() => import('@/frame/showcase/UiShowcase'), 'UiShowcase');
const ViewerPage = lazyMotionScreen(() => import('@/viewer/ViewerPage'), 'ViewerPage');
const ChatPage = lazyScreen(screenLoaders.chat, 'ChatPage');
const KnowledgeListPage = lazyScreen(() => import('@/knowledge'), 'KnowledgeListPage');
const KnowledgeBasePage = lazyScreen(() => import('@/knowledge'), 'KnowledgeBasePage');
const ProjectsListPage = lazyScreen(() => import('@/projects'), 'ProjectsListPage');
const ProjectPage = lazyScreen(() => import('@/projects'), 'ProjectPage');
const SkillsPage = lazyScreen(() => import('@/skills/SkillsPage'), 'SkillsPage');
const SkillPage = lazyScreen(() => import('@/skills/SkillPage'), 'SkillPage');
// The guide's texts load with it, so it is never drawn before them.
const GuidePage = lazyScreen(() => Promise.all([import('@/guide'), loadNamespace('guide')]).then(([m]) => m), 'GuidePage');
const AdminConsole = lazyScreen(() => import('@/admin'), 'AdminConsole');

/** The sign-in screen, with the workspace's chunks loading behind it once it is drawn. */
function SignInRoute() {
  usePreloadSignedInAfterPaint();
  return <LoginScreen />;
}

/** Opens the settings dialog over the chat page and leaves "/chat" in the address. */
function SettingsRoute() {
  // Braces: the store setter returns a value, which React would take for a clean-up function.
  useEffect(() => { useUiPrefs.getState().openSettings(); }, []);
  return <Navigate to="/chat" replace />;
}

/** Every route gets its own error boundary, so one bad record cannot blank the whole window. */
export function withErrorBoundary(route: RouteObject): RouteObject {
  const children = route.children?.map(withErrorBoundary);
  return { ...route, element: <RouteBoundary>{route.element}</RouteBoundary>, ...(children ? { children } : {}) } as RouteObject;
}

const table: RouteObject[] = [
  { path: '/connect', element: <SignedOut><Screen><ConnectScreen /></Screen></SignedOut> },
  { path: '/login', element: <SignedOut><Screen><SignInRoute /></Screen></SignedOut> },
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
      { path: 'projects', element: <ProjectsListPage /> },
      { path: 'projects/:id', element: <ProjectPage /> },
      { path: 'skills', element: <SkillsPage /> },
      { path: 'skills/:id', element: <SkillPage /> },
      { path: 'settings', element: <SettingsRoute /> },
      { path: 'guide', element: <GuidePage /> },
      { path: 'admin/*', element: <AdminConsole /> },
      { path: '*', element: <NotFound /> },
    ],
  },
];

export const routes: RouteObject[] = table.map(withErrorBoundary);
