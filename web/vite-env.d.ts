/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_PRODUCT_NAME?: string;
  readonly VITE_APP_VERSION?: string;
  readonly VITE_EDITION?: string;
  readonly VITE_UI_VERSION?: string;
  readonly VITE_DEMO_SERVER_URL?: string;
}
interface ImportMeta {
  readonly env: ImportMetaEnv;
}
