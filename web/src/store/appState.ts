// The page store's shape: its fields and its actions. The store
// (./appStore) and what of it is saved (./savedState) both read it here, so
// that the store reads in one direction.

import type { ReportIndex } from "../lib/localStore";
import type { PackageManifest } from "../lib/packages";
import type { Market, ReportDocument, VendorFilter } from "../lib/report";

export interface AppStateFields {
  activeTab: string;
  currentReport: ReportDocument | null;
  reportsList: unknown[];
  isLoading: boolean;
  selectedYear: number;
  selectedMonth: number;
  selectedMarket: Market | null;
  vendorFilter: VendorFilter;
  searchQuery: string;
  isSyncing: boolean;
  syncProgress: number;
  lastSyncTime: string | null;
  isOfflineMode: boolean;
  localReports: ReportIndex[];
  error: string | null;
  sidebarCollapsed: boolean;
  apiUrl: string;
  autoSync: boolean;
}

export interface AppActions {
  setActiveTab: (tab: string) => void;
  setCurrentReport: (report: ReportDocument | null) => void;
  setReportsList: (list: unknown[]) => void;
  setLoading: (loading: boolean) => void;
  setSelectedPeriod: (year: number, month: number) => void;
  setSelectedMarket: (market: Market | null) => void;
  setVendorFilter: (filter: VendorFilter) => void;
  setSearchQuery: (query: string) => void;
  setSyncing: (syncing: boolean) => void;
  setSyncProgress: (progress: number) => void;
  setLastSyncTime: (time: string | null) => void;
  setOfflineMode: (offline: boolean) => void;
  setLocalReports: (reports: ReportIndex[]) => void;
  setError: (error: string | null) => void;
  toggleSidebar: () => void;
  setApiUrl: (url: string) => void;
  setAutoSync: (autoSync: boolean) => void;
  resetFilters: () => void;
  navigateToMarketVendors: (market: Market) => void;
  navigateToVendorsWithFilter: (filter: VendorFilter) => void;
  loadPreviousMonthOnStartup: () => Promise<void>;
  loadReport: (year: number, month: number) => Promise<void>;
  loadReportFromApi: (year: number, month: number) => Promise<void>;
  loadReportFromLocal: (year: number, month: number) => Promise<boolean>;
  refreshLocalReports: () => Promise<void>;
  syncReportToLocal: (year: number, month: number) => Promise<void>;
  deleteLocalReport: (year: number, month: number) => Promise<void>;
  deleteAllLocalReports: () => Promise<void>;
  analyzePackage: (path: string) => Promise<PackageManifest>;
  importPackage: (path: string, selectedMonths: number[] | null, overwrite: boolean) => Promise<number>;
}

export type AppState = AppStateFields & AppActions;
