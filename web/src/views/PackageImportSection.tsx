// The "Importer des statistiques" section: choose a package file, show its
// manifest and pick its months, import them, show the result.

import { useRef, useState } from "react";
import { CircleAlert, CircleCheck, Download, FileArchive, FolderOpen, RefreshCw, X } from "lucide-react";
import { analyzePackage, choosePackageFile, importPackage, type StorageInfo } from "../lib/settingsCommands";
import { formatBytes, formatDateTime } from "../lib/report";
import { rejectionText } from "../lib/errors";
import type { ImportResult, PackageManifest, PackageReportInfo } from "../lib/packages";
import { listOf, textOf } from "../lib/read";
import { capitalizeFirst, isWholeSelection, monthsToImport, toggleMonth } from "./settings";
import { SwitchRow } from "./SettingsParts";

export interface PackageImport {
  manifest: PackageManifest | null;
  result: ImportResult | null;
  selected: number[];
  overwrite: boolean;
  analysing: boolean;
  importing: boolean;
  browse: () => Promise<void>;
  toggle: (month: number) => void;
  toggleAll: () => void;
  setOverwrite: (overwrite: boolean) => void;
  runImport: () => Promise<void>;
  reset: () => void;
}

const entriesOf = (manifest: PackageManifest) => listOf<PackageReportInfo>(manifest.reports);

/** The import's state for the life of the tab; `afterImport` reloads the lists. */
export function usePackageImport(afterImport: () => Promise<void>): PackageImport {
  const [path, setPath] = useState<string | null>(null);
  const [manifest, setManifest] = useState<PackageManifest | null>(null);
  const [result, setResult] = useState<ImportResult | null>(null);
  const [selected, setSelected] = useState<number[]>([]);
  const [overwrite, setOverwrite] = useState(false);
  const [analysing, setAnalysing] = useState(false);
  const [importing, setImporting] = useState(false);

  // A click while a dialog or an analysis is under way does nothing: a quick
  // double click must not ask for two dialogs and two analyses.
  const browsing = useRef(false);
  const browse = async () => {
    if (browsing.current) return;
    browsing.current = true;
    try {
      await chooseAndAnalyse();
    } finally {
      browsing.current = false;
    }
  };

  const chooseAndAnalyse = async () => {
    let chosen: unknown;
    try {
      chosen = await choosePackageFile();
    } catch (error) {
      // Never a silent loss: a path the shell cannot hand over as text, for
      // one, is said to the user.
      console.error("Error selecting file:", error);
      window.alert(`Erreur lors de la sélection du fichier: ${rejectionText(error)}`);
      return;
    }
    if (typeof chosen !== "string") return;
    setPath(chosen);
    setManifest(null);
    setResult(null);
    setAnalysing(true);
    try {
      const answer = await analyzePackage(chosen);
      setManifest(answer);
      setSelected(entriesOf(answer).map((entry) => entry.month));
    } catch (error) {
      window.alert(`Erreur lors de l'analyse du package: ${rejectionText(error)}`);
      setPath(null);
    }
    setAnalysing(false);
  };

  const runImport = async () => {
    if (!path || !manifest) return;
    setImporting(true);
    setResult(null);
    try {
      const answer = await importPackage(path, monthsToImport(selected, entriesOf(manifest).length), overwrite);
      setResult(answer);
      if (answer.success || answer.imported_count > 0) await afterImport();
    } catch (error) {
      const text = rejectionText(error);
      setResult({ success: false, message: `Erreur: ${text}`, imported_count: 0, skipped_count: 0, errors: [text] });
      // A rejection part-way keeps the months stored before it.
      await afterImport();
    }
    setImporting(false);
  };

  const toggleAll = () => {
    if (!manifest) return;
    const entries = entriesOf(manifest);
    setSelected(isWholeSelection(selected, entries.length) ? [] : entries.map((entry) => entry.month));
  };

  const reset = () => {
    setPath(null);
    setManifest(null);
    setResult(null);
    setSelected([]);
    setOverwrite(false);
  };

  return {
    manifest,
    result,
    selected,
    overwrite,
    analysing,
    importing,
    browse,
    toggle: (month) => setSelected((current) => toggleMonth(current, month)),
    toggleAll,
    setOverwrite,
    runImport,
    reset,
  };
}

export function PackageImportSection({ state, storage }: { state: PackageImport; storage: StorageInfo | null }) {
  if (state.result) return <ImportResultBox result={state.result} onReset={state.reset} />;
  if (state.manifest) return <ManifestChoice state={state} manifest={state.manifest} storage={storage} />;
  return (
    <div className="flex flex-col items-center py-4 text-center">
      <span className="mb-4 flex h-16 w-16 items-center justify-center rounded-full bg-[#ffedd5] text-[#ea580c]">
        <FileArchive className="h-8 w-8" />
      </span>
      <p className="mb-4 text-gray-600">Sélectionnez un package Quorvel (.qvp) à importer</p>
      <button
        type="button"
        onClick={() => void state.browse()}
        disabled={state.analysing}
        className="flex items-center gap-2 rounded-xl bg-[#c2410c] px-5 py-2.5 text-sm font-medium text-white transition-colors hover:bg-[#9a3412] disabled:cursor-not-allowed disabled:opacity-60"
      >
        {state.analysing ? <RefreshCw className="h-4 w-4 animate-spin" /> : <FolderOpen className="h-4 w-4" />}
        {state.analysing ? "Analyse en cours..." : "Parcourir..."}
      </button>
      <p className="mt-3 text-xs text-gray-500">Format supporté : .qvp (Quorvel Package)</p>
    </div>
  );
}

function ManifestChoice({
  state,
  manifest,
  storage,
}: {
  state: PackageImport;
  manifest: PackageManifest;
  storage: StorageInfo | null;
}) {
  const entries = entriesOf(manifest);
  const kept = new Set((storage?.reports ?? []).map((report) => `${report.year}_${report.month}`));
  const count = state.selected.length;
  return (
    <div className="space-y-5">
      <div className="flex items-start gap-3 rounded-xl bg-gray-50 p-4" data-testid="manifest-box">
        <div className="min-w-0 flex-1 text-sm">
          <p className="font-semibold text-gray-900">
            {textOf(manifest.app_name)} - {textOf(manifest.year)}
          </p>
          <p className="text-gray-600">
            {textOf(manifest.total_reports)} rapport(s) • {formatBytes(Number(manifest.total_size) || 0)}
          </p>
          <p className="text-gray-500">Créé le {formatDateTime(textOf(manifest.created_at))}</p>
        </div>
        <button
          type="button"
          onClick={state.reset}
          title="Fermer"
          aria-label="Fermer"
          className="shrink-0 rounded-lg p-1 text-gray-400 hover:bg-gray-200 hover:text-gray-600"
        >
          <X className="h-4 w-4" />
        </button>
      </div>

      <div>
        <div className="mb-3 flex items-center justify-between gap-3">
          <p className="font-medium text-gray-900">Sélectionner les mois</p>
          <button type="button" onClick={state.toggleAll} className="text-sm font-medium text-[#c2410c] hover:underline">
            {isWholeSelection(state.selected, entries.length) ? "Désélectionner tout" : "Tout sélectionner"}
          </button>
        </div>
        <div className="grid grid-cols-3 gap-2 sm:grid-cols-4">
          {entries.map((entry, index) => {
            const chosen = state.selected.includes(entry.month);
            return (
              <button
                key={index}
                type="button"
                aria-pressed={chosen}
                data-month={entry.month}
                onClick={() => state.toggle(entry.month)}
                className={`relative rounded-xl border-2 px-3 py-2.5 text-sm font-medium transition-colors ${
                  chosen
                    ? "border-[#f97316] bg-[#fff7ed] text-[#c2410c]"
                    : "border-gray-200 bg-white text-gray-600 hover:border-gray-300"
                }`}
              >
                {capitalizeFirst(textOf(entry.month_name))}
                {kept.has(`${entry.year}_${entry.month}`) && (
                  <span
                    title="Existe déjà"
                    data-testid="exists-dot"
                    className="absolute -top-1 -right-1 h-3 w-3 rounded-full border-2 border-white bg-[#10b981]"
                  />
                )}
              </button>
            );
          })}
        </div>
      </div>

      <SwitchRow
        title="Écraser les existants"
        line="Remplacer les rapports déjà présents"
        checked={state.overwrite}
        onChange={state.setOverwrite}
        onColor="#f97316"
        small
      />

      <button
        type="button"
        onClick={() => void state.runImport()}
        disabled={count === 0 || state.importing}
        className={`flex w-full items-center justify-center gap-2 rounded-xl px-5 py-3 text-sm font-medium transition-colors disabled:cursor-not-allowed ${
          count === 0 ? "bg-gray-200 text-gray-400" : "bg-[#c2410c] text-white hover:bg-[#9a3412] disabled:opacity-60"
        }`}
      >
        {state.importing ? <RefreshCw className="h-4 w-4 animate-spin" /> : <Download className="h-4 w-4" />}
        {state.importing ? "Importation..." : `Importer ${count} rapport(s)`}
      </button>
    </div>
  );
}

function ImportResultBox({ result, onReset }: { result: ImportResult; onReset: () => void }) {
  const errors = listOf<unknown>(result.errors);
  const Icon = result.success ? CircleCheck : CircleAlert;
  return (
    <div className="space-y-4">
      <div
        data-testid="import-result"
        data-success={result.success ? "true" : "false"}
        className={`flex items-start gap-3 rounded-xl border p-4 text-sm ${
          result.success ? "border-[#a7f3d0] bg-[#ecfdf5] text-[#065f46]" : "border-[#fed7aa] bg-[#fff7ed] text-[#9a3412]"
        }`}
      >
        <Icon className="mt-0.5 h-5 w-5 shrink-0" />
        <div className="min-w-0 space-y-1">
          <p className="font-semibold">{textOf(result.message)}</p>
          <p>✓ {result.imported_count} rapport(s) importé(s)</p>
          {result.skipped_count > 0 && <p>→ {result.skipped_count} ignoré(s)</p>}
          {errors.length > 0 && (
            <div>
              <p className="font-medium text-red-600">Erreurs :</p>
              <ul className="list-disc pl-5 break-words">
                {errors.slice(0, 3).map((error, index) => (
                  <li key={index}>{textOf(error)}</li>
                ))}
              </ul>
            </div>
          )}
        </div>
      </div>
      <button type="button" onClick={onReset} className="text-sm font-medium text-[#c2410c] hover:underline">
        ← Importer un autre package
      </button>
    </div>
  );
}
