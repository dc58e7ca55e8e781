import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { startEarlyRead } from "./lib/earlyRead";
import { useAppStore } from "./store/appStore";
import "./index.css";

// The kept month of the saved period is being read since the first script
// (early.ts); the store starts on the same period, so this starts nothing
// unless the two ever disagree.
{
  const { selectedYear, selectedMonth } = useAppStore.getState();
  startEarlyRead(selectedYear, selectedMonth);
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
