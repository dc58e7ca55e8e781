export function AnalyticsView() {
  return <div data-view="AnalyticsView" />;
}
