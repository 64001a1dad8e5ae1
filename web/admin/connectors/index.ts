// The connectors section: file shares crawled into knowledge bases.
export { ConnectorsPage } from './ConnectorsPage';
export { uncPath } from './connectorForm';
