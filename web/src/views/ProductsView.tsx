export function ProductsView() {
  return <div data-view="ProductsView" />;
}
