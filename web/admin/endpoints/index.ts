// Endpoints and models: the page, and the badges and model list other console pages reuse.
export { EndpointsPage } from './EndpointsPage';
export { HealthDot, ToolModeBadge, ModalityBadge } from './badges';
export { collectModelIds } from './endpointForm';
export { useModelIds, useEndpointMetrics, METRICS_REFRESH_MS } from './queries';
