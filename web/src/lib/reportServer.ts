// The page's own request to the report server: a period's report document.
// No time limit is set; a failed connection fails with the web view's own
// message.

import type { ReportDocument } from "./report";

/** The report server's JSON answer. */
export interface ApiEnvelope {
  result?: unknown;
  data?: unknown;
  message?: unknown;
}

/** The period's report address; `apiUrl` is used as stored (a trailing slash stays). */
export function reportUrl(apiUrl: string, year: number, month: number): string {
  return `${apiUrl}/api/v2/markets/report/data?year=${year}&month=${month}`;
}

// The one request of both readings below; `init` is left out when there is
// none, so the request sends no headers of its own.
function requestReport(apiUrl: string, year: number, month: number, init?: RequestInit): Promise<Response> {
  const url = reportUrl(apiUrl, year, month);
  return init === undefined ? fetch(url) : fetch(url, init);
}

/**
 * The period's report to show: the answer's `data`, or null without one.
 * Fails with "HTTP " and the status outside 200-299 (before the body is read),
 * with the parser's message for a body that is not JSON, and with the answer's
 * `message` (or "Erreur API") when `result` is not the number 0.
 */
export async function fetchReport(apiUrl: string, year: number, month: number): Promise<ReportDocument | null> {
  const response = await requestReport(apiUrl, year, month, {
    headers: { Accept: "application/json", "Content-Type": "application/json" },
  });
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  const body = (await response.json()) as ApiEnvelope | null;
  if (body?.result !== 0) {
    const message = body?.message;
    throw new Error(message ? String(message) : "Erreur API");
  }
  return (body.data ?? null) as ReportDocument | null;
}

/**
 * The period's report to keep: the `data` of an answer whose `result` is the
 * number 0, else undefined. The status is not looked at; a failed connection
 * or a body that is not JSON fails.
 */
export async function fetchReportToKeep(apiUrl: string, year: number, month: number): Promise<unknown> {
  const response = await requestReport(apiUrl, year, month);
  const body = (await response.json()) as ApiEnvelope | null;
  return body?.result === 0 && body.data !== undefined && body.data !== null ? body.data : undefined;
}
