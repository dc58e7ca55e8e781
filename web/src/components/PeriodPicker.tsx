import { useEffect, useRef } from "react";
import { useShallow } from "zustand/react/shallow";
import { isKeptLocally, isMonthEnabled, MONTH_LABELS, pickerYears } from "../lib/period";
import { monthName } from "../lib/report";
import { useAppStore } from "../store/appStore";

export function PeriodPicker({ onClose }: { onClose: () => void }) {
  const { selectedYear, selectedMonth, localReports } = useAppStore(
    useShallow((s) => ({ selectedYear: s.selectedYear, selectedMonth: s.selectedMonth, localReports: s.localReports })),
  );
  const setSelectedPeriod = useAppStore((s) => s.setSelectedPeriod);
  const loadReport = useAppStore((s) => s.loadReport);
  const now = new Date();
  const dialog = useRef<HTMLDivElement>(null);

  // Opened, the picker takes the focus: on the selected month when it can be
  // chosen, else on the selected year, else on its first button.
  useEffect(() => {
    const box = dialog.current!;
    const target =
      box.querySelector<HTMLButtonElement>("button[data-month][aria-pressed=true]:not(:disabled)") ??
      box.querySelector<HTMLButtonElement>("button:not([data-month])[aria-pressed=true]") ??
      box.querySelector<HTMLButtonElement>("button:not(:disabled)");
    target?.focus();
  }, []);
  // Escape closes it, wherever the focus is.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      onClose();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [onClose]);

  const chooseMonth = (month: number) => {
    onClose();
    setSelectedPeriod(selectedYear, month);
    void loadReport(selectedYear, month);
  };

  return (
    <>
      <div className="fixed inset-0 z-40" data-testid="picker-backdrop" onClick={onClose} />
      <div
        ref={dialog}
        role="dialog"
        aria-label="Sélectionner une période"
        className="absolute right-0 top-full z-50 mt-2 w-80 rounded-2xl border border-gray-100 bg-white p-4 shadow-xl"
      >
        <h2 className="mb-3 text-sm font-semibold text-gray-900">
          Sélectionner une période
        </h2>

        <div className="mb-4 flex flex-wrap gap-2">
          {pickerYears(now).map((year) => (
            <button
              key={year}
              type="button"
              aria-pressed={year === selectedYear}
              onClick={() => setSelectedPeriod(year, selectedMonth)}
              className={`rounded-lg px-3 py-1.5 text-sm font-medium transition-colors ${
                year === selectedYear ? "bg-[#3b82f6] text-white" : "bg-gray-100 text-gray-700 hover:bg-gray-200"
              }`}
            >
              {year}
            </button>
          ))}
        </div>

        <div className="grid grid-cols-4 gap-2">
          {MONTH_LABELS.map((label, index) => {
            const month = index + 1;
            const enabled = isMonthEnabled(selectedYear, month, now);
            const selected = month === selectedMonth;
            const kept = enabled && isKeptLocally(localReports, selectedYear, month);
            return (
              <button
                key={month}
                type="button"
                disabled={!enabled}
                aria-pressed={selected}
                data-month={month}
                onClick={() => chooseMonth(month)}
                className={`relative rounded-lg py-2 text-sm font-medium transition-colors ${
                  !enabled
                    ? "cursor-not-allowed bg-[#f9fafb] text-[#d1d5db]"
                    : selected
                      ? "bg-[#3b82f6] text-white"
                      : "bg-gray-50 text-gray-700 hover:bg-gray-100"
                }`}
              >
                {/* "Jui" is June and July alike: those who hear the page hear the whole
                    month, and whether it is kept offline (the dot). */}
                <span aria-hidden="true">{label}</span>
                <span className="sr-only">{kept ? `${monthName(month)}, disponible hors ligne` : monthName(month)}</span>
                {kept && (
                  <span
                    aria-hidden="true"
                    data-testid="offline-dot"
                    className={`absolute right-1 top-1 h-2 w-2 rounded-full ${selected ? "bg-white" : "bg-[#10b981]"}`}
                  />
                )}
              </button>
            );
          })}
        </div>

        <div className="mt-4 flex items-center gap-4 border-t border-gray-100 pt-3 text-xs text-gray-500">
          <span className="flex items-center gap-1.5">
            <span aria-hidden="true" className="h-2 w-2 rounded-full bg-[#10b981]" />
            Disponible hors ligne
          </span>
          <span className="flex items-center gap-1.5">
            <span aria-hidden="true" className="h-2 w-2 rounded-full bg-[#d1d5db]" />
            Non disponible
          </span>
        </div>
      </div>
    </>
  );
}
