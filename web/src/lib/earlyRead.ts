// The kept month's start-up read, started as soon as the page may run
// commands: from the page's first script when the check's kept answer lets
// the page through (early.ts), else by the gate on its pass, while the
// framework still renders the frame. Never before the gate's answer: the read
// can change the store (a row whose file is missing is marked invalid). The
// header's start-up load takes it in place of its own first read of that
// period; a page that the gate blocks never takes it (dropEarlyRead lets it
// go).

import { markStart } from "./marks";
import { getLocalReport, type GetLocalReportResult } from "./localStore";

let early: { year: number; month: number; answer: Promise<GetLocalReportResult> } | null = null;

/** Starts reading the period's kept report. */
export function startEarlyRead(year: number, month: number): void {
  if (early !== null && early.year === year && early.month === month) return;
  markStart("read-start");
  const answer = getLocalReport(year, month);
  // Taken later, or never: a rejection is the taker's to handle.
  answer.catch(() => undefined);
  early = { year, month, answer };
}

/** The early read of that period, once; null when there is none. */
export function takeEarlyRead(year: number, month: number): Promise<GetLocalReportResult> | null {
  if (early === null || early.year !== year || early.month !== month) return null;
  const { answer } = early;
  early = null;
  return answer;
}

/** Forgets the early read: its answer is dropped. */
export function dropEarlyRead(): void {
  early = null;
}
