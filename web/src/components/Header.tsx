import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { AlertCircle, ChevronDown, Cloud, Database, RefreshCw, Wifi, WifiOff } from "lucide-react";
import { headerMarketCount, headerVendorCount, monthName } from "../lib/report";
import { useShallow } from "zustand/react/shallow";
import { errorMessage } from "../lib/errors";
import { markStart } from "../lib/marks";
import { useAppStore } from "../store/appStore";
import { useFocusKeeper } from "./focusKeeper";
import { PeriodPicker } from "./PeriodPicker";

export function Header() {
  const { currentReport, isLoading, isSyncing, isOfflineMode, error, selectedYear, selectedMonth } = useAppStore(
    useShallow((s) => ({
      currentReport: s.currentReport,
      isLoading: s.isLoading,
      isSyncing: s.isSyncing,
      isOfflineMode: s.isOfflineMode,
      error: s.error,
      selectedYear: s.selectedYear,
      selectedMonth: s.selectedMonth,
    })),
  );
  const loadPreviousMonthOnStartup = useAppStore((s) => s.loadPreviousMonthOnStartup);
  const loadReportFromApi = useAppStore((s) => s.loadReportFromApi);
  const setError = useAppStore((s) => s.setError);
  const [pickerOpen, setPickerOpen] = useState(false);
  const started = useRef(false);
  const periodButton = useRef<HTMLButtonElement>(null);
  // "Actualiser" disabled while it runs, "Fermer" gone with its banner: the
  // focus stays in the header.
  const keeper = useFocusKeeper(periodButton);
  // The picker closed (Escape, a month chosen, a click beside it) gives the
  // focus back to the period button.
  const closePicker = () => {
    setPickerOpen(false);
    periodButton.current?.focus();
  };

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    loadPreviousMonthOnStartup().catch((failure) => console.error(failure));
  }, [loadPreviousMonthOnStartup]);
  // The first report in the header: the end of a start, for the benchmark.
  useLayoutEffect(() => {
    if (currentReport) markStart("report-shown");
  }, [currentReport]);

  const refresh = async () => {
    setError(null);
    try {
      await loadReportFromApi(selectedYear, selectedMonth);
    } catch (failure) {
      console.error("Sync failed:", failure);
      setError(errorMessage(failure, "Erreur de synchronisation"));
    }
  };

  const busy = isLoading || isSyncing;
  const summary = (currentReport as { global_summary?: Record<string, unknown> } | null)?.global_summary;

  let left;
  if (isLoading) {
    left = (
      <div className="flex items-center gap-3 text-gray-600">
        <RefreshCw className="h-5 w-5 animate-spin" />
        <span className="font-medium">Chargement...</span>
      </div>
    );
  } else if (currentReport) {
    left = (
      <div className="flex items-center gap-4">
        <div
          className={`flex h-10 w-10 items-center justify-center rounded-xl ${
            isOfflineMode ? "bg-[#fef3c7] text-[#d97706]" : "bg-[#d1fae5] text-[#059669]"
          }`}
        >
          {isOfflineMode ? <Database className="h-5 w-5" /> : <Cloud className="h-5 w-5" />}
        </div>
        <div>
          <div className="flex items-center gap-2">
            <h1 className="text-xl font-bold text-gray-900">
              {monthName(selectedMonth)} {selectedYear}
            </h1>
            {isOfflineMode && (
              <span className="rounded-full bg-[#fef3c7] px-2 py-0.5 text-xs font-medium text-[#b45309]">Hors ligne</span>
            )}
          </div>
          <p className="text-sm text-gray-500">
            {headerVendorCount(summary?.managed_vendors_count)} vendeurs • {headerMarketCount(summary?.total_markets)}{" "}
            marchés
          </p>
        </div>
      </div>
    );
  } else if (error) {
    left = (
      <div className="flex items-center gap-2 text-[#ef4444]">
        <AlertCircle className="h-5 w-5 shrink-0" />
        <span className="font-medium">{error}</span>
      </div>
    );
  } else {
    left = (
      <div className="flex items-center gap-2 text-gray-500">
        <AlertCircle className="h-5 w-5" />
        <span className="font-medium">Aucun rapport chargé</span>
      </div>
    );
  }

  return (
    <header ref={keeper} className="border-b border-gray-200 bg-white">
      <div className="flex items-center justify-between gap-4 px-6 py-4">
        <div className="min-w-0" data-testid="header-status">
          {left}
        </div>
        <div className="flex shrink-0 items-center gap-3">
          <div className="relative">
            <button
              ref={periodButton}
              type="button"
              aria-expanded={pickerOpen}
              aria-haspopup="dialog"
              onClick={() => setPickerOpen(!pickerOpen)}
              className="flex items-center gap-2 rounded-xl border border-gray-200 bg-white px-4 py-2 text-sm font-medium text-gray-700 hover:bg-gray-50"
            >
              {monthName(selectedMonth)} {selectedYear}
              <ChevronDown className={`h-4 w-4 transition-transform ${pickerOpen ? "rotate-180" : ""}`} />
            </button>
            {pickerOpen && <PeriodPicker onClose={closePicker} />}
          </div>

          <button
            type="button"
            disabled={busy}
            onClick={() => void refresh()}
            className={`flex items-center gap-2 rounded-xl px-4 py-2 text-sm font-medium transition-colors ${
              busy ? "cursor-not-allowed bg-[#e5e7eb] text-[#9ca3af]" : "bg-[#3b82f6] text-white hover:bg-blue-600"
            }`}
          >
            <RefreshCw className={`h-4 w-4 ${busy ? "animate-spin" : ""}`} />
            {isSyncing ? "Sync..." : "Actualiser"}
          </button>

          <div
            data-testid="connection-box"
            className={`flex h-10 w-10 items-center justify-center rounded-xl ${
              isOfflineMode ? "bg-[#fef3c7] text-[#d97706]" : "bg-[#d1fae5] text-[#059669]"
            }`}
          >
            {isOfflineMode ? <WifiOff className="h-5 w-5" /> : <Wifi className="h-5 w-5" />}
          </div>
        </div>
      </div>

      {error && !isLoading && (
        <div
          role="alert"
          className="flex items-center justify-between gap-3 border-t border-[#fee2e2] bg-[#fef2f2] px-6 py-2 text-sm text-[#b91c1c]"
        >
          <div className="flex min-w-0 items-center gap-2">
            <AlertCircle className="h-4 w-4 shrink-0 text-[#ef4444]" />
            <span>{error}</span>
          </div>
          <button type="button" onClick={() => setError(null)} className="shrink-0 font-medium hover:underline">
            Fermer
          </button>
        </div>
      )}
    </header>
  );
}
