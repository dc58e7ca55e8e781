import { useShallow } from "zustand/react/shallow";
import { isKeptLocally, isMonthEnabled, MONTH_LABELS, pickerYears } from "../lib/period";
import { useAppStore } from "../store/appStore";

export function PeriodPicker({ onClose }: { onClose: () => void }) {
  const { selectedYear, selectedMonth, localReports } = useAppStore(
    useShallow((s) => ({ selectedYear: s.selectedYear, selectedMonth: s.selectedMonth, localReports: s.localReports })),
  );
  const setSelectedPeriod = useAppStore((s) => s.setSelectedPeriod);
  const loadReport = useAppStore((s) => s.loadReport);
  const now = new Date();

  const chooseMonth = (month: number) => {
    onClose();
    setSelectedPeriod(selectedYear, month);
    void loadReport(selectedYear, month);
  };

  return (
    <>
      <div className="fixed inset-0 z-40" data-testid="picker-backdrop" onClick={onClose} />
      <div
        role="dialog"
        aria-label="Sélectionner une période"
        className="absolute right-0 top-full z-50 mt-2 w-80 rounded-2xl border border-gray-100 bg-white p-4 shadow-xl"
      >
        <h3 className="mb-3 text-sm font-semibold text-gray-900">Sélectionner une période</h3>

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
                {label}
                {kept && (
                  <span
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
            <span className="h-2 w-2 rounded-full bg-[#10b981]" />
            Disponible hors ligne
          </span>
          <span className="flex items-center gap-1.5">
            <span className="h-2 w-2 rounded-full bg-[#d1d5db]" />
            Non disponible
          </span>
        </div>
      </div>
    </>
  );
}
