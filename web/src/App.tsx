import type { FocusEvent } from "react";
import { CompatibilityGate } from "./components/CompatibilityGate";
import { useFocusKeeper } from "./components/focusKeeper";
import { Header } from "./components/Header";
import { Sidebar } from "./components/Sidebar";
import { TABS } from "./components/tabs";
import { UpdateNotification } from "./components/UpdateNotification";
import { useAppStore } from "./store/appStore";
import { viewOf } from "./views";

/** Room left between a focused control and the main area's edge: its ring and a little more. */
const RING_ROOM = 8;

/** Whether the focus ring shows on `element` (keyboard focus, or a text field's). */
function showsRing(element: Element): boolean {
  try {
    return element.matches(":focus-visible");
  } catch {
    return false;
  }
}

function MainArea() {
  const activeTab = useAppStore((s) => s.activeTab);
  const error = useAppStore((s) => s.error);
  const View = viewOf(activeTab);
  // The main area scrolls, so it takes the focus (arrow keys, page keys); it
  // also keeps the focus when what had it goes with the view it was in.
  const keeper = useFocusKeeper();
  const label = (TABS.find((tab) => tab.id === activeTab) ?? TABS[0]).label;
  // The engine brings a control the keyboard reaches into view up to its very
  // edge (a text field only as far as its caret), where the main area's edge
  // cuts its focus ring: the main area scrolls first so that the control and
  // its ring show whole, with a little room; then the engine has nothing to do.
  const reveal = (event: FocusEvent<HTMLElement>) => {
    const main = event.currentTarget;
    const control = event.target;
    if (control === main || !showsRing(control)) return;
    const box = main.getBoundingClientRect();
    const top = box.top + main.clientTop + RING_ROOM;
    const bottom = box.top + main.clientTop + main.clientHeight - RING_ROOM;
    const place = control.getBoundingClientRect();
    if (place.height > bottom - top) return;
    if (place.top < top) main.scrollTop -= top - place.top;
    else if (place.bottom > bottom) main.scrollTop += place.bottom - bottom;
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
