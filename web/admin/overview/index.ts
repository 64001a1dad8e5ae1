// The overview section: live routing metrics of the whole fleet.
export { OverviewPage } from './OverviewPage';
