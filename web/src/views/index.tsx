import type { ComponentType } from "react";
import { AnalyticsView } from "./AnalyticsView";
import { DashboardView } from "./DashboardView";
import { MarketLeadersView } from "./MarketLeadersView";
import { MarketsView } from "./MarketsView";
import { ProductsView } from "./ProductsView";
import { SettingsView } from "./SettingsView";
import { VendorsView } from "./VendorsView";

const VIEWS: Record<string, ComponentType> = {
  dashboard: DashboardView,
  markets: MarketsView,
  vendors: VendorsView,
  leaders: MarketLeadersView,
  products: ProductsView,
  analytics: AnalyticsView,
  settings: SettingsView,
};

/** The view of a tab id; the dashboard for an id that is not a tab. */
export function viewOf(tab: string): ComponentType {
  return Object.hasOwn(VIEWS, tab) ? VIEWS[tab] : DashboardView;
}
