// The page store: the shown report, the selected period, the tabs' navigation
// and filter state, the months kept locally, and the loading actions. Six
// fields survive a restart under the local-storage item "quorvel-storage".

import { create } from "zustand";
import { createJSONStorage, persist, type StateStorage } from "zustand/middleware";
import { invoke } from "../lib/bridge";
import { APP_VERSION, REPORT_SERVER_URL } from "../lib/config";
import type { Market, ReportDocument, VendorFilter } from "../lib/report";

export { APP_VERSION };

export const STORAGE_KEY = "quorvel-storage";

/** One kept month as `list_local_reports` answers it. */
export interface ReportIndex {
  id: number;
  year: number;
  month: number;
  month_name: string;
  file_path: string;
  file_size: number;
  synced_at: string;
  server_version: string | null;
  is_valid: boolean;
}

export interface PackageReportInfo {
  year: number;
  month: number;
  month_name: string;
  [key: string]: unknown;
}

export interface PackageManifest {
  reports: PackageReportInfo[];
  [key: string]: unknown;
}

export interface ImportResult {
  success: boolean;
  message: string;
  imported_count: number;
  skipped_count: number;
  errors: string[];
}

export interface GetLocalReportResult {
  found: boolean;
  data: string | null;
}

interface ApiEnvelope {
  result?: unknown;
  data?: unknown;
  message?: unknown;
}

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

/** The period before the one that holds `now` (local date). */
export function previousPeriod(now: Date): { year: number; month: number } {
  const month = now.getMonth() + 1;
  return month === 1 ? { year: now.getFullYear() - 1, month: 12 } : { year: now.getFullYear(), month: month - 1 };
}

/** The message text of a failure, or `fallback` when it carries none. */
export function errorMessage(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

function reportUrl(apiUrl: string, year: number, month: number): string {
  return `${apiUrl}/api/v2/markets/report/data?year=${year}&month=${month}`;
}

const period = (year: number, month: number) => `${month}/${year}`;

// Local storage that never throws: a full or unavailable storage loses the
// write, not the action that caused it.
const safeLocalStorage: StateStorage = {
  getItem: (name) => window.localStorage.getItem(name),
  setItem: (name, value) => {
    try {
      window.localStorage.setItem(name, value);
    } catch (error) {
      console.error("Erreur sauvegarde état:", error);
    }
  },
  removeItem: (name) => {
    try {
      window.localStorage.removeItem(name);
    } catch {
      // nothing to remove
    }
  },
};

// JSON type of the fields whose initial value is null.
const NULLABLE_FIELDS: Record<string, "object" | "string"> = {
  currentReport: "object",
  selectedMarket: "object",
  lastSyncTime: "string",
  error: "string",
};

function jsonType(value: unknown): string {
  if (value === null) return "null";
  if (Array.isArray(value)) return "array";
  return typeof value;
}

function fitsField(key: string, current: unknown, value: unknown): boolean {
  if (typeof current === "function") return false;
  if (Object.hasOwn(NULLABLE_FIELDS, key)) return value === null || jsonType(value) === NULLABLE_FIELDS[key];
  return jsonType(value) === jsonType(current);
}

type Saved = Pick<AppStateFields, "sidebarCollapsed" | "apiUrl" | "autoSync" | "selectedYear" | "selectedMonth" | "lastSyncTime">;

/** Creates a store; `now` fixes the initial period (the previous month). */
export function createAppStore(now: Date = new Date()) {
  const initial = previousPeriod(now);

  return create<AppState>()(
    persist(
      (set, get) => ({
        activeTab: "dashboard",
        currentReport: null,
        reportsList: [],
        isLoading: false,
        selectedYear: initial.year,
        selectedMonth: initial.month,
        selectedMarket: null,
        vendorFilter: "all",
        searchQuery: "",
        isSyncing: false,
        syncProgress: 0,
        lastSyncTime: null,
        isOfflineMode: false,
        localReports: [],
        error: null,
        sidebarCollapsed: false,
        apiUrl: REPORT_SERVER_URL,
        autoSync: true,

        setActiveTab: (activeTab) => set({ activeTab }),
        setCurrentReport: (currentReport) => set({ currentReport, error: null }),
        setReportsList: (reportsList) => set({ reportsList }),
        setLoading: (isLoading) => set({ isLoading }),
        setSelectedPeriod: (selectedYear, selectedMonth) => set({ selectedYear, selectedMonth }),
        setSelectedMarket: (selectedMarket) => set({ selectedMarket }),
        setVendorFilter: (vendorFilter) => set({ vendorFilter }),
        setSearchQuery: (searchQuery) => set({ searchQuery }),
        setSyncing: (isSyncing) => set({ isSyncing }),
        setSyncProgress: (syncProgress) => set({ syncProgress }),
        setLastSyncTime: (lastSyncTime) => set({ lastSyncTime }),
        setOfflineMode: (isOfflineMode) => set({ isOfflineMode }),
        setLocalReports: (localReports) => set({ localReports }),
        setError: (error) => set({ error }),
        toggleSidebar: () => set({ sidebarCollapsed: !get().sidebarCollapsed }),
        setApiUrl: (apiUrl) => set({ apiUrl }),
        setAutoSync: (autoSync) => set({ autoSync }),
        resetFilters: () => set({ selectedMarket: null, vendorFilter: "all", searchQuery: "" }),

        navigateToMarketVendors: (market) =>
          set({ activeTab: "vendors", selectedMarket: market, vendorFilter: "all", searchQuery: "" }),
        navigateToVendorsWithFilter: (filter) =>
          set({ activeTab: "vendors", selectedMarket: null, vendorFilter: filter, searchQuery: "" }),

        loadReportFromApi: async (year, month) => {
          const { apiUrl, autoSync } = get();
          set({ isLoading: true, error: null });
          let data: unknown;
          try {
            const response = await fetch(reportUrl(apiUrl, year, month), {
              headers: { Accept: "application/json", "Content-Type": "application/json" },
            });
            if (!response.ok) throw new Error(`HTTP ${response.status}`);
            const body = (await response.json()) as ApiEnvelope | null;
            if (body?.result !== 0) {
              const message = body?.message;
              throw new Error(message ? String(message) : "Erreur API");
            }
            data = body.data;
          } catch (error) {
            set({ error: errorMessage(error, "Erreur inconnue"), isLoading: false });
            throw error;
          }
          set({
            currentReport: (data ?? null) as ReportDocument | null,
            selectedYear: year,
            selectedMonth: month,
            isLoading: false,
            isOfflineMode: false,
            error: null,
          });
          if (autoSync) {
            // Its own failure is written to the console by the run itself.
            get()
              .syncReportToLocal(year, month)
              .catch(() => undefined);
          }
        },

        loadReportFromLocal: async (year, month) => {
          try {
            const answer = await invoke<GetLocalReportResult>("get_local_report", { year, month });
            if (answer?.found === true && typeof answer.data === "string" && answer.data !== "") {
              const report = JSON.parse(answer.data) as ReportDocument;
              set({
                currentReport: report,
                selectedYear: year,
                selectedMonth: month,
                isLoading: false,
                isOfflineMode: true,
                error: null,
              });
              return true;
            }
            return false;
          } catch (error) {
            console.error("Erreur chargement local:", error);
            return false;
          }
        },

        loadReport: async (year, month) => {
          set({ isLoading: true, error: null });
          if (await get().loadReportFromLocal(year, month)) {
            console.log(`📂 Données locales chargées: ${period(year, month)}`);
            return;
          }
          set({
            isLoading: false,
            currentReport: null,
            error: "Données non disponibles en local. Cliquez sur Actualiser pour télécharger.",
          });
        },

        loadPreviousMonthOnStartup: async () => {
          const { selectedYear: year, selectedMonth: month, autoSync } = get();
          set({ isLoading: true, error: null });
          if (await get().loadReportFromLocal(year, month)) {
            console.log(`📂 Données locales chargées: ${period(year, month)}`);
          } else if (autoSync) {
            console.log(`🌐 Sync auto: téléchargement ${period(year, month)}`);
            try {
              await get().loadReportFromApi(year, month);
            } catch (error) {
              console.error("Erreur chargement API:", error);
              set({ isLoading: false, error: "Impossible de charger les données. Vérifiez votre connexion." });
            }
          } else {
            console.log("⏸️ Sync auto désactivée, aucune donnée locale");
            set({ isLoading: false, error: "Aucune donnée locale disponible. Cliquez sur Actualiser pour télécharger." });
          }
          void get().refreshLocalReports();
        },

        refreshLocalReports: async () => {
          try {
            const localReports = await invoke<ReportIndex[]>("list_local_reports");
            set({ localReports });
          } catch (error) {
            console.error("Erreur liste rapports locaux:", error);
          }
        },

        syncReportToLocal: async (year, month) => {
          const { currentReport, apiUrl } = get();
          set({ isSyncing: true, syncProgress: 0 });
          try {
            let text: string | undefined;
            const metadata = currentReport?.metadata;
            if (
              currentReport &&
              typeof metadata?.year === "number" &&
              typeof metadata?.month === "number" &&
              metadata.year === year &&
              metadata.month === month
            ) {
              text = JSON.stringify(currentReport);
            } else {
              set({ syncProgress: 30 });
              const response = await fetch(reportUrl(apiUrl, year, month));
              const body = (await response.json()) as ApiEnvelope | null;
              if (body?.result === 0 && body.data !== undefined && body.data !== null) {
                text = JSON.stringify(body.data);
              }
            }
            if (text !== undefined) {
              set({ syncProgress: 60 });
              await invoke("save_report_locally", { year, month, data: text });
              set({ syncProgress: 100 });
            }
            await get().refreshLocalReports();
            set({ lastSyncTime: new Date().toISOString() });
          } catch (error) {
            console.error("Erreur sync:", error);
            throw error;
          } finally {
            set({ isSyncing: false, syncProgress: 0 });
          }
        },

        deleteLocalReport: async (year, month) => {
          try {
            await invoke("delete_local_report", { year, month });
            await get().refreshLocalReports();
          } catch (error) {
            console.error("Erreur suppression:", error);
            throw error;
          }
        },

        deleteAllLocalReports: async () => {
          try {
            await invoke("delete_all_local_reports");
            set({ localReports: [] });
          } catch (error) {
            console.error("Erreur suppression totale:", error);
            throw error;
          }
        },

        analyzePackage: async (path) => {
          try {
            return await invoke<PackageManifest>("analyze_package", { filePath: path });
          } catch (error) {
            console.error("Erreur analyse package:", error);
            throw error;
          }
        },

        importPackage: async (path, selectedMonths, overwrite) => {
          set({ isSyncing: true, syncProgress: 0 });
          try {
            const result = await invoke<ImportResult>("import_package", { filePath: path, selectedMonths, overwrite });
            set({ syncProgress: 100 });
            await get().refreshLocalReports();
            return result.imported_count;
          } finally {
            set({ isSyncing: false, syncProgress: 0 });
          }
        },
      }),
      {
        name: STORAGE_KEY,
        version: 0,
        storage: createJSONStorage(() => safeLocalStorage),
        partialize: (state): Saved => ({
          sidebarCollapsed: state.sidebarCollapsed,
          apiUrl: state.apiUrl,
          autoSync: state.autoSync,
          selectedYear: state.selectedYear,
          selectedMonth: state.selectedMonth,
          lastSyncTime: state.lastSyncTime,
        }),
        // Every stored key replaces the field of that name, as long as its
        // value has the field's JSON type: a damaged item must not replace
        // an action or put a value the frame cannot show.
        merge: (persisted, current) => {
          if (typeof persisted !== "object" || persisted === null || Array.isArray(persisted)) return current;
          const merged: Record<string, unknown> = { ...current };
          for (const [key, value] of Object.entries(persisted)) {
            if (Object.hasOwn(merged, key) && fitsField(key, merged[key], value)) merged[key] = value;
          }
          return merged as unknown as AppState;
        },
      },
    ),
  );
}

export const useAppStore = createAppStore();
