export function MarketLeadersView() {
  return <div data-view="MarketLeadersView" />;
}
