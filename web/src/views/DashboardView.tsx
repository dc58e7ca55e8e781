export function DashboardView() {
  return <div data-view="DashboardView" />;
}
