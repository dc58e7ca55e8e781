export function VendorsView() {
  return <div data-view="VendorsView" />;
}
