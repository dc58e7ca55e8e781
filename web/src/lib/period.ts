// The period picker's rules: which years it offers, which months can be
// chosen, and which months the local store holds; and the start period.

/** The picker's month labels (June and July both read "Jui"). */
export const MONTH_LABELS: readonly string[] = [
  "Jan", "Fév", "Mar", "Avr", "Mai", "Jui", "Jui", "Aoû", "Sep", "Oct", "Nov", "Déc",
];

/** The first year the picker offers. */
export const FIRST_YEAR = 2025;

/** Years from 2025 to the current local year (none before 2025). */
export function pickerYears(now: Date): number[] {
  const years: number[] = [];
  for (let year = FIRST_YEAR; year <= now.getFullYear(); year++) years.push(year);
  return years;
}

/** Only past months can be chosen: not the current month, nor a later one. */
export function isMonthEnabled(year: number, month: number, now: Date): boolean {
  const currentYear = now.getFullYear();
  const currentMonth = now.getMonth() + 1;
  if (year > currentYear) return false;
  return !(year === currentYear && month >= currentMonth);
}

/** Whether the list of kept months holds the period. */
export function isKeptLocally(localReports: unknown, year: number, month: number): boolean {
  if (!Array.isArray(localReports)) return false;
  return localReports.some(
    (report) => typeof report === "object" && report !== null && report.year === year && report.month === month,
  );
}

/** The period before the one that holds `now` (local date). */
export function previousPeriod(now: Date): { year: number; month: number } {
  const month = now.getMonth() + 1;
  return month === 1 ? { year: now.getFullYear() - 1, month: 12 } : { year: now.getFullYear(), month: month - 1 };
}
