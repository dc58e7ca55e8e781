// Reading helpers shared by the tab views and their cards. The report document
// comes without validation, so a list may be missing or of another type, an
// element may be null, and a name may be a number: these helpers turn every
// such value into something a view can show, search and sort without failing.

import type { GlobalSummary, Market, MarketStatistics, PeriodCounts, ReportDocument } from "./report";

/** The value when it is a list, else an empty list. */
export function listOf<T>(value: unknown): T[] {
  return Array.isArray(value) ? (value as T[]) : [];
}

const EMPTY: Readonly<Record<string, unknown>> = Object.freeze({});

/** The value when it is an object (not a list), else an empty object. */
export function recordOf<T extends object>(value: unknown): Partial<T> {
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Partial<T>) : (EMPTY as Partial<T>);
}

/** A text shown as is; a number or boolean as its text; anything else as empty text. */
export function textOf(value: unknown): string {
  if (typeof value === "string") return value;
  if (typeof value === "number" || typeof value === "boolean") return String(value);
  return "";
}

/** Width of a progress bar, in percent of its track: within 0 to 100. */
export function barWidth(percent: number): string {
  const clipped = Number.isNaN(percent) ? 0 : Math.min(100, Math.max(0, percent));
  return `${clipped}%`;
}

/** Highest first; equal values compare as 0 so a stable sort keeps their order. */
export function descending(a: number, b: number): number {
  return a < b ? 1 : a > b ? -1 : 0;
}

/** The user's locale collation (the web view's default locale). */
export const collator = new Intl.Collator();

/** Lower-cases a searched text; `query` must already be lower-cased. */
export function containsLower(text: string, query: string): boolean {
  return text.toLowerCase().includes(query);
}

/** The report's `global_summary`, or an empty object. */
export function summaryOf(report: ReportDocument): Partial<GlobalSummary> {
  return recordOf<GlobalSummary>(report.global_summary);
}

type Rankings = NonNullable<ReportDocument["rankings"]>;

/** The report's `rankings`, or an empty object. */
export function rankingsOf(report: ReportDocument): Partial<Rankings> {
  return recordOf<Rankings>(report.rankings);
}

/** The `statistics` of a market or leader market, or an empty object. */
export function statisticsOf(market: unknown): Partial<MarketStatistics & { periods?: PeriodCounts }> {
  return recordOf<MarketStatistics & { periods?: PeriodCounts }>(recordOf<Market>(market).statistics);
}
