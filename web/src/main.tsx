import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { startEarlyRead } from "./lib/earlyRead";
import { markStart } from "./lib/marks";
import { useAppStore } from "./store/appStore";
import "./index.css";

markStart("script");
// The kept month of the saved period is read while the page starts.
{
  const { selectedYear, selectedMonth } = useAppStore.getState();
  startEarlyRead(selectedYear, selectedMonth);
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
