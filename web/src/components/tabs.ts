import { BarChart3, LayoutDashboard, Package, Settings, Store, UserCog, Users, type LucideIcon } from "lucide-react";

export interface TabInfo {
  id: string;
  label: string;
  icon: LucideIcon;
}

/** The tabs, in display order. */
export const TABS: readonly TabInfo[] = [
  { id: "dashboard", label: "Tableau de bord", icon: LayoutDashboard },
  { id: "markets", label: "Marchés", icon: Store },
  { id: "vendors", label: "Vendeurs", icon: Users },
  { id: "leaders", label: "Chefs de marché", icon: UserCog },
  { id: "products", label: "Produits", icon: Package },
  { id: "analytics", label: "Analytics", icon: BarChart3 },
  { id: "settings", label: "Paramètres", icon: Settings },
];
