import { ChevronLeft, ChevronRight } from "lucide-react";
import { useShallow } from "zustand/react/shallow";
import { APP_VERSION } from "../lib/config";
import { useAppStore } from "../store/appStore";
import { TABS } from "./tabs";

/** Local hour and minute of a saved time, two digits each (14:05). */
export function syncTimeText(lastSyncTime: string): string {
  return new Date(lastSyncTime).toLocaleTimeString("fr-FR", { hour: "2-digit", minute: "2-digit" });
}

export function Sidebar() {
  const { activeTab, sidebarCollapsed, lastSyncTime } = useAppStore(
    useShallow((s) => ({ activeTab: s.activeTab, sidebarCollapsed: s.sidebarCollapsed, lastSyncTime: s.lastSyncTime })),
  );
  const setActiveTab = useAppStore((s) => s.setActiveTab);
  const toggleSidebar = useAppStore((s) => s.toggleSidebar);

  return (
    <aside
      className={`relative flex shrink-0 flex-col border-r border-gray-200 bg-white transition-all duration-300 ${
        sidebarCollapsed ? "w-20" : "w-64"
      }`}
    >
      <div className="flex h-20 items-center gap-3 border-b border-gray-100 px-5">
        <div className="flex h-10 w-10 shrink-0 items-center justify-center rounded-xl bg-linear-to-br from-[#2563eb] to-[#4f46e5] font-bold text-white shadow-md">
          QV
        </div>
        {!sidebarCollapsed && (
          <div className="min-w-0">
            <div className="text-lg font-bold leading-tight text-gray-900">Quorvel</div>
            <div className="text-xs text-gray-500">Version {APP_VERSION}</div>
          </div>
        )}
      </div>

      <nav className="flex-1 space-y-1 overflow-y-auto p-3">
        {TABS.map((tab) => {
          const Icon = tab.icon;
          const active = tab.id === activeTab;
          return (
            <button
              key={tab.id}
              type="button"
              title={sidebarCollapsed ? tab.label : undefined}
              aria-current={active ? "page" : undefined}
              onClick={() => setActiveTab(tab.id)}
              className={`flex w-full items-center gap-3 rounded-xl px-3 py-2.5 text-sm font-medium transition-colors ${
                sidebarCollapsed ? "justify-center" : ""
              } ${
                active
                  ? "bg-linear-to-r from-[#2563eb] to-[#3b82f6] text-white shadow-raised"
                  : "text-gray-600 hover:bg-gray-100 hover:text-gray-900"
              }`}
            >
              <Icon className="h-5 w-5 shrink-0" />
              {!sidebarCollapsed && <span className="truncate">{tab.label}</span>}
            </button>
          );
        })}
      </nav>

      <button
        type="button"
        onClick={toggleSidebar}
        aria-label={sidebarCollapsed ? "Déplier" : "Replier"}
        className="absolute -right-3 top-20 z-10 flex h-6 w-6 items-center justify-center rounded-full border border-gray-200 bg-white text-gray-500 shadow-sm hover:text-gray-900"
      >
        {sidebarCollapsed ? <ChevronRight className="h-4 w-4" /> : <ChevronLeft className="h-4 w-4" />}
      </button>

      <div className="border-t border-gray-100 p-4">
        <div className={`flex items-center gap-3 ${sidebarCollapsed ? "justify-center" : ""}`}>
          <span className="h-2.5 w-2.5 shrink-0 animate-pulse rounded-full bg-[#10b981]" />
          {!sidebarCollapsed && (
            <div className="min-w-0">
              <div className="text-sm font-medium text-gray-700">Connecté</div>
              <div className="text-xs text-gray-500">
                {lastSyncTime == null ? "Non synchronisé" : `Sync: ${syncTimeText(lastSyncTime)}`}
              </div>
            </div>
          )}
        </div>
      </div>
    </aside>
  );
}
