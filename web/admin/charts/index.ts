// Drawings and number texts shared by the overview, server and usage pages.
import './charts.css';

export { Sparkline, type SparklineProps } from './Sparkline';
export { RefreshNote } from './RefreshNote';
export { TrendBox } from './TrendBox';
export { useTrend, appendSample, TREND_POINTS } from './trend';
export { dailyBars, sparklinePoints, BAR_BOX, type Bar, type Point } from './geometry';
export { fixed, grouped, formatUptime, MISSING } from './format';
