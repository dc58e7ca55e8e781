// The page store: the shown report, the selected period, the tabs' navigation
// and filter state, the months kept locally, and the loading actions.
// Components read it through selectors (`useAppStore((s) => s.field)`, with
// `useShallow` for several fields), so a change re-renders only its readers.
// The commands go through lib/localStore and lib/packages, the report request
// through lib/reportServer; its shape is in ./appState and what survives a
// restart in ./savedState.

import { create } from "zustand";
import { persist } from "zustand/middleware";
import { REPORT_SERVER_URL } from "../lib/config";
import { takeEarlyRead } from "../lib/earlyRead";
import { errorMessage } from "../lib/errors";
import * as localStore from "../lib/localStore";
import * as packages from "../lib/packages";
import { markStart } from "../lib/marks";
import { previousPeriod } from "../lib/period";
import type { ReportDocument } from "../lib/report";
import { fetchReport, fetchReportToKeep } from "../lib/reportServer";
import type { AppState } from "./appState";
import { savedState } from "./savedState";

export type { AppActions, AppState, AppStateFields } from "./appState";

const period = (year: number, month: number) => `${month}/${year}`;

/** Whether `report` is the document of the period, by its own metadata. */
function isReportOf(report: ReportDocument | null, year: number, month: number): report is ReportDocument {
  const metadata = report?.metadata;
  return (
    report != null &&
    typeof metadata?.year === "number" &&
    typeof metadata?.month === "number" &&
    metadata.year === year &&
    metadata.month === month
  );
}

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
          let currentReport: ReportDocument | null;
          try {
            currentReport = await fetchReport(apiUrl, year, month);
          } catch (error) {
            set({ error: errorMessage(error, "Erreur inconnue"), isLoading: false });
            throw error;
          }
          set({ currentReport, selectedYear: year, selectedMonth: month, isLoading: false, isOfflineMode: false, error: null });
          if (autoSync) {
            // Its own failure is written to the console by the run itself.
            get()
              .syncReportToLocal(year, month)
              .catch(() => undefined);
          }
        },

        loadReportFromLocal: async (year, month) => {
          try {
            const answer = await (takeEarlyRead(year, month) ?? localStore.getLocalReport(year, month));
            markStart("read-answered");
            if (answer?.found === true && typeof answer.data === "string" && answer.data !== "") {
              const report = JSON.parse(answer.data) as ReportDocument;
              markStart("report-parsed");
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
            set({ localReports: await localStore.listLocalReports() });
          } catch (error) {
            console.error("Erreur liste rapports locaux:", error);
          }
        },

        syncReportToLocal: async (year, month) => {
          const { currentReport, apiUrl } = get();
          set({ isSyncing: true, syncProgress: 0 });
          try {
            // The shown document is kept as it is when it is the period's own;
            // otherwise the period is downloaded again.
            let text: string | undefined;
            if (isReportOf(currentReport, year, month)) {
              text = JSON.stringify(currentReport);
            } else {
              set({ syncProgress: 30 });
              const data = await fetchReportToKeep(apiUrl, year, month);
              if (data !== undefined) text = JSON.stringify(data);
            }
            if (text !== undefined) {
              set({ syncProgress: 60 });
              await localStore.saveReportLocally(year, month, text);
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
            await localStore.deleteLocalReport(year, month);
            await get().refreshLocalReports();
          } catch (error) {
            console.error("Erreur suppression:", error);
            throw error;
          }
        },

        deleteAllLocalReports: async () => {
          try {
            await localStore.deleteAllLocalReports();
            set({ localReports: [] });
          } catch (error) {
            console.error("Erreur suppression totale:", error);
            throw error;
          }
        },

        analyzePackage: async (path) => {
          try {
            return await packages.analyzePackage(path);
          } catch (error) {
            console.error("Erreur analyse package:", error);
            throw error;
          }
        },

        importPackage: async (path, selectedMonths, overwrite) => {
          set({ isSyncing: true, syncProgress: 0 });
          try {
            const result = await packages.importPackage(path, selectedMonths, overwrite);
            set({ syncProgress: 100 });
            await get().refreshLocalReports();
            return result.imported_count;
          } finally {
            set({ isSyncing: false, syncProgress: 0 });
          }
        },
      }),
      savedState,
    ),
  );
}

export const useAppStore = createAppStore();
