// The "Données locales" section: the kept months by year, deleting one or
// all of them; and the storage summary the tab loads for it.

import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { Calendar, CircleCheck, HardDrive, RefreshCw, Trash2 } from "lucide-react";
import { deleteAllLocalReports, deleteLocalReport, getStorageInfo, type StorageInfo } from "../lib/settingsCommands";
import { formatBytes, formatDateTime } from "../lib/report";
import type { ReportIndex } from "../lib/localStore";
import { capitalizeWords, groupByYear } from "./settings";
import { Spinner } from "./SettingsParts";

export interface StorageSummary {
  /** The last summary that arrived; null until the first one. */
  storage: StorageInfo | null;
  loading: boolean;
  /** Loads the summary again; when several loads overlap, the last to end wins. */
  reload: () => Promise<void>;
}

/** The storage summary, loaded when the tab mounts. */
export function useStorageSummary(): StorageSummary {
  const [storage, setStorage] = useState<StorageInfo | null>(null);
  // Loads under way: the summary is loading until the last of them ends.
  const [pending, setPending] = useState(0);
  const reload = useCallback(async () => {
    setPending((n) => n + 1);
    try {
      setStorage(await getStorageInfo());
    } finally {
      setPending((n) => n - 1);
    }
  }, []);
  const started = useRef(false);
  useEffect(() => {
    // Once per mount, also under the development build's double effects.
    if (started.current) return;
    started.current = true;
    void reload();
  }, [reload]);
  return { storage, loading: pending > 0, reload };
}

/** The header line of the section. */
export function storageSubtitle(storage: StorageInfo | null): string {
  return storage ? `${storage.total_reports} rapport(s) • ${storage.total_size_formatted}` : "Chargement...";
}

const rowKey = (report: ReportIndex) => `${report.year}_${report.month}`;

export interface LocalData {
  /** The rows whose deletion runs, each until its own ends. */
  busyRows: ReadonlySet<string>;
  confirmingAll: boolean;
  deletingAll: boolean;
  setConfirmingAll: (confirming: boolean) => void;
  deleteOne: (report: ReportIndex) => Promise<void>;
  deleteAll: () => Promise<void>;
}

/** The section's state for the life of the tab: closing the section keeps it. */
export function useLocalData(summary: StorageSummary, refreshLocalReports: () => Promise<void>): LocalData {
  const { reload } = summary;
  const [busyRows, setBusyRows] = useState<ReadonlySet<string>>(new Set());
  const [confirmingAll, setConfirmingAll] = useState(false);
  const [deletingAll, setDeletingAll] = useState(false);
  const running = useRef(new Set<string>());

  // A rejected deletion is written to the console by the command's wrapper;
  // the list is reloaded all the same.
  const deleteOne = async (report: ReportIndex) => {
    const key = rowKey(report);
    if (running.current.has(key)) return;
    running.current.add(key);
    setBusyRows((rows) => new Set(rows).add(key));
    try {
      await deleteLocalReport(report.year, report.month);
      await reload();
      await refreshLocalReports();
    } finally {
      running.current.delete(key);
      setBusyRows((rows) => {
        const left = new Set(rows);
        left.delete(key);
        return left;
      });
    }
  };

  const deleteAll = async () => {
    setDeletingAll(true);
    await deleteAllLocalReports();
    await reload();
    await refreshLocalReports();
    setConfirmingAll(false);
    setDeletingAll(false);
  };

  return { busyRows, confirmingAll, deletingAll, setConfirmingAll, deleteOne, deleteAll };
}

export function LocalDataSection({ summary, state }: { summary: StorageSummary; state: LocalData }) {
  const { storage, loading } = summary;
  const { busyRows, confirmingAll, deletingAll, setConfirmingAll, deleteOne, deleteAll } = state;
  // The link and the confirmation take each other's place: the focus goes
  // from the link to "Annuler", and from "Annuler" back to the link.
  const link = useRef<HTMLButtonElement>(null);
  const cancel = useRef<HTMLButtonElement>(null);
  const focusNext = useRef<"link" | "cancel" | null>(null);
  useLayoutEffect(() => {
    const target = focusNext.current === "link" ? link.current : focusNext.current === "cancel" ? cancel.current : null;
    focusNext.current = null;
    target?.focus();
  });
  const confirm = (confirming: boolean) => {
    focusNext.current = confirming ? "cancel" : "link";
    setConfirmingAll(confirming);
  };

  // While the summary loads, the first time and every time after: a turning icon.
  if (!storage || loading) {
    return (
      <div className="flex justify-center py-8" data-testid="storage-loading">
        <Spinner />
      </div>
    );
  }

  if (storage.reports.length === 0) {
    return (
      <div className="flex flex-col items-center py-8 text-center text-gray-400" data-testid="no-local-data">
        <HardDrive className="mb-3 h-12 w-12" />
        <p className="font-medium text-gray-600">Aucune donnée locale</p>
        <p className="text-sm">Synchronisez ou importez des statistiques</p>
      </div>
    );
  }

  return (
    <div>
      <div className="space-y-5">
        {groupByYear(storage.reports).map((group) => (
          <div key={group.year} data-year={group.year}>
            <h3 className="mb-2 flex items-center gap-2 text-sm font-semibold text-gray-700">
              <Calendar className="h-4 w-4 text-gray-400" />
              {group.year}
            </h3>
            <ul className="space-y-2">
              {group.reports.map((report) => {
                const busy = busyRows.has(rowKey(report));
                return (
                  <li
                    key={rowKey(report)}
                    data-period={rowKey(report)}
                    className="flex items-center gap-3 rounded-xl border border-gray-100 bg-gray-50 px-4 py-3"
                  >
                    <span className="flex h-8 w-8 shrink-0 items-center justify-center rounded-full bg-[#d1fae5] text-[#059669]">
                      <CircleCheck className="h-4 w-4" />
                    </span>
                    <div className="min-w-0 flex-1">
                      <p className="truncate font-medium text-gray-900">{capitalizeWords(report.month_name)}</p>
                      <p className="truncate text-xs text-gray-500">
                        {formatBytes(report.file_size)} • {formatDateTime(report.synced_at)}
                      </p>
                    </div>
                    <button
                      type="button"
                      title="Supprimer"
                      aria-label="Supprimer"
                      disabled={busy}
                      onClick={() => void deleteOne(report)}
                      className="shrink-0 rounded-lg p-2 text-gray-400 transition-colors hover:bg-red-50 hover:text-red-600 disabled:cursor-not-allowed"
                    >
                      {busy ? <RefreshCw className="h-4 w-4 animate-spin" /> : <Trash2 className="h-4 w-4" />}
                    </button>
                  </li>
                );
              })}
            </ul>
          </div>
        ))}
      </div>

      <div className="mt-5 border-t border-gray-100 pt-4">
        {confirmingAll ? (
          <div
            role="alertdialog"
            aria-label="Supprimer tous les rapports ?"
            className="flex flex-wrap items-center justify-between gap-3 rounded-xl border border-red-200 bg-red-50 px-4 py-3"
          >
            <p className="text-sm font-medium text-red-700">Supprimer tous les rapports ?</p>
            <div className="flex gap-2">
              <button
                ref={cancel}
                type="button"
                onClick={() => confirm(false)}
                disabled={deletingAll}
                className="rounded-lg border border-gray-200 bg-white px-3 py-1.5 text-sm font-medium text-gray-700 hover:bg-gray-50"
              >
                Annuler
              </button>
              <button
                type="button"
                onClick={() => void deleteAll()}
                disabled={deletingAll}
                className="flex items-center gap-2 rounded-lg bg-red-600 px-3 py-1.5 text-sm font-medium text-white hover:bg-red-700 disabled:opacity-60"
              >
                {deletingAll && <RefreshCw className="h-4 w-4 animate-spin" />}
                Confirmer
              </button>
            </div>
          </div>
        ) : (
          <button
            ref={link}
            type="button"
            onClick={() => confirm(true)}
            className="flex items-center gap-2 text-sm font-medium text-red-600 hover:text-red-700"
          >
            <Trash2 className="h-4 w-4" />
            Supprimer toutes les données locales
          </button>
        )}
      </div>
    </div>
  );
}
