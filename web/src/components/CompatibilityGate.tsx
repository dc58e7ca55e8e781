import { Fragment, useCallback, useEffect, useState, type ReactNode } from "react";
import { AlertTriangle, CheckCircle, Download, RefreshCw } from "lucide-react";
import { APP_VERSION } from "../lib/config";
import { checkCompatibility, clearCompatibilityCache, type CompatibilityResult } from "../lib/compatibility";
import { takeHeldAnswer } from "../lib/earlyCheck";
import { dropEarlyRead, startEarlyRead } from "../lib/earlyRead";
import { markStart } from "../lib/marks";
import { useAppStore } from "../store/appStore";

type GateState = "checking" | "compatible" | "incompatible";

// Server values are shown as they come when they are texts or numbers.
const asText = (value: unknown): string =>
  typeof value === "string" ? value : typeof value === "number" ? String(value) : "";

/** Opens an address in a new window, for web addresses only. */
export function openExternal(url: string): void {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    console.warn("Adresse de téléchargement invalide:", url);
    return;
  }
  if (parsed.protocol !== "http:" && parsed.protocol !== "https:") {
    console.warn("Adresse de téléchargement refusée:", url);
    return;
  }
  window.open(parsed.href, "_blank", "noopener,noreferrer");
}

export function CompatibilityGate({ children }: { children: ReactNode }) {
  const apiUrl = useAppStore((s) => s.apiUrl);
  const [state, setState] = useState<GateState>("checking");
  const [result, setResult] = useState<CompatibilityResult | null>(null);
  // Each check mounts the frame anew. A cached answer arrives before the
  // checking screen is ever rendered, so the state alone may never leave
  // "compatible": the frame's key changes with every check instead.
  const [generation, setGeneration] = useState(0);

  const runCheck = useCallback(async () => {
    setState("checking");
    setGeneration((current) => current + 1);
    // The start's first check may be answered already by the kept answer
    // that the page's first script found (and read the kept month on).
    const answer = takeHeldAnswer() ?? (await checkCompatibility(apiUrl));
    setResult(answer);
    if (answer.compatible) {
      markStart("gate-passed");
      // Commands may run from now on: the start-up read of the selected
      // period begins while the frame renders (the header's start-up load
      // takes it), unless it began already.
      const { selectedYear, selectedMonth } = useAppStore.getState();
      startEarlyRead(selectedYear, selectedMonth);
      setState("compatible");
      console.log("✅ Version compatible:", APP_VERSION);
    } else {
      // Nothing read for an earlier pass is shown behind a refusal.
      dropEarlyRead();
      setState("incompatible");
      console.warn("⚠️ Version incompatible:", APP_VERSION, "< min:", answer.minVersion);
    }
  }, [apiUrl]);

  useEffect(() => {
    void runCheck();
  }, [runCheck]);

  if (state === "checking") {
    return (
      <div className="flex min-h-screen items-center justify-center bg-linear-to-br from-[#eff6ff] to-[#e0e7ff] p-4">
        <div className="w-full max-w-sm rounded-2xl bg-white p-8 text-center shadow-xl">
          <div className="mx-auto mb-4 flex h-16 w-16 items-center justify-center rounded-full bg-blue-100">
            <RefreshCw className="h-8 w-8 animate-spin text-blue-600" />
          </div>
          <h2 className="mb-2 text-xl font-semibold text-gray-900">Vérification en cours...</h2>
          <p className="text-gray-600">Vérification de la compatibilité avec le serveur</p>
          <p className="mt-4 text-xs text-gray-400">Version {APP_VERSION}</p>
        </div>
      </div>
    );
  }

  if (state === "incompatible") {
    const retry = () => {
      clearCompatibilityCache();
      void runCheck();
    };
    const download = () => openExternal(asText(result?.downloadUrl) || `${apiUrl}/downloads`);
    return (
      <div className="flex min-h-screen items-center justify-center bg-linear-to-br from-[#fff7ed] to-[#fee2e2] p-4">
        <div className="w-full max-w-md rounded-2xl bg-white p-8 shadow-xl">
          <div className="mx-auto mb-4 flex h-16 w-16 items-center justify-center rounded-full bg-red-100">
            <AlertTriangle className="h-8 w-8 text-red-600" />
          </div>
          <h2 className="mb-3 text-center text-2xl font-bold text-gray-900">Mise à jour requise</h2>
          <p className="mb-6 text-center text-gray-600">
            {asText(result?.message) ||
              "Cette version de l'application n'est plus compatible avec le serveur. Veuillez mettre à jour pour continuer."}
          </p>
          <div className="mb-6 space-y-2 rounded-xl bg-gray-50 p-4 text-sm">
            <div className="flex justify-between">
              <span className="text-gray-600">Version actuelle</span>
              <span className="font-mono font-semibold text-red-600">{APP_VERSION}</span>
            </div>
            <div className="flex justify-between">
              <span className="text-gray-600">Version minimum</span>
              <span className="font-mono font-semibold text-gray-900">{asText(result?.minVersion) || "?"}</span>
            </div>
            <div className="flex justify-between">
              <span className="text-gray-600">Dernière version</span>
              <span className="font-mono font-semibold text-green-600">{asText(result?.latestVersion) || "?"}</span>
            </div>
          </div>
          <div className="space-y-3">
            <button
              type="button"
              onClick={download}
              className="flex w-full items-center justify-center gap-2 rounded-xl bg-blue-600 px-4 py-3 font-medium text-white hover:bg-blue-700"
            >
              <Download className="h-5 w-5" />
              Télécharger la mise à jour
            </button>
            <button
              type="button"
              onClick={retry}
              className="flex w-full items-center justify-center gap-2 rounded-xl border border-gray-200 bg-white px-4 py-3 font-medium text-gray-700 hover:bg-gray-50"
            >
              <RefreshCw className="h-5 w-5" />
              Réessayer
            </button>
          </div>
          <p className="mt-6 text-center text-xs text-gray-400">
            Si vous venez de mettre à jour, cliquez sur "Réessayer"
          </p>
        </div>
      </div>
    );
  }

  return (
    <>
      <Fragment key={generation}>{children}</Fragment>
      {result?.updateAvailable && result.compatible ? (
        <div
          role="status"
          className="fixed bottom-4 left-4 z-40 max-w-sm rounded-xl border border-blue-200 bg-blue-50 p-4 shadow-lg"
        >
          <div className="flex items-start gap-3">
            <CheckCircle className="mt-0.5 h-5 w-5 shrink-0 text-blue-600" />
            <div>
              <p className="text-sm font-medium text-blue-900">Version {asText(result.latestVersion)} disponible</p>
              <p className="mt-1 text-xs text-blue-700">Vous pouvez continuer à utiliser l'application.</p>
            </div>
          </div>
        </div>
      ) : null}
    </>
  );
}
