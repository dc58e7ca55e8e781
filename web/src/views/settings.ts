// The settings tab's rules that need no rendering: the kept months grouped by
// year, month names as shown, the package import's month selection, and the
// text of an update check that could not be made.

import type { AnswerFault, CheckFailure } from "../lib/compatibility";
import type { ReportIndex } from "../lib/localStore";

export interface YearGroup {
  year: number;
  reports: ReportIndex[];
}

/** One group per year, newest year first; in each, newest month first. */
export function groupByYear(reports: readonly ReportIndex[]): YearGroup[] {
  const byYear = new Map<number, ReportIndex[]>();
  for (const report of reports) {
    const group = byYear.get(report.year);
    if (group) group.push(report);
    else byYear.set(report.year, [report]);
  }
  return [...byYear.entries()]
    .sort(([a], [b]) => b - a)
    .map(([year, rows]) => ({ year, reports: rows.sort((a, b) => b.month - a.month) }));
}

/** Every word with a capital first letter ("mars" → "Mars"). */
export function capitalizeWords(text: string): string {
  return text.replace(/(^|\s)(\S)/gu, (_, space: string, letter: string) => space + letter.toUpperCase());
}

/** The text with a capital first letter. */
export function capitalizeFirst(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

/** A click on a month: removes every occurrence when selected, else appends it. */
export function toggleMonth(selected: readonly number[], month: number): number[] {
  return selected.includes(month) ? selected.filter((m) => m !== month) : [...selected, month];
}

/** The selection counts as whole when it holds as many months as the manifest has entries. */
export function isWholeSelection(selected: readonly number[], entryCount: number): boolean {
  return selected.length === entryCount;
}

/** What `import_package` receives: null for the whole manifest, else the months in selection order. */
export function monthsToImport(selected: readonly number[], entryCount: number): number[] | null {
  return isWholeSelection(selected, entryCount) ? null : [...selected];
}

const ANSWER_FAULTS: Record<AnswerFault, string> = {
  unreadable: "réponse illisible",
  "no-data": "réponse sans données",
  unexpected: "réponse inattendue",
};

/**
 * What a check that could not be made tells the user: the connection only
 * when no answer came; for an answer, its status and the server's message,
 * or what was wrong with it.
 */
export function checkFailureText(failure: CheckFailure | undefined): string {
  if (!failure?.answered) return "Impossible de charger les données. Vérifiez votre connexion.";
  return `Le serveur a répondu ${failure.status} : ${failure.message ?? ANSWER_FAULTS[failure.reason]}`;
}
