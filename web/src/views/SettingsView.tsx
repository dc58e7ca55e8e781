// The settings tab: the back end's settings (and the page's report-server
// URL), the update check, the kept months and the package import, as five
// folding sections of which at most one is open.

import { useCallback, useEffect, useRef, useState } from "react";
import { Check, CircleAlert, CircleArrowUp, Database, Globe, Moon, Package, RefreshCw, Server, Sun } from "lucide-react";
import { APP_VERSION, REPORT_SERVER_URL } from "../lib/config";
import { checkCompatibilityOutcome, clearCompatibilityCache, type CompatibilityOutcome } from "../lib/compatibility";
import { textOf } from "../lib/read";
import { DEFAULT_SETTINGS, getAppSettings, saveAppSettings, type SettingsForm } from "../lib/settingsCommands";
import { useAppStore } from "../store/appStore";
import { LocalDataSection, storageSubtitle, useLocalData, useStorageSummary } from "./LocalDataSection";
import { PackageImportSection, usePackageImport } from "./PackageImportSection";
import { SaveButton, SectionCard, Spinner, SwitchRow, type SectionId } from "./SettingsParts";
import { checkFailureText } from "./settings";

const SAVED_CONFIRMATION_MS = 2000;

/** The settings form, loaded once per mount. */
function useSettingsForm() {
  const [form, setForm] = useState<SettingsForm>({ ...DEFAULT_SETTINGS });
  const [loading, setLoading] = useState(true);
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void getAppSettings().then((answer) => {
      const autoUpdate = typeof answer.auto_update === "boolean" ? answer.auto_update : true;
      setForm({ ...DEFAULT_SETTINGS, ...answer, auto_update: autoUpdate });
      setLoading(false);
    });
  }, []);
  const update = useCallback((change: Partial<SettingsForm>) => setForm((current) => ({ ...current, ...change })), []);
  return { form, loading, update };
}

/** Whether the component is still mounted, for work that ends after an await. */
function useMounted() {
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}

/** Saving the form: the page store's URL first, then the back end's settings. */
function useSave(form: SettingsForm) {
  const setApiUrl = useAppStore((state) => state.setApiUrl);
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const mounted = useMounted();
  useEffect(() => () => clearTimeout(timer.current), []);

  const save = async () => {
    // Only a save that succeeds shows the confirmation: an earlier one's goes.
    clearTimeout(timer.current);
    setSaved(false);
    setSaving(true);
    // A changed URL makes the gate check again and mount the frame anew; the
    // save request below is sent before that happens, so the new tab reads
    // the saved values.
    setApiUrl(form.api_url);
    try {
      await saveAppSettings(form);
      // A tab that is gone starts no timer.
      if (!mounted.current) return;
      setSaved(true);
      timer.current = setTimeout(() => setSaved(false), SAVED_CONFIRMATION_MS);
    } catch (error) {
      console.error("Failed to save settings:", error);
      window.alert("Erreur lors de la sauvegarde");
    }
    if (mounted.current) setSaving(false);
  };
  return { saving, saved, save };
}

/** "Vérifier maintenant": a fresh compatibility check that leaves the gate alone. */
function useUpdateCheck(formUrl: string) {
  const storeUrl = useAppStore((state) => state.apiUrl);
  const [checking, setChecking] = useState(false);
  const [outcome, setOutcome] = useState<CompatibilityOutcome | null>(null);
  const check = async () => {
    setChecking(true);
    clearCompatibilityCache();
    setOutcome(await checkCompatibilityOutcome(formUrl || storeUrl));
    setChecking(false);
  };
  return { checking, outcome, check };
}

export function SettingsView() {
  const refreshLocalReports = useAppStore((state) => state.refreshLocalReports);
  const { form, loading, update } = useSettingsForm();
  const summary = useStorageSummary();
  const { reload } = summary;
  const afterImport = useCallback(async () => {
    await reload();
    await refreshLocalReports();
  }, [reload, refreshLocalReports]);
  const packageImport = usePackageImport(afterImport);
  // The section's own state lives as long as the tab, not the open section.
  const localData = useLocalData(summary, refreshLocalReports);
  const { saving, saved, save } = useSave(form);
  const updates = useUpdateCheck(form.api_url);
  const [open, setOpen] = useState<SectionId | null>("api");
  const toggle = (id: SectionId) => setOpen((current) => (current === id ? null : id));

  if (loading) {
    return (
      <div data-view="SettingsView" className="flex h-96 items-center justify-center">
        <Spinner className="h-8 w-8" />
      </div>
    );
  }

  const saveButton = <SaveButton saving={saving} saved={saved} onSave={() => void save()} />;
  const section = { onToggle: toggle };

  return (
    <div data-view="SettingsView" className="mx-auto max-w-3xl space-y-4">
      <h2 className="text-2xl font-bold text-gray-900">Paramètres</h2>

      <SectionCard
        {...section}
        id="api"
        title="Configuration API"
        subtitle="Paramètres de connexion au serveur"
        icon={Server}
        color="blue"
        open={open === "api"}
      >
        <div>
          <label htmlFor="settings-api-url" className="mb-1.5 block text-sm font-medium text-gray-700">
            URL de l'API
          </label>
          <input
            id="settings-api-url"
            type="text"
            value={form.api_url}
            onChange={(event) => update({ api_url: event.target.value })}
            placeholder="https://rapports.example.com"
            spellCheck={false}
            className="w-full rounded-xl border border-gray-200 px-4 py-2.5 text-sm text-gray-900 focus:border-[#3b82f6]"
          />
          <p className="mt-1.5 break-all text-xs text-gray-500">Ex: {REPORT_SERVER_URL}</p>
        </div>
        <SwitchRow
          title="Synchronisation automatique"
          line="Charger les stats au démarrage"
          checked={form.auto_sync}
          onChange={(autoSync) => update({ auto_sync: autoSync })}
          onColor="#3b82f6"
        />
        {saveButton}
      </SectionCard>

      <SectionCard
        {...section}
        id="updates"
        title="Mises à jour"
        subtitle={`Version ${APP_VERSION}`}
        icon={CircleArrowUp}
        color="green"
        open={open === "updates"}
      >
        <SwitchRow
          title="Mises à jour automatiques"
          line="Vérifier au démarrage"
          checked={form.auto_update}
          onChange={(autoUpdate) => update({ auto_update: autoUpdate })}
          onColor="#22c55e"
        />
        <button
          type="button"
          onClick={() => void updates.check()}
          disabled={updates.checking}
          className="flex items-center gap-2 rounded-xl border border-gray-200 bg-white px-5 py-2.5 text-sm font-medium text-gray-700 transition-colors hover:bg-gray-50 disabled:cursor-not-allowed disabled:opacity-60"
        >
          <RefreshCw className={`h-4 w-4 ${updates.checking ? "animate-spin" : ""}`} />
          {updates.checking ? "Vérification..." : "Vérifier maintenant"}
        </button>
        {updates.outcome && <UpdateResult outcome={updates.outcome} />}
      </SectionCard>

      <SectionCard
        {...section}
        id="data"
        title="Données locales"
        subtitle={storageSubtitle(summary.storage)}
        icon={Database}
        color="emerald"
        open={open === "data"}
      >
        <LocalDataSection summary={summary} state={localData} />
      </SectionCard>

      <SectionCard
        {...section}
        id="import"
        title="Importer des statistiques"
        subtitle="Depuis un fichier .qvp (clé USB, disque...)"
        icon={Package}
        color="orange"
        open={open === "import"}
      >
        <PackageImportSection state={packageImport} storage={summary.storage} />
      </SectionCard>

      <SectionCard
        {...section}
        id="appearance"
        title="Apparence"
        subtitle="Thème et langue"
        icon={form.theme === "dark" ? Moon : Sun}
        color="purple"
        open={open === "appearance"}
      >
        <div>
          <p className="mb-2 text-sm font-medium text-gray-700">Thème</p>
          <div className="grid grid-cols-2 gap-3">
            {(
              [
                ["light", "Clair", Sun],
                ["dark", "Sombre", Moon],
              ] as const
            ).map(([theme, label, Icon]) => {
              const chosen = form.theme === theme;
              return (
                <button
                  key={theme}
                  type="button"
                  aria-pressed={chosen}
                  onClick={() => update({ theme })}
                  className={`flex items-center justify-center gap-2 rounded-xl border-2 px-4 py-3 text-sm font-medium transition-colors ${
                    chosen ? "border-[#3b82f6] bg-[#eff6ff] text-[#1d4ed8]" : "border-gray-200 text-gray-600 hover:border-gray-300"
                  }`}
                >
                  <Icon className="h-4 w-4" />
                  {label}
                </button>
              );
            })}
          </div>
        </div>
        <div>
          <label htmlFor="settings-language" className="mb-2 flex items-center gap-2 text-sm font-medium text-gray-700">
            <Globe className="h-4 w-4 text-gray-400" />
            Langue
          </label>
          <select
            id="settings-language"
            value={form.language}
            onChange={(event) => update({ language: event.target.value })}
            className="w-full rounded-xl border border-gray-200 bg-white px-4 py-2.5 text-sm text-gray-900 focus:border-[#3b82f6]"
          >
            <option value="fr">Français</option>
            <option value="en">English</option>
          </select>
        </div>
        {saveButton}
      </SectionCard>

      <footer className="pt-4 pb-2 text-center text-sm text-gray-500">
        <p className="font-medium">Quorvel Pro v{APP_VERSION}</p>
        <p>Architecture hybride : SQLite + JSON</p>
      </footer>
    </div>
  );
}

function UpdateResult({ outcome }: { outcome: CompatibilityOutcome }) {
  const { result } = outcome;
  // The gate lets the page through on a check that failed; here the user
  // asked, and nothing was checked.
  if (outcome.failed) {
    return (
      <div data-testid="update-result" className="flex items-center gap-3 rounded-xl border border-[#fecaca] bg-[#fef2f2] p-4 text-sm">
        <CircleAlert className="h-5 w-5 shrink-0 text-[#dc2626]" />
        <div className="min-w-0">
          <p className="font-semibold text-[#991b1b]">Vérification impossible</p>
          <p className="break-words text-[#b91c1c]">{checkFailureText(outcome.failure)}</p>
        </div>
      </div>
    );
  }
  if (result.updateAvailable) {
    return (
      <div data-testid="update-result" className="flex items-center gap-3 rounded-xl border border-[#bbf7d0] bg-[#f0fdf4] p-4 text-sm">
        <CircleArrowUp className="h-5 w-5 shrink-0 text-[#16a34a]" />
        <div>
          <p className="font-semibold text-[#166534]">Mise à jour disponible</p>
          <p className="text-[#15803d]">Version {textOf(result.latestVersion)} disponible</p>
        </div>
      </div>
    );
  }
  return (
    <div data-testid="update-result" className="flex items-center gap-3 rounded-xl border border-gray-200 bg-gray-50 p-4 text-sm">
      <Check className="h-5 w-5 shrink-0 text-gray-500" />
      <div>
        <p className="font-semibold text-gray-800">Vous êtes à jour</p>
        <p className="text-gray-500">Version {APP_VERSION}</p>
      </div>
    </div>
  );
}
