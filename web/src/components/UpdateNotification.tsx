import { useEffect, useRef, useState } from "react";
import { AlertCircle, Download, RefreshCw, Sparkles, X } from "lucide-react";
import {
  emit,
  listen,
  relaunch,
  UPDATER_AVAILABLE,
  UPDATER_CHECK,
  UPDATER_INSTALL,
  UPDATER_STATUS,
  type ShellEvent,
} from "../lib/bridge";
import { APP_VERSION } from "../lib/config";

export const UPDATE_CHECK_DELAY = 3000;

interface AvailablePayload {
  version?: string;
  notes?: string;
  date?: string | null;
}

interface StatusPayload {
  status?: "PENDING" | "DONE" | "UPTODATE" | "ERROR";
  error?: string;
}

const INSTALL_ERROR = "Erreur lors de l'installation. Essayez de télécharger manuellement.";

const hasError = (payload: StatusPayload | undefined) =>
  payload?.status === "ERROR" || (payload?.error !== undefined && payload.error !== null);

/**
 * A subscription that can be ended before the shell has confirmed it: the
 * unsubscribe function is called as soon as it arrives.
 */
function subscription<T>(name: string, handler: (event: ShellEvent<T>) => void) {
  let ended = false;
  let unlisten: (() => void) | null = null;
  const ready = listen<T>(name, handler).then((stop) => {
    if (ended) stop();
    else unlisten = stop;
  });
  const end = () => {
    if (ended) return;
    ended = true;
    unlisten?.();
  };
  return { ready, end };
}

/** The update banner over the shell's self-updater. */
export function UpdateNotification() {
  const [checking, setChecking] = useState(false);
  const [available, setAvailable] = useState(false);
  const [version, setVersion] = useState<string | null>(null);
  const [notes, setNotes] = useState<string | null>(null);
  const [downloading, setDownloading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [dismissed, setDismissed] = useState(false);
  const subscriptions = useRef<{ end: () => void }[]>([]);

  const track = <T,>(name: string, handler: (event: ShellEvent<T>) => void) => {
    const sub = subscription(name, handler);
    subscriptions.current.push(sub);
    return sub;
  };

  useEffect(() => {
    let checkOpen = false;
    let statusSub: { end: () => void } | null = null;
    const endCheck = () => {
      if (!checkOpen) return;
      checkOpen = false;
      setChecking(false);
      statusSub?.end();
    };

    const timer = window.setTimeout(() => {
      checkOpen = true;
      setChecking(true);
      setError(null);
      const availableSub = track<AvailablePayload>(UPDATER_AVAILABLE, ({ payload }) => {
        setAvailable(true);
        setVersion(typeof payload?.version === "string" ? payload.version : null);
        setNotes(typeof payload?.notes === "string" && payload.notes !== "" ? payload.notes : null);
        console.log("🆕 Nouvelle version disponible:", payload?.version);
        endCheck();
      });
      const status = track<StatusPayload>(UPDATER_STATUS, ({ payload }) => {
        if (payload?.status === "UPTODATE") {
          setAvailable(false);
          console.log("✅ Application à jour");
          endCheck();
        } else if (hasError(payload)) {
          setAvailable(false);
          console.warn("Erreur vérification mise à jour:", payload?.error);
          endCheck();
        }
      });
      statusSub = status;
      Promise.all([availableSub.ready, status.ready])
        .then(() => emit(UPDATER_CHECK))
        .catch((failure) => {
          console.warn("Erreur vérification mise à jour:", failure);
          endCheck();
        });
    }, UPDATE_CHECK_DELAY);

    return () => {
      window.clearTimeout(timer);
      for (const sub of subscriptions.current) sub.end();
      subscriptions.current = [];
    };
  }, []);

  const install = () => {
    setDownloading(true);
    setError(null);
    let finished = false;
    const fail = (failure: unknown) => {
      if (finished) return;
      finished = true;
      sub.end();
      console.error("Erreur installation mise à jour:", failure);
      setDownloading(false);
      setError(INSTALL_ERROR);
    };
    const sub = track<StatusPayload>(UPDATER_STATUS, ({ payload }) => {
      if (finished) return;
      if (payload?.status === "DONE") {
        finished = true;
        sub.end();
        relaunch().catch((failure) => {
          finished = false;
          fail(failure);
        });
      } else if (hasError(payload)) {
        fail(payload?.error);
      }
    });
    sub.ready.then(() => emit(UPDATER_INSTALL)).catch(fail);
  };

  if (!available || dismissed) return null;

  return (
    <div
      role="dialog"
      aria-label="Mise à jour disponible"
      data-checking={checking || undefined}
      className="fixed bottom-4 right-4 z-50 w-full max-w-sm rounded-2xl border border-gray-100 bg-white p-5 shadow-2xl"
    >
      <div className="mb-3 flex items-start justify-between gap-3">
        <div className="flex items-center gap-3">
          <div className="flex h-10 w-10 items-center justify-center rounded-xl bg-linear-to-br from-[#3b82f6] to-[#4f46e5] text-white">
            <Sparkles className="h-5 w-5" />
          </div>
          <div>
            <h3 className="font-semibold text-gray-900">Mise à jour disponible</h3>
            <p className="text-sm text-gray-500">Version {version}</p>
          </div>
        </div>
        <button
          type="button"
          title="Fermer"
          aria-label="Fermer"
          onClick={() => setDismissed(true)}
          className="rounded-lg p-1 text-gray-400 hover:bg-gray-100 hover:text-gray-600"
        >
          <X className="h-4 w-4" />
        </button>
      </div>

      {notes && (
        <div tabIndex={0} className="mb-3 max-h-24 overflow-y-auto whitespace-pre-wrap rounded-lg bg-gray-50 p-3 text-sm text-gray-600">
          {notes}
        </div>
      )}

      {error && (
        <div className="mb-3 flex items-start gap-2 rounded-lg bg-red-50 p-3 text-sm text-red-700">
          <AlertCircle className="mt-0.5 h-4 w-4 shrink-0" />
          <span>{error}</span>
        </div>
      )}

      <div className="flex gap-2">
        <button
          type="button"
          disabled={downloading}
          onClick={install}
          className="flex flex-1 items-center justify-center gap-2 rounded-xl bg-blue-600 px-4 py-2 text-sm font-medium text-white hover:bg-blue-700 disabled:opacity-70"
        >
          {downloading ? (
            <>
              <RefreshCw className="h-4 w-4 animate-spin" />
              Installation...
            </>
          ) : (
            <>
              <Download className="h-4 w-4" />
              Installer
            </>
          )}
        </button>
        <button
          type="button"
          disabled={downloading}
          onClick={() => setDismissed(true)}
          className="rounded-xl border border-gray-200 px-4 py-2 text-sm font-medium text-gray-700 hover:bg-gray-50 disabled:opacity-50"
        >
          Plus tard
        </button>
      </div>

      <p className="mt-3 text-center text-xs text-gray-400">Version actuelle: {APP_VERSION}</p>
    </div>
  );
}
