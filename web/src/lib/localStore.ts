// The local store's commands as the page calls them: the answers' wire types
// and one typed wrapper per command. Each resolves with the command's answer or
// rejects with its error value, a French message text.

import { invoke } from "./bridge";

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

/** The answer of `get_local_report`: `data` is the kept report's JSON text. */
export interface GetLocalReportResult {
  found: boolean;
  data: string | null;
}

export function getLocalReport(year: number, month: number): Promise<GetLocalReportResult> {
  return invoke<GetLocalReportResult>("get_local_report", { year, month });
}

export function listLocalReports(): Promise<ReportIndex[]> {
  return invoke<ReportIndex[]>("list_local_reports");
}

/** Keeps `data`, a report's JSON text, as the period's report. */
export async function saveReportLocally(year: number, month: number, data: string): Promise<void> {
  await invoke("save_report_locally", { year, month, data });
}

export async function deleteLocalReport(year: number, month: number): Promise<void> {
  await invoke("delete_local_report", { year, month });
}

export async function deleteAllLocalReports(): Promise<void> {
  await invoke("delete_all_local_reports");
}
