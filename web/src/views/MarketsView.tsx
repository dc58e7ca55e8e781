export function MarketsView() {
  return <div data-view="MarketsView" />;
}
