import type { FocusEvent } from "react";
import { CompatibilityGate } from "./components/CompatibilityGate";
import { useFocusKeeper } from "./components/focusKeeper";
import { Header } from "./components/Header";
import { Sidebar } from "./components/Sidebar";
import { TABS } from "./components/tabs";
import { UpdateNotification } from "./components/UpdateNotification";
import { useAppStore } from "./store/appStore";
import { viewOf } from "./views";

function MainArea() {
  const activeTab = useAppStore((s) => s.activeTab);
  const error = useAppStore((s) => s.error);
  const View = viewOf(activeTab);
  // The main area scrolls, so it takes the focus (arrow keys, page keys); it
  // also keeps the focus when what had it goes with the view it was in.
  const keeper = useFocusKeeper();
  const label = (TABS.find((tab) => tab.id === activeTab) ?? TABS[0]).label;
  // The engine scrolls a text field that takes the focus only as far as its
  // caret, which can leave the field's top and its ring out of view.
  const reveal = (event: FocusEvent<HTMLElement>) => {
    const field = event.target;
    if (field instanceof HTMLInputElement || field instanceof HTMLTextAreaElement) {
      field.scrollIntoView?.({ block: "nearest", inline: "nearest" });
    }
  };
  return (
    <main
      ref={keeper}
      tabIndex={0}
      aria-label={label}
      onFocus={reveal}
      className="flex-1 overflow-y-auto p-6 focus-ring-inset"
    >
      {error && (
        <div className="mb-6 rounded-xl border border-[#fecaca] bg-[#fef2f2] p-4 text-sm text-[#b91c1c]" data-testid="main-error">
          {error}
        </div>
      )}
      <View />
    </main>
  );
}

export function App() {
  return (
    <CompatibilityGate>
      <div className="flex h-screen bg-[#f9fafb]">
        <Sidebar />
        <div className="flex min-w-0 flex-1 flex-col overflow-hidden">
          <Header />
          <MainArea />
        </div>
        <UpdateNotification />
      </div>
    </CompatibilityGate>
  );
}
